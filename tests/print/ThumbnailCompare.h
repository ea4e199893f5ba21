// A printed page against its thumbnail: the same region of the page, given
// as a box in each image's own pixels, is averaged over a grid of cells in
// both (scaling both to one size), so only resampling differences remain.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/print/PrintSession.h"
#include "tests/support/TestSupport.h"

namespace printtest {

// A thumbnail raw file: A, R, G, B bytes.
struct Thumbnail {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> argb;
  int At(int32_t x, int32_t y, int c) const {
    return argb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                1 + static_cast<size_t>(c)];
  }
};

// CreateThumbnail of a page document (which names its thumbnail file).
inline bool MakeThumbnail(PrintSession& session, const std::string& pagePath, Thumbnail& out) {
  const auto reply = session.Catalog().Engine().Call(
      "CreateThumbnail", nlohmann::json{{JKEY_PAGE_JSON_PATH, pagePath}}.dump());
  if (!reply || reply->GetNumber(RESULT_KEY) != 0) return false;
  out.width = reply->GetInt(JKEY_RAW_IMAGE_WIDTH);
  out.height = reply->GetInt(JKEY_RAW_IMAGE_HEIGHT);
  const std::string bytes = testsupport::ReadFile(reply->GetString(JKEY_DST_RAW_IMAGE_PATH));
  out.argb.assign(bytes.begin(), bytes.end());
  return out.width > 0 && out.argb.size() == static_cast<size_t>(out.width) * out.height * 4;
}

// A box in an image's pixels (doubles: a page region need not fall on
// pixel edges).
struct Region {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Mean of each channel (0..255) over cols x rows cells of the region: a
// cell takes the pixels whose centres lie inside it.
inline std::vector<double> CellMeans(const std::function<int(int32_t, int32_t, int)>& sample,
                                     double scaleTo255, const Region& r, int cols, int rows) {
  std::vector<double> means(static_cast<size_t>(cols * rows * 3), 0.0);
  const double cw = (r.right - r.left) / cols, ch = (r.bottom - r.top) / rows;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double l = r.left + i * cw, t = r.top + j * ch;
      const auto x0 = static_cast<int32_t>(std::ceil(l - 0.5));
      const auto x1 = static_cast<int32_t>(std::ceil(l + cw - 0.5));
      const auto y0 = static_cast<int32_t>(std::ceil(t - 0.5));
      const auto y1 = static_cast<int32_t>(std::ceil(t + ch - 0.5));
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += sample(x, y, c);
      for (int c = 0; c < 3; ++c)
        means[static_cast<size_t>((j * cols + i) * 3 + c)] = n ? sum[c] / n / scaleTo255 : 0;
    }
  }
  return means;
}

struct Difference {
  double mean = 0;  // mean absolute difference of the cells' channel means
  double max = 0;   // the largest one
  std::string Describe() const {
    std::ostringstream s;
    s << "mean |difference| " << mean << ", largest " << max;
    return s.str();
  }
};

// The printed page's region against the thumbnail's, cell by cell.
inline Difference Compare(const PrintedPage& page, const Region& printed, const Thumbnail& thumb,
                          const Region& thumbnail, int cols, int rows) {
  const double scale = page.info.bitsPerColor == 16 ? 257.0 : 1.0;
  const auto a = CellMeans(
      [&](int32_t x, int32_t y, int c) {
        return page.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
      },
      scale, printed, cols, rows);
  const auto b = CellMeans([&](int32_t x, int32_t y, int c) { return thumb.At(x, y, c); }, 1.0,
                           thumbnail, cols, rows);
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    const double e = std::abs(a[i] - b[i]);
    d.mean += e;
    d.max = std::max(d.max, e);
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

}  // namespace printtest
