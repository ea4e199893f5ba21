// A one-line progress bar on standard error, drawn only when standard error
// is a terminal.
#pragma once

#include <string>

namespace cli {

class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws the bar for a progress value (0..100) and phase message id.
  void Show(double progress, int messageId, bool cancelling);
  // Removes the bar so that other text starts on a clean line.
  void Clear();

  // The phase names shown for the message ids of a job's progress.
  static const char* PhaseText(int messageId);

 private:
  bool enabled_ = false;
  bool drawn_ = false;
};

}  // namespace cli
