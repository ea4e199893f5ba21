// Runs work over the row bands of an image in parallel and joins before
// returning.
#pragma once

#include "engine/color/ColorTransformer.h"

// Calls work(firstRow, rowCount) for each of BandCount(height) bands, in
// parallel; every band runs even when another fails. work must not throw.
// True when every band returned true.
template <typename Work>
bool RunRowBands(int height, Work&& work) {
  const int bands = BandCount(height);
  int failures = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : failures) if (bands > 1)
  for (int i = 0; i < bands; ++i) {
    const int first = BandStartRow(height, bands, i);
    const int end = BandStartRow(height, bands, i + 1);
    if (!work(first, end - first)) ++failures;
  }
  return failures == 0;
}
