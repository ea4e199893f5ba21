#include "tools/cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Clear(); }

const char* ProgressBar::PhaseText(int messageId) {
  static const char* const kTexts[] = {
      "reading print settings",  "listing printers",   "building media list",
      "reading driver settings", "loading media list", "resolving settings",
      "opening printer",         "printing pages",
  };
  if (messageId < 0 || messageId >= static_cast<int>(std::size(kTexts))) return "working";
  return kTexts[messageId];
}

void ProgressBar::Show(double progress, int messageId, bool cancelling) {
  if (!enabled_) return;
  constexpr int kWidth = 30;
  const double clamped = std::clamp(progress, 0.0, 100.0);
  const int filled = static_cast<int>(std::lround(clamped * kWidth / 100.0));
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %-26s", bar, static_cast<int>(clamped),
               cancelling       ? "cancelling..."
               : clamped >= 100 ? "done"
                                : PhaseText(messageId));
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r%70s\r", "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace cli
