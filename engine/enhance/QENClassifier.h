// The scene classifier: a fixed two-layer network in integer arithmetic that
// tells ordinary scenes (S2), scenery (S4) and bright or portrait scenes (S5)
// apart from the analysis distributions.
#pragma once

#include <array>
#include <cstdint>

#include "engine/enhance/QENStatistics.h"

namespace qen {

inline constexpr int kClassifierInputs = 41;
inline constexpr int kClassifierHidden = 39;
inline constexpr int kClassifierOutputs = 3;

// Falling logistic table: entry 0 is 65535, entry i is 65535 / (1 + e^(-0.1 (128 - i))).
const std::array<uint16_t, 256>& ActivationTable();
// Activation of the weighted sum x with scale q.
uint16_t Activate(int64_t x, int64_t q);

using ClassifierInput = std::array<int32_t, kClassifierInputs>;
ClassifierInput MakeClassifierInput(const Statistics& stats);

struct ClassifierOutput {
  uint16_t o1 = 0;  // scenery evidence
  uint16_t o2 = 0;  // bright or portrait evidence
};
ClassifierOutput RunClassifier(const ClassifierInput& input);

// 2 (ordinary), 4 (scenery) or 5 (bright or portrait) from the two outputs.
int DecideScene(const ClassifierOutput& out);
int ClassifyScene(const Statistics& stats);

}  // namespace qen
