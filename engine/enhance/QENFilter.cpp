/*
 * Streams image rows through a five-row window that, only where the local luma gradient reaches
 * the threshold, sharpens luma (strength above 0) or smooths luma and the B - Y and R - Y
 * differences with a Gaussian kernel (strength below 0). Configure fixes the geometry and builds
 * the kernel, and it must succeed before Run, which fails while the width is 0. Run turns each
 * input row into a prepared Row in a seven-slot ring, emits one output row per five-row window
 * through Emit and EmitTyped, and keeps the last two prepared rows for the next call until Reset
 * or Configure clears started_.
 */
#include "engine/enhance/QENFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/enhance/QENTypes.h"

namespace qen {

namespace {

// Rounded division for a positive divisor, also for negative numerators.
int32_t DivRound(int64_t num, int64_t den) {
  // Rounds half away from zero the same way on either sign: 7 / 2 gives 4 and -7 / 2 gives -4, so
  // sums of colour differences do not drift towards one side.
  return static_cast<int32_t>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

}  // namespace

// The weight at offset (i, j) is floor(256 exp(-50 d² / s²)) with d² = i² + j², so the centre is
// always 256. For strength -10, s² = 100, the direct neighbours get 155 and the diagonals 94. A
// larger magnitude widens the kernel, and the sign does not matter because s is squared.
std::array<int32_t, 25> FiveRowFilter::SmoothKernel(int s) {
  std::array<int32_t, 25> k{};
  const double s2 = static_cast<double>(s) * s;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      const int at = (i + 2) * 5 + j + 2;  // 0..24
      k[static_cast<size_t>(at)] =
          static_cast<int32_t>(std::floor(256.0 * std::exp(-50.0 * (i * i + j * j) / s2)));
    }
  }
  return k;
}

bool FiveRowFilter::Configure(int width, int format, int bits, int strength, int threshold) {
  if (width <= 0 || !IsRgbFormat(format) || (bits != 8 && bits != 16)) return false;
  width_ = width;
  format_ = format;
  bits_ = bits;
  strength_ = strength;
  threshold_ = threshold;
  // Bytes of pixel data in one row, without stride padding: width × samples per pixel × bytes per
  // sample.
  rowBytes_ =
      static_cast<size_t>(width) * kPixelFormats[static_cast<size_t>(format)].bytes * (bits / 8);
  if (strength < 0) {
    kernel_ = SmoothKernel(strength);
    kernelSum_ = 0;
    for (int32_t v : kernel_) kernelSum_ += v;
    // The sum divides every smoothed sample in EmitTyped, and the fallback of 1 keeps that
    // division defined.
    if (kernelSum_ <= 0) kernelSum_ = 1;
  }
  // A new configuration drops the carried rows, so the next Run starts from above or repeats its
  // first row.
  started_ = false;
  return true;
}

void FiveRowFilter::Prepare(Row& row, const uint8_t* data) const {
  const PixelFormat& f = kPixelFormats[static_cast<size_t>(format_)];
  // The raw copy lets Run write dst over src, because later windows still read the unfiltered
  // pixels from here.
  row.raw.assign(data, data + rowBytes_);
  const size_t padded = static_cast<size_t>(width_) + 4;
  row.y.resize(padded);
  const bool smooth = strength_ < 0;
  if (smooth) {
    row.by.resize(padded);
    row.ry.resize(padded);
  }
  for (int x = 0; x < width_; ++x) {
    int32_t r, g, b;
    if (bits_ == 16) {
      uint16_t v[3];
      // 16-bit samples are read with memcpy because the row may sit at any byte offset, and sample
      // indices are doubled to give byte offsets.
      const uint8_t* p = data + static_cast<size_t>(x) * f.bytes * 2;
      std::memcpy(&v[0], p + f.red * 2, 2);
      std::memcpy(&v[1], p + f.green * 2, 2);
      std::memcpy(&v[2], p + f.blue * 2, 2);
      r = v[0], g = v[1], b = v[2];
    } else {
      const uint8_t* p = data + static_cast<size_t>(x) * f.bytes;
      r = p[f.red], g = p[f.green], b = p[f.blue];
    }
    const int32_t y = Luma(r, g, b);
    // Pixel x is stored at x + 2, which leaves two slots at each end for the edge repeat below.
    const size_t i = static_cast<size_t>(x) + 2;
    row.y[i] = y;
    if (smooth) {
      row.by[i] = b - y;
      row.ry[i] = r - y;
    }
  }
  // Repeats the first and last pixel twice so that reads at x - 2 .. x + 2 stay in range. With
  // width 1 all five entries equal the single pixel.
  auto extend = [&](std::vector<int32_t>& v) {
    v[0] = v[1] = v[2];
    v[padded - 1] = v[padded - 2] = v[padded - 3];
  };
  extend(row.y);
  if (smooth) {
    extend(row.by);
    extend(row.ry);
  }
}

