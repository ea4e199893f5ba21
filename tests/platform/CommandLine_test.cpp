/*
 * Checks that SplitCommandLine breaks text into arguments by the Windows rules for quotes and
 * backslashes. It also checks that QuoteCommandLineArgument gives text that splits back to the
 * exact argument, both alone and when several quoted arguments are joined with spaces.
 */
#include "platform/process/CommandLine.h"

#include <gtest/gtest.h>

using platform::QuoteCommandLineArgument;
using platform::SplitCommandLine;
using Args = std::vector<std::string>;

// Each case pairs an input with its expected arguments. Blank or whitespace-only input gives no
// arguments, while an empty quoted pair still gives one empty argument.
TEST(CommandLineTest, SplitsByWindowsRules) {
  const struct {
    const char* text;
    Args expected;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"x\"y z\"w", {"xy zw"}},
      {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},  // backslashes not before a quote are literal
      {R"(a\"b)", {"a\"b"}},                   // odd count: literal quote
      {R"("a\\" b)", {"a\\", "b"}},            // even count: halved, quote closes
      {R"(a\\\"b)", {"a\\\"b"}},               // 3 -> one backslash and a quote
      {R"("a""b" c)", {"a\"b", "c"}},          // "" inside quotes is a literal quote
      {"\"unterminated arg", {"unterminated arg"}},
      {R"(-p "C:\Program Files\x\" -t dark)", {"-p", "C:\\Program Files\\x\" -t dark"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.expected) << "text: " << c.text;
  }
}

// The samples cover trailing backslashes, embedded quotes, a UNC-style path with a space, shell
// punctuation and non-ASCII text. Each one must come back unchanged after quoting and splitting.
TEST(CommandLineTest, QuotedArgumentsSplitBackUnchanged) {
  const std::string samples[] = {"",
                                 "plain",
                                 "with space",
                                 "tail\\",
                                 "a\\\"b",
                                 "\"quoted\"",
                                 "\\\\server\\share dir\\",
                                 "Studio \"A\"; rm -rf ~",
                                 "Ünïcødé ✓"};
  std::string line;
  Args expected;
  for (const auto& s : samples) {
    EXPECT_EQ(SplitCommandLine(QuoteCommandLineArgument(s)), Args{s}) << s;
    line += QuoteCommandLineArgument(s) + " ";
    expected.push_back(s);
  }
  // The joined line ends with a space, so trailing whitespace must not produce an extra empty
  // argument.
  EXPECT_EQ(SplitCommandLine(line), expected);
}
