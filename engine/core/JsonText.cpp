/*
 * Turns JSON text into nlohmann::json values and back. Parser is a recursive descent over a
 * borrowed string view. Value picks the kind of value from its first byte and gives arrays and
 * objects a depth budget that each nested level spends by one. Each builder writes into its target
 * as it goes, so a failed parse leaves the partial tree behind. Serialisation walks the tree with
 * an explicit stack of frames instead of recursion and writes scalars through AppendNumber and
 * AppendString. The two functions outside the anonymous namespace are how callers reach this code.
 */
#include "engine/core/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/text/Utf.h"

using nlohmann::json;

namespace {

// Holds only a view, so the text must outlive the parser; pos_ may run one past the end for each
// failed read, and Unget brings it back.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Only arrays and objects spend depth; a number's first byte is put back so that Number sees its
  // sign.
  bool Value(json& out, int depthLeft) {
    SkipWhitespace();
    int ch = Get();
    switch (ch) {
      // The comma expression assigns to out only after the rest of the literal matched, so "nul"
      // fails and leaves out unchanged.
      case 'n': return Literal("ull") && (out = nullptr, true);
      case 't': return Literal("rue") && (out = true, true);
      case 'f': return Literal("alse") && (out = false, true);
      // out becomes a string first, so String appends straight into the stored value and a
      // cut-short string stays in the tree.
      case '"': out = std::string(); return String(out.get_ref<std::string&>());
      case '[': return Array(out, depthLeft);
      case '{': return Object(out, depthLeft);
      default:
        if ((ch >= '0' && ch <= '9') || ch == '-') {
          Unget();
          return Number(out);
        }
        return false;
    }
  }