template <typename T>
void FiveRowFilter::EmitTyped(const Row* w[5], uint8_t* out) const {
  const PixelFormat& f = kPixelFormats[static_cast<size_t>(format_)];
  const int32_t maxV = bits_ == 16 ? 65535 : 255;
  // The threshold is given on the 8-bit scale and multiplied by 257 for 16-bit samples.
  const int64_t t = static_cast<int64_t>(threshold_) * (bits_ == 16 ? 257 : 1);
  const int64_t t2 = t * t;
  const int32_t* ym2 = w[0]->y.data() + 2;
  const int32_t* ym1 = w[1]->y.data() + 2;
  const int32_t* y0 = w[2]->y.data() + 2;
  const int32_t* yp1 = w[3]->y.data() + 2;
  const int32_t* yp2 = w[4]->y.data() + 2;
  const uint8_t* raw = w[2]->raw.data();
  std::memcpy(out, raw, rowBytes_);  // alpha and anything untouched stays as given
  // Sharpening gain in 8.8 fixed point: strength 10 gives 256 (1.0) and strength 5 gives 128.
  const int32_t k = strength_ * 256 / 10;
  for (int x = 0; x < width_; ++x) {
    const int32_t c = y0[x];
    const int64_t gx = y0[x - 1] - y0[x + 1];
    const int64_t gy = ym1[x] - yp1[x];
    // Squared half central differences: pixels below the threshold keep their raw samples. With
    // threshold 10 in 8 bits t² = 100, so gx = 20, gy = 0 gives 400 >> 2 = 100 and the pixel is
    // filtered. Threshold 0 filters every pixel.
    if (((gx * gx + gy * gy) >> 2) < t2) continue;
    T px[3];
    const size_t base = static_cast<size_t>(x) * f.bytes;
    std::memcpy(&px[0], raw + (base + f.red) * sizeof(T), sizeof(T));
    std::memcpy(&px[1], raw + (base + f.green) * sizeof(T), sizeof(T));
    std::memcpy(&px[2], raw + (base + f.blue) * sizeof(T), sizeof(T));
    T res[3];
    if (strength_ > 0) {
      // The blur weights sum to 16: the centre counts 4, the four diagonals 2 each, and the four
      // pixels two steps away 1 each, hence the shift by 4.
      const int32_t b = (2 * (ym1[x - 1] + ym1[x + 1] + yp1[x - 1] + yp1[x + 1] + 2 * c) +
                         y0[x - 2] + y0[x + 2] + ym2[x] + yp2[x]) >>
                        4;
      const int32_t cn = Clamp(c + ((k * (c - b)) >> 8), 0, maxV);
      // Every channel gets the same luma change, so chroma is kept. With c = 100, blur 90 and
      // strength 10, cn = 110, and (120, 100, 80) becomes (130, 110, 90).
      for (int ch = 0; ch < 3; ++ch) res[ch] = static_cast<T>(Clamp(px[ch] + cn - c, 0, maxV));
    } else {
      int64_t sy = 0, sb = 0, sr = 0;
      for (int i = 0; i < 5; ++i) {
        const Row* row = w[i];
        const int32_t* yy = row->y.data() + 2;
        const int32_t* bb = row->by.data() + 2;
        const int32_t* rr = row->ry.data() + 2;
        for (int j = -2; j <= 2; ++j) {
          const int at = i * 5 + j + 2;  // 0..24
          const int64_t kw = kernel_[static_cast<size_t>(at)];
          // For small strengths the outer taps floor to zero and are skipped.
          if (kw == 0) continue;
          sy += kw * yy[x + j];
          sb += kw * bb[x + j];
          sr += kw * rr[x + j];
        }
      }
      const int32_t ny = DivRound(sy, kernelSum_);
      const int32_t nb = DivRound(sb, kernelSum_);
      const int32_t nr = DivRound(sr, kernelSum_);
      // Red and blue come back as smoothed luma plus their smoothed differences, and green is
      // derived from the luma and both differences with fixed 8-bit weights.
      res[0] = static_cast<T>(Clamp(ny + nr, 0, maxV));
      res[2] = static_cast<T>(Clamp(ny + nb, 0, maxV));
      res[1] = static_cast<T>(Clamp(ny - ((47 * nb + 129 * nr) >> 8), 0, maxV));
    }
    uint8_t* o = out;
    std::memcpy(o + (base + f.red) * sizeof(T), &res[0], sizeof(T));
    std::memcpy(o + (base + f.green) * sizeof(T), &res[1], sizeof(T));
    std::memcpy(o + (base + f.blue) * sizeof(T), &res[2], sizeof(T));
  }
}

