// The five-row neighbourhood filter: unsharp sharpening in luma (strength
// above 0) or edge-aware Gaussian smoothing in luma and colour differences
// (strength below 0). Rows stream through in any number of calls; the window
// of the last two unfiltered rows is carried from one call to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qen {

class FiveRowFilter {
 public:
  // format: engine pixel format code (0..5); bits 8 or 16.
  bool Configure(int width, int format, int bits, int strength, int threshold);
  void Reset() { started_ = false; }
  bool Started() const { return started_; }

  // Filters count rows of rowBytes each from src into dst (may be the same
  // buffer). above and below, when given, point at the two rows before and
  // after. The first call after Reset starts from above, or repeats the
  // first row; later calls continue from the rows carried over and ignore
  // above. Without below the last row repeats; with a single row left below
  // the rows, the caller passes it twice.
  bool Run(const uint8_t* src, uint8_t* dst, int count, int rowBytes, const uint8_t* above,
           const uint8_t* below);

  // Kernel of the smoothing filter (5 x 5, row-major, unnormalised) for a strength.
  static std::array<int32_t, 25> SmoothKernel(int strength);

 private:
  struct Row {
    std::vector<uint8_t> raw;  // the unfiltered row as given
    std::vector<int32_t> y;    // luma, width + 4 (two pixels repeated at each end)
    std::vector<int32_t> by;   // B - Y (smoothing only)
    std::vector<int32_t> ry;   // R - Y
  };
  void Prepare(Row& row, const uint8_t* data) const;
  void Emit(const Row* w[5], uint8_t* out) const;
  template <typename T>
  void EmitTyped(const Row* w[5], uint8_t* out) const;

  int width_ = 0;
  int format_ = 0;
  int bits_ = 8;
  int strength_ = 0;
  int threshold_ = 0;
  std::size_t rowBytes_ = 0;
  std::array<int32_t, 25> kernel_{};
  int32_t kernelSum_ = 1;
  bool started_ = false;
  std::array<Row, 2> carry_{};
  std::array<Row, 7> ring_{};
};

}  // namespace qen