 private:
  int Get() {
    if (pos_ >= text_.size()) {
      ++pos_;  // keep Unget symmetric at the end
      return -1;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  void Unget() { --pos_; }

  void SkipWhitespace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // Consumes c only when it is the next non-blank byte; otherwise the position stays on that byte.
  bool Expect(char c) {
    SkipWhitespace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Literal(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (Get() != static_cast<unsigned char>(*p)) {
        Unget();
        return false;
      }
    }
    return true;
  }

  // Four hex digits of either case give 0 to 0xFFFF, e.g. "00e9" gives 233; a non-digit gives -1.
  int QuadHex() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      int c = Get();
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else {
        Unget();
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  bool CodePoint(std::string& out) {
    int uni = QuadHex();
    if (uni == -1) return false;
    if (uni >= 0xd800 && uni <= 0xdfff) {
      if (uni >= 0xdc00) return false;  // a low surrogate cannot come first
      if (Get() != '\\' || Get() != 'u') {
        Unget();
        return false;
      }
      int second = QuadHex();
      if (second < 0xdc00 || second > 0xdfff) return false;
      // Worked pair: 0xd83d and 0xde00 give (0x3d << 10 | 0x200) + 0x10000 = 0x1F600.
      uni = ((uni - 0xd800) << 10 | ((second - 0xdc00) & 0x3ff)) + 0x10000;
    }
    platform::AppendUtf8(out, static_cast<char32_t>(uni));
    return true;
  }

  // Bytes from the read position to the string's closing quote (or to where
  // the string is cut short). No escape decodes to more bytes than it takes,
  // so this bounds the decoded length.
  size_t RawStringLength() const {
    // A backslash skips the byte after it, so an escaped quote does not end the scan: for the body
    // ab\"c" the result is 5.
    size_t end = pos_;
    while (end < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[end]);
      if (c == '"' || c < ' ') break;
      end += c == '\\' ? 2 : 1;
    }
    return std::min(end, text_.size()) - pos_;
  }

  // Reads a string body after its opening quote; `out` keeps what was read
  // when the string is cut short.
  bool String(std::string& out) {
    // Reserved once: grown by doubling, a large member would briefly need its
    // size one and a half times over on top of the request text.
    out.reserve(out.size() + RawStringLength());
    for (;;) {
      int ch = Get();
      // Catches both the end of the text (-1) and a raw control byte; either one ends the string
      // with a failure.
      if (ch < ' ') {
        Unget();
        return false;
      }
      if (ch == '"') return true;
      if (ch == '\\') {
        ch = Get();
        switch (ch) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u':
            if (!CodePoint(out)) return false;
            break;
          default: return false;
        }
      } else {
        // Bytes of 0x80 and above are copied as they are, with no UTF-8 check.
        out.push_back(static_cast<char>(ch));
      }
    }
  }

  // Gathers the longest run of digits, signs, 'e', 'E' and '.', and then requires strtod to use
  // all of it. "1-2" is gathered whole, but strtod stops at the '-', so the parse fails. Forms
  // such as "01" are accepted.
  bool Number(json& out) {
    std::string digits;
    for (;;) {
      int ch = Get();
      if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == 'e' || ch == 'E' ||
          ch == '.') {
        digits.push_back(static_cast<char>(ch));
      } else {
        Unget();
        break;
      }
    }
    if (digits.empty()) return false;
    // The engine never changes the C locale, so strtod reads '.' as the
    // decimal separator.
    char* end = nullptr;
    double value = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size()) return false;
    if (!std::isfinite(value)) return false;  // not representable in a document
    out = value;
    return true;
  }

  // With kJsonMaxDepth of 100, exactly 100 nested arrays parse, and a 101st '[' reaches depth 0
  // and fails; "[1,]" fails because ']' cannot start a value.
  bool Array(json& out, int depthLeft) {
    if (depthLeft <= 0) return false;
    out = json::array();
    if (Expect(']')) return true;
    do {
      // Each element is appended as null before it is parsed, so a failure leaves it in place as
      // the partial value.
      out.push_back(json());
      if (!Value(out.back(), depthLeft - 1)) return false;
    } while (Expect(','));
    return Expect(']');
  }

  bool Object(json& out, int depthLeft) {
    if (depthLeft <= 0) return false;
    out = json::object();
    if (Expect('}')) return true;
    do {
      std::string key;
      if (!Expect('"') || !String(key) || !Expect(':')) return false;
      // A repeated name keeps the last value.
      json& slot = out[key];
      // out[key] returns the existing slot for a repeated name, so it is reset to null before the
      // new value is parsed into it.
      slot = json();
      if (!Value(slot, depthLeft - 1)) return false;
    } while (Expect(','));
    return Expect('}');
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Integral values with a magnitude below 2^53 use "%.f", e.g. 3.0 gives "3". Other values use 17
// significant digits, e.g. 0.1 gives "0.10000000000000001" and 2^53 gives "9007199254740992".
void AppendNumber(std::string& out, double n) {
  char buf[64];
  double whole;
  if (std::fabs(n) < 9007199254740992.0 && std::modf(n, &whole) == 0.0) {
    std::snprintf(buf, sizeof buf, "%.f", n);
  } else {
    std::snprintf(buf, sizeof buf, "%.17g", n);
  }
  // Guard against a locale whose decimal separator is not '.'.
  for (char* p = buf; *p; ++p) {
    if (*p == ',') *p = '.';
  }
  out += buf;
}

void AppendString(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c & 0xff);
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Iterative so that a deep value cannot exhaust the stack.
void AppendValue(std::string& out, const json& root) {
  // value is the container, it is its next child and first tells whether a comma must come before
  // that child.
  struct Frame {
    const json* value;
    json::const_iterator it;
    bool first;
  };
  std::vector<Frame> stack;
  // Scalars are written whole; a container only writes its opening bracket and pushes a frame, and
  // the loop below writes its children. Any other kind is written as null.
  auto emitScalarOrOpen = [&](const json& v) {
    switch (v.type()) {
      case json::value_t::null: out += "null"; break;
      case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
      case json::value_t::number_float:
      case json::value_t::number_integer:
      case json::value_t::number_unsigned: AppendNumber(out, v.get<double>()); break;
      case json::value_t::string: AppendString(out, v.get_ref<const std::string&>()); break;
      case json::value_t::array:
        out.push_back('[');
        stack.push_back({&v, v.begin(), true});
        break;
      case json::value_t::object:
        out.push_back('{');
        stack.push_back({&v, v.begin(), true});
        break;
      default: out += "null"; break;
    }
  };
  emitScalarOrOpen(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    bool isObject = f.value->is_object();
    if (f.it == f.value->end()) {
      out.push_back(isObject ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (!f.first) out.push_back(',');
    f.first = false;
    // element points into the json tree, not into the stack, so it stays valid when
    // emitScalarOrOpen grows the stack; f is not used after that call.
    const json& element = *f.it;
    if (isObject) {
      AppendString(out, f.it.key());
      out.push_back(':');
    }
    ++f.it;
    emitScalarOrOpen(element);  // may push and invalidate f
  }
}

}  // namespace

// Any kind of root is accepted here; the whole depth budget starts at the root.
bool ParseJsonText(std::string_view text, json& out) {
  Parser parser(text);
  return parser.Value(out, kJsonMaxDepth);
}

std::string SerializeJsonText(const json& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}