void FiveRowFilter::Emit(const Row* w[5], uint8_t* out) const {
  if (bits_ == 16) {
    EmitTyped<uint16_t>(w, out);
  } else {
    EmitTyped<uint8_t>(w, out);
  }
}

bool FiveRowFilter::Run(const uint8_t* src, uint8_t* dst, int count, int rowBytes,
                        const uint8_t* above, const uint8_t* below) {
  if (src == nullptr || dst == nullptr || count < 0 || width_ <= 0) return false;
  if (static_cast<size_t>(rowBytes) < rowBytes_) return false;
  // A count of 0 succeeds without touching the carried state.
  if (count == 0) return true;
  const size_t stride = static_cast<size_t>(rowBytes);
  // Strength 0 copies the rows through and leaves started_ and the carried rows as they were.
  if (strength_ == 0) {
    if (src != dst) {
      for (int y = 0; y < count; ++y) std::memmove(dst + y * stride, src + y * stride, rowBytes_);
    }
    return true;
  }
  try {
    // The sequence of rows seen by this call: two rows before, the rows, two rows after.
    // Each row is prepared (copied) before any output row that could overwrite it is written.
    const int total = count + 4;
    // Returns null for the rows before and for missing rows after, and the caller then fills those
    // from other slots.
    auto rowData = [&](int i) -> const uint8_t* {
      // i in 0..total-1; 0 and 1 are the rows before, total-2 and total-1 the rows after.
      if (i >= 2 && i < count + 2) return src + static_cast<size_t>(i - 2) * stride;
      if (i >= count + 2) {
        const int k = i - count - 2;
        if (below != nullptr) return below + static_cast<size_t>(k) * stride;
        return nullptr;  // repeat the last row
      }
      return nullptr;
    };
    // Slot of sequence row i in the ring.
    auto slot = [&](int i) -> Row& { return ring_[static_cast<size_t>(i % 7)]; };
    // Rows before.
    if (started_) {
      slot(0) = carry_[0];
      slot(1) = carry_[1];
    } else if (above != nullptr) {
      // above supplies two rows one stride apart. Without it, the first source row stands for
      // both.
      Prepare(slot(0), above);
      Prepare(slot(1), above + stride);
    } else {
      Prepare(slot(0), src);
      slot(1) = slot(0);
    }
    int prepared = 2;
    auto prepareUpTo = [&](int last) {
      for (; prepared <= last && prepared < total; ++prepared) {
        const uint8_t* d = rowData(prepared);
        if (d != nullptr) {
          Prepare(slot(prepared), d);
        } else {
          slot(prepared) = slot(prepared - 1);
        }
      }
    };
    for (int y = 0; y < count; ++y) {
      // Preparing through sequence row y + 4 copies source rows up to y + 2 before dst row y is
      // written, and dst row y may alias source row y.
      prepareUpTo(y + 4);
      const Row* w[5] = {&slot(y), &slot(y + 1), &slot(y + 2), &slot(y + 3), &slot(y + 4)};
      Emit(w, dst + static_cast<size_t>(y) * stride);
    }
    // Carry the last two rows of this call (unfiltered) into the next one.
    carry_[0] = slot(count);
    carry_[1] = slot(count + 1);
    started_ = true;
  } catch (const std::bad_alloc&) {
    // Rows already written to dst stay written.
    return false;
  }
  return true;
}

}  // namespace qen
