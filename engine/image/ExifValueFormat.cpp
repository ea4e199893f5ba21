#include "engine/image/ExifValueFormat.h"

#include <locale>
#include <sstream>

std::string FormatExifInteger(int64_t value) { return std::to_string(value); }

std::string FormatExifDecimal(double value) {
  // A default stream (precision 6, general notation) in the classic locale,
  // so that the decimal separator is always a dot.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}
