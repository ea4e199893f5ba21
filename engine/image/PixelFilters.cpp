#include "engine/image/PixelFilters.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/image/PixelOpsScratch.h"

namespace CI {

namespace {

constexpr int32_t kBandCount = 16;

// The weighted sums are real numbers truncated to integers. Accumulating
// them in double precision leaves them a few ulps below an exact integer
// (a flat area of value 200 sums to 199.99999999999997), which truncation
// would turn into a darkening by one step per pass. The tolerance is far
// above that rounding noise and far below one sample step.
constexpr double kTruncationTolerance = 1e-7;

struct Bounds {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// Inclusive column interval of a row that the pass writes.
struct Span {
  int32_t from, to;
};

// Sums of non-negative samples with positive weights are never negative and
// never exceed the largest sample by more than rounding noise.
template <typename T>
inline T StoreSample(double sum) {
  constexpr int32_t kMax = std::numeric_limits<T>::max();
  const auto v = static_cast<int32_t>(sum + kTruncationTolerance);
  return static_cast<T>(v < kMax ? v : kMax);
}

// Columns of row y to write: all of the bounds without rectangles, else the
// parts of rectangles (edges inclusive) that contain y, limited to the bounds.
void RowSpans(int32_t y, const Bounds& bounds, const std::vector<CVPI::Rect>& rects,
              std::vector<Span>& spans) {
  spans.clear();
  if (rects.empty()) {
    spans.push_back({bounds.left, bounds.right - 1});
    return;
  }
  for (const CVPI::Rect& r : rects) {
    if (r.IsEmpty() || y < r.top || y > r.bottom) continue;
    const int32_t from = std::max(r.left, bounds.left);
    const int32_t to = std::min(r.right, bounds.right - 1);
    if (from <= to) spans.push_back({from, to});
  }
}

// Vector kernels of the passes. Built for AVX2 as well where the compiler
// can dispatch on the running processor; multiplications and additions stay
// separate operations (no fused multiply-add), so every build gives the same
// sums in the same order.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUILLOT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUILLOT_VECTOR_CLONES
#endif

// out[i] = sum over k of w[k] * base[k * step + i], for i < n, summed in
// kernel order. Blocks of samples are kept in registers across all taps.
typedef double Vec4 __attribute__((vector_size(32)));
// The same vector read from memory aligned only to its element.
typedef double Vec4In __attribute__((vector_size(32), aligned(8), may_alias));
#define LOAD4(p) (*reinterpret_cast<const Vec4In*>(p))

QUILLOT_VECTOR_CLONES
void Convolve(const double* __restrict base, size_t step, const double* __restrict w, size_t taps,
              double* __restrict out, size_t n) {
  size_t i = 0;
  // Eight independent sums hide the latency of the additions.
  for (; i + 32 <= n; i += 32) {
    Vec4 a0 = {0, 0, 0, 0};
    Vec4 a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    const double* in = base + i;
    for (size_t k = 0; k < taps; ++k, in += step) {
      const Vec4 wk = {w[k], w[k], w[k], w[k]};
      a0 += wk * LOAD4(in);
      a1 += wk * LOAD4(in + 4);
      a2 += wk * LOAD4(in + 8);
      a3 += wk * LOAD4(in + 12);
      a4 += wk * LOAD4(in + 16);
      a5 += wk * LOAD4(in + 20);
      a6 += wk * LOAD4(in + 24);
      a7 += wk * LOAD4(in + 28);
    }
    const Vec4 all[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    std::memcpy(out + i, all, sizeof all);
  }
  for (; i + 4 <= n; i += 4) {
    Vec4 a = {0, 0, 0, 0};
    const double* in = base + i;
    for (size_t k = 0; k < taps; ++k, in += step) {
      const Vec4 wk = {w[k], w[k], w[k], w[k]};
      a += wk * LOAD4(in);
    }
    std::memcpy(out + i, &a, sizeof a);
  }
  for (; i < n; ++i) {
    double a = 0.0;
    for (size_t k = 0; k < taps; ++k) a += w[k] * base[k * step + i];
    out[i] = a;
  }
}

template <typename T>
void ToDouble(const T* __restrict in, double* __restrict out, size_t n) {
#pragma omp simd
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<double>(in[i]);
}

QUILLOT_VECTOR_CLONES
void ToDouble8(const uint8_t* in, double* out, size_t n) { ToDouble(in, out, n); }

QUILLOT_VECTOR_CLONES
void ToDouble16(const uint16_t* in, double* out, size_t n) { ToDouble(in, out, n); }

inline void Convert(const uint8_t* in, double* out, size_t n) { ToDouble8(in, out, n); }
inline void Convert(const uint16_t* in, double* out, size_t n) { ToDouble16(in, out, n); }

// Samples per column strip of the vertical pass, and the distance between
// the converted rows of a strip: a few samples more than the strip, so that
// the rows of one kernel window do not all fall into the same cache sets.
constexpr size_t kStripSamples = 512;
constexpr size_t kStripPitch = kStripSamples + 8;

struct PassScratch {
  std::vector<double> acc;
  std::vector<double> rows;    // vertical: converted rows of one strip
  std::vector<double> padded;  // horizontal: one converted, edge-padded row
  std::vector<Span> spans;
};

template <typename T>
void StoreRun(const double* __restrict acc, T* __restrict out, size_t n) {
#pragma omp simd
  for (size_t i = 0; i < n; ++i) out[i] = StoreSample<T>(acc[i]);
}

QUILLOT_VECTOR_CLONES
void StoreRun8(const double* acc, uint8_t* out, size_t n) { StoreRun(acc, out, n); }
QUILLOT_VECTOR_CLONES
void StoreRun16(const double* acc, uint16_t* out, size_t n) { StoreRun(acc, out, n); }
inline void Store(const double* acc, uint8_t* out, size_t n) { StoreRun8(acc, out, n); }
inline void Store(const double* acc, uint16_t* out, size_t n) { StoreRun16(acc, out, n); }

// Writes samples [from, to) of a row (acc holds them from sample accFrom on);
// with writeSamples 3 the fourth sample of each pixel is left alone.
template <typename T>
void StoreSamples(const double* acc, size_t accFrom, T* row, size_t from, size_t to,
                  int32_t writeSamples) {
  if (from >= to) return;
  if (writeSamples == 4) {
    Store(acc + (from - accFrom), row + from, to - from);
    return;
  }
  for (size_t i = from; i < to; ++i) {
    if ((i & 3) != 3) row[i] = StoreSample<T>(acc[i - accFrom]);
  }
}

template <typename T>
void StoreSpans(const double* acc, int32_t x0, T* out, const std::vector<Span>& spans,
                int32_t writeSamples) {
  for (const Span& s : spans) {
    StoreSamples(acc, static_cast<size_t>(x0) * 4, out, static_cast<size_t>(s.from) * 4,
                 static_cast<size_t>(s.to + 1) * 4, writeSamples);
  }
}

// Union of a row's spans; false when the row writes nothing.
bool SpanUnion(const std::vector<Span>& spans, int32_t& x0, int32_t& x1) {
  if (spans.empty()) return false;
  x0 = spans.front().from;
  x1 = spans.front().to;
  for (const Span& s : spans) {
    x0 = std::min(x0, s.from);
    x1 = std::max(x1, s.to);
  }
  return true;
}

// Vertical pass over rows [rowFrom, rowTo) of the bounds. The bounds' width
// is cut into strips; for each strip the source rows that the band's kernel
// windows reach are converted to double once and shared by all output rows.
template <typename T>
void VerticalRows(const T* src, T* dst, int32_t width, int32_t rowFrom, int32_t rowTo,
                  const Bounds& bounds, const std::vector<CVPI::Rect>& rects, bool keepFourth,
                  const std::vector<double>& kernel, PassScratch& scratch) {
  const int32_t radius = static_cast<int32_t>(kernel.size() / 2);
  const size_t stride = static_cast<size_t>(width) * 4;
  const int32_t writeSamples = keepFourth ? 3 : 4;
  const int32_t first = std::max(rowFrom, bounds.top);
  const int32_t last = std::min(rowTo, bounds.bottom);  // exclusive
  if (first >= last) return;
  const int32_t windowRows = last - first + 2 * radius;
  const size_t boundsSamples = static_cast<size_t>(bounds.right - bounds.left) * 4;

  for (size_t strip = 0; strip < boundsSamples; strip += kStripSamples) {
    const size_t n = std::min(kStripSamples, boundsSamples - strip);
    const size_t column = static_cast<size_t>(bounds.left) * 4 + strip;  // first sample
    for (int32_t j = 0; j < windowRows; ++j) {
      const int32_t yy = std::clamp(first - radius + j, bounds.top, bounds.bottom - 1);
      Convert(src + static_cast<size_t>(yy) * stride + column,
              scratch.rows.data() + static_cast<size_t>(j) * kStripPitch, n);
    }
    for (int32_t y = first; y < last; ++y) {
      RowSpans(y, bounds, rects, scratch.spans);
      int32_t x0 = 0;
      int32_t x1 = 0;
      if (!SpanUnion(scratch.spans, x0, x1)) continue;
      // Only the part of this strip that the row writes.
      const size_t from = std::max(column, static_cast<size_t>(x0) * 4);
      const size_t to = std::min(column + n, static_cast<size_t>(x1 + 1) * 4);
      if (from >= to) continue;
      double* acc = scratch.acc.data();
      Convolve(scratch.rows.data() + static_cast<size_t>(y - first) * kStripPitch + (from - column),
               kStripPitch, kernel.data(), kernel.size(), acc, to - from);
      // Store the spans' parts inside [from, to).
      T* out = dst + static_cast<size_t>(y) * stride;
      for (const Span& s : scratch.spans) {
        StoreSamples(acc, from, out, std::max(from, static_cast<size_t>(s.from) * 4),
                     std::min(to, static_cast<size_t>(s.to + 1) * 4), writeSamples);
      }
    }
  }
}

// Horizontal pass: each row is converted once with its edge pixels repeated
// past the bounds, so every output sample reads the same shifted window.
template <typename T>
void HorizontalRows(const T* src, T* dst, int32_t width, int32_t rowFrom, int32_t rowTo,
                    const Bounds& bounds, const std::vector<CVPI::Rect>& rects, bool keepFourth,
                    const std::vector<double>& kernel, PassScratch& scratch) {
  const int32_t radius = static_cast<int32_t>(kernel.size() / 2);
  const size_t stride = static_cast<size_t>(width) * 4;
  const int32_t writeSamples = keepFourth ? 3 : 4;

  for (int32_t y = std::max(rowFrom, bounds.top); y < std::min(rowTo, bounds.bottom); ++y) {
    RowSpans(y, bounds, rects, scratch.spans);
    int32_t x0 = 0;
    int32_t x1 = 0;
    if (!SpanUnion(scratch.spans, x0, x1)) continue;
    const T* row = src + static_cast<size_t>(y) * stride;
    double* pad = scratch.padded.data();
    // Left halo, the span with its right halo clipped to the bounds, right halo.
    int32_t j = 0;
    const int32_t padPixels = x1 - x0 + 1 + 2 * radius;
    const int32_t direct0 = std::max(x0 - radius, bounds.left);
    const int32_t direct1 = std::min(x1 + radius, bounds.right - 1);
    for (; j < padPixels && x0 - radius + j < direct0; ++j) {
      Convert(row + static_cast<size_t>(bounds.left) * 4, pad + static_cast<size_t>(j) * 4, 4);
    }
    if (direct0 <= direct1) {
      const size_t n = static_cast<size_t>(direct1) - static_cast<size_t>(direct0) + 1;
      Convert(row + static_cast<size_t>(direct0) * 4, pad + static_cast<size_t>(j) * 4, n * 4);
      j += static_cast<int32_t>(n);
    }
    for (; j < padPixels; ++j) {
      Convert(row + static_cast<size_t>(bounds.right - 1) * 4, pad + static_cast<size_t>(j) * 4, 4);
    }

    const size_t count = static_cast<size_t>(x1 - x0 + 1) * 4;
    double* acc = scratch.acc.data();
    Convolve(pad, 4, kernel.data(), kernel.size(), acc, count);
    StoreSpans(acc, x0, dst + static_cast<size_t>(y) * stride, scratch.spans, writeSamples);
  }
}

template <typename T>
void BlurRows(const T* src, T* dst, int32_t width, int32_t rowFrom, int32_t rowTo,
              const Bounds& bounds, const std::vector<CVPI::Rect>& rects, bool vertical,
              bool keepFourth, const std::vector<double>& kernel, PassScratch& scratch) {
  if (vertical) {
    VerticalRows(src, dst, width, rowFrom, rowTo, bounds, rects, keepFourth, kernel, scratch);
  } else {
    HorizontalRows(src, dst, width, rowFrom, rowTo, bounds, rects, keepFourth, kernel, scratch);
  }
}

template <typename T>
bool RunPass(const T* src, T* dst, int32_t width, int32_t height, const Bounds& bounds,
             const std::vector<CVPI::Rect>& rects, bool vertical, bool keepFourth,
             const std::vector<double>& kernel) {
  const int32_t radius = static_cast<int32_t>(kernel.size() / 2);
  const int32_t threads = std::max(1, std::min(omp_get_max_threads(), kBandCount));
  std::vector<PassScratch> scratch;
  try {
    scratch.resize(static_cast<size_t>(threads));
    const size_t rowSamples =
        (static_cast<size_t>(bounds.right) - static_cast<size_t>(bounds.left)) * 4;
    const size_t bandRows = static_cast<size_t>(height) / kBandCount + 1;
    for (PassScratch& s : scratch) {
      if (vertical) {
        s.acc.resize(kStripSamples);
        s.rows.resize((bandRows + 2 * static_cast<size_t>(radius)) * kStripPitch);
      } else {
        s.acc.resize(rowSamples);
        s.padded.resize(rowSamples + static_cast<size_t>(radius) * 8);
      }
      s.spans.reserve(rects.size() + 1);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

#pragma omp parallel for schedule(static) num_threads(threads)
  for (int32_t band = 0; band < kBandCount; ++band) {
    const auto rowFrom = static_cast<int32_t>(static_cast<int64_t>(band) * height / kBandCount);
    const auto rowTo = static_cast<int32_t>(static_cast<int64_t>(band + 1) * height / kBandCount);
    BlurRows(src, dst, width, rowFrom, rowTo, bounds, rects, vertical, keepFourth, kernel,
             scratch[static_cast<size_t>(omp_get_thread_num())]);
  }
  return true;
}

// 8-bit ARGB gray conversion on whole pixels. For x <= 25500,
// (x * 5243) >> 19 equals x / 100, which keeps the loop free of divisions.
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

QUILLOT_VECTOR_CLONES
void GrayPixels8(uint8_t* buffer, size_t pixels) {
#pragma omp simd
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, buffer + i * 4, 4);  // bytes A, R, G, B
    const uint32_t r = (v >> 8) & 0xFF;
    const uint32_t g = (v >> 16) & 0xFF;
    const uint32_t b = v >> 24;
    const uint32_t gray = ((30 * r + 59 * g + 11 * b) * 5243u) >> 19;
    v = (v & 0xFF) | gray * 0x01010100u;
    std::memcpy(buffer + i * 4, &v, 4);
  }
}

}  // namespace

PixelFilters::PixelFilters(bool sixteenBit)
    : sixteenBit_(sixteenBit ? 1 : 0), channels_(4), bytesPerSample_(sixteenBit ? 2 : 1) {}

PixelFilters::~PixelFilters() = default;

void PixelFilters::GrayScale(uint8_t* buffer, int32_t width, int32_t height) const {
  if (buffer == nullptr || width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (sixteenBit_ != 0) {
    for (size_t i = 0; i < pixels; ++i) {
      uint16_t s[4];
      std::memcpy(s, buffer + i * 8, 8);
      const auto g = static_cast<uint16_t>(
          (30u * uint32_t{s[1]} + 59u * uint32_t{s[2]} + 11u * uint32_t{s[3]}) / 100u);
      s[1] = s[2] = s[3] = g;
      std::memcpy(buffer + i * 8, s, 8);
    }
    return;
  }
  GrayPixels8(buffer, pixels);
}

void PixelFilters::MakeGaussianKernel(int32_t radius) {
  kernel_.clear();
  if (radius <= 0 || radius > kMaxRadius) return;
  const double r = radius;
  const double scale = std::sqrt(2.0 * M_PI * r);
  try {
    kernel_.resize(static_cast<size_t>(radius) * 2 + 1);
  } catch (const std::bad_alloc&) {
    kernel_.clear();
    return;
  }
  double sum = 0.0;
  for (size_t i = 0; i < kernel_.size(); ++i) {
    const double k = static_cast<double>(i) - radius;  // -radius .. radius
    const double w = std::exp(-(k * k) / (2.0 * r * r)) / scale;
    kernel_[i] = w;
    sum += w;
  }
  for (double& w : kernel_) w /= sum;
}

bool PixelFilters::BlurPass(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                            const std::vector<CVPI::Rect>& rects, bool vertical,
                            bool keepFourth) const {
  if (kernel_.empty() || src == nullptr || dst == nullptr || src == dst || width <= 0 ||
      height <= 0) {
    return false;
  }
  Bounds bounds{0, 0, width, height};
  if (!rects.empty()) {
    bounds = {rects[0].left, rects[0].top, rects[0].right, rects[0].bottom};
    for (const CVPI::Rect& r : rects) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    // Neighbours are clamped into the bounds, so they must lie in the image.
    bounds.left = std::max(bounds.left, 0);
    bounds.top = std::max(bounds.top, 0);
    bounds.right = std::min(bounds.right, width);
    bounds.bottom = std::min(bounds.bottom, height);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return true;
  }
  if (sixteenBit_ != 0) {
    return RunPass(reinterpret_cast<const uint16_t*>(src), reinterpret_cast<uint16_t*>(dst), width,
                   height, bounds, rects, vertical, keepFourth, kernel_);
  }
  return RunPass(src, dst, width, height, bounds, rects, vertical, keepFourth, kernel_);
}

bool PixelFilters::GaussianBlur(uint8_t* buffer, int32_t width, int32_t height, int32_t radius) {
  if (buffer == nullptr || width <= 0 || height <= 0 || radius <= 0) return true;
  MakeGaussianKernel(radius);
  if (kernel_.empty()) return false;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 *
                      static_cast<size_t>(bytesPerSample_);
  ScratchBuffer scratch = ScratchBuffer::Lease(size);
  if (scratch.Empty()) return false;
  // The vertical pass writes every pixel of the scratch image, so it needs no
  // initial copy of the buffer.
  const std::vector<CVPI::Rect> whole;
  return BlurPass(buffer, scratch.Data(), width, height, whole, true, false) &&
         BlurPass(scratch.Data(), buffer, width, height, whole, false, false);
}

void PixelFilters::MakeGammaTable(double exponent) {
  if (!(exponent > 0.0)) return;
  gamma_.assign(256, 0);
  gamma_[255] = 255;
  for (int32_t i = 1; i <= 254; ++i) {
    gamma_[static_cast<size_t>(i)] =
        static_cast<int32_t>(std::floor(std::pow(i / 255.0, 1.0 / exponent) * 255.0));
  }
}

}  // namespace CI
