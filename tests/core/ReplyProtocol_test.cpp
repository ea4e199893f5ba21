/*
 * Checks the text reply protocol: form-style decoding of request fields, splitting a request at
 * commas, encoding every reply byte as %XX, writing one reply per line, and the error detail store
 * with its separate job code.
 */
#include "engine/core/ReplyProtocol.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/ErrorDetail.h"

namespace {

// '+' becomes a space and %XX accepts hex digits in either case; in "%4z" the non-hex second
// character still leaves the byte 0x04.
TEST(DecodeField, FormDecoding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a+b", "a b"}, {"%2B%2c%20", "+, "},   {"%4z", std::string("\x04", 1)},
      {"x%zzy", "x"},  // a pair that does not start with a digit gives 0 and ends the field
      {"ab%4", "ab"},  // fewer than two characters after '%'
      {"ab%", "ab"},  {"%C3%A9", "\xc3\xa9"}, {"%7b%7D", "{}"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeField(c.in), c.out) << c.in;
}

// The split happens before decoding, so an encoded %2C becomes a comma inside a field rather than
// a separator.
TEST(SplitRequest, CommaRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitRequest("A,b,c"), (V{"A", "b", "c"}));
  EXPECT_EQ(SplitRequest("A,"), (V{"A"}));  // a trailing comma adds no field
  EXPECT_EQ(SplitRequest(",x"), (V{"", "x"}));
  EXPECT_EQ(SplitRequest("A,,c"), (V{"A", "", "c"}));
  EXPECT_EQ(SplitRequest("ImageTypes"), (V{"ImageTypes"}));
  EXPECT_EQ(SplitRequest("A,%2C"), (V{"A", ","}));
}

// Every byte is encoded, letters and digits included, with upper-case hex.
TEST(EncodeReply, EveryByteEncodedUpperCase) {
  EXPECT_EQ(EncodeReply("{\"RESULT_KEY\":0}"), "%7B%22%52%45%53%55%4C%54%5F%4B%45%59%22%3A%30%7D");
  EXPECT_EQ(EncodeReply("\xff\n"), "%FF%0A");
}

// Each reply is written as one encoded line ending in a line feed, and an empty reply is replaced
// by a code reply.
TEST(WriteReply, LinesAndFallback) {
  std::ostringstream out;
  SetReplyStream(&out);
  WriteCodeReply(4096);
  WriteReply("");
  SetReplyStream(nullptr);
  EXPECT_EQ(out.str(),
            "%7B%22%52%45%53%55%4C%54%5F%4B%45%59%22%3A%34%30%39%36%7D\n"
            "%7B%22%52%45%53%55%4C%54%5F%4B%45%59%22%3A%32%31%34%37%34%38%33%36%34%38%7D\n");
}

// Only the first raised code is kept. A JobErrorScope keeps its own code apart from the general
// one, and each Take call returns its code and clears it.
TEST(ErrorDetail, FirstCodeWinsAndJobCodesStayApart) {
  ClearErrorDetail();
  RaiseErrorDetail(0x40);
  RaiseErrorDetail(0x80);
  EXPECT_EQ(ReadErrorDetail(), 0x40u);
  {
    JobErrorScope job;
    EXPECT_EQ(ReadErrorDetail(), 0u);
    RaiseErrorDetail(0x800);
  }
  EXPECT_EQ(TakeErrorDetail(), 0x40u);
  EXPECT_EQ(ReadErrorDetail(), 0u);
  EXPECT_EQ(TakeJobErrorDetail(), 0x800u);
  EXPECT_EQ(TakeJobErrorDetail(), 0u);
}

}  // namespace
