// Result codes of the engine in words for a photographer: what went wrong
// and, where there is one, what to do. The code itself follows in
// parentheses so that a person reporting a fault can quote it.
#pragma once

#include <cstdint>
#include <string>

namespace studio {

enum class ResultContext {
  kPrint,     // PrintPage
  kSettings,  // CreatePrintSettingList
  kPreview,   // CreateThumbnail, UpdateCMM
  kImport,    // DecodeImage
};

// "The printer could not be reached. (0x2)"; empty for 0.
std::string DescribeResult(uint32_t code, ResultContext context);

}  // namespace studio
