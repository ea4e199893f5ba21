// Names of the result codes that travel in RESULT_KEY, for messages meant for
// people: the engine's error log and the command-line client. Header-only, so
// the client can share it without linking the engine.
#pragma once

#include <cstdint>
#include <string>

namespace resultcodes {

struct NamedCode {
  uint32_t code;
  const char* name;
};

// Every single-bit error code and the job-start replies. Codes 0x2, 0x80 and
// 0x200 mean one thing in a print job and another in the catalogue; the name
// covers both.
inline constexpr NamedCode kNames[] = {
    {0x1, "no supported printer"},
    {0x2, "printer not reachable or not resolved (change kind 1)"},
    {0x4, "settings not resolved (change kind 2) or user-defined media missing"},
    {0x8, "paper size not resolved (change kind 3)"},
    {0x10, "settings not resolved (change kind 4)"},
    {0x20, "settings not resolved (change kind 5)"},
    {0x40, "print job failed"},
    {0x80, "colour mode not applied or not resolved (change kind 6)"},
    {0x100, "print settings unreadable"},
    {0x200, "settings not applied or not resolved (change kind 9, 10)"},
    {0x400, "media unknown"},
    {0x800, "not enough disk space"},
    {0x1000, "busy: a job is running"},
    {0x8000, "job could not start"},
    {0x200000, "page not preparable"},
    {0x2000000, "image not decodable"},
    {0x4000000, "colour matching failed"},
    {0x8000000, "colour profile missing or unreadable"},
    {0x20000000, "page not drawable"},
    {0x40000000, "program not started"},
    {0x80000000, "reply not encodable"},
};

// The name of one code; "" for 0 and codes without a name.
inline const char* NameOf(uint32_t code) {
  for (const NamedCode& entry : kNames) {
    if (entry.code == code) return entry.name;
  }
  return "";
}

// "0x200000 (page not preparable)"; codes without a name are shown in hex
// alone.
inline std::string Describe(uint32_t code) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "0x";
  bool leading = true;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t digit = (code >> shift) & 0xF;
    if (digit == 0 && leading && shift > 0) continue;
    leading = false;
    text += kHex[digit];
  }
  const char* name = NameOf(code);
  if (*name != '\0') {
    text += " (";
    text += name;
    text += ')';
  }
  return text;
}

}  // namespace resultcodes
