#include "engine/enhance/QENClassifier.h"

#include <algorithm>
#include <cmath>

namespace qen {

namespace {

using HiddenWeights = std::array<std::array<int8_t, kClassifierInputs>, kClassifierHidden>;
using OutputWeights = std::array<std::array<int8_t, kClassifierHidden>, kClassifierOutputs>;

// Input layout: 0..12 luma distribution (bins 0, 2, .. 24), 13..25 hue
// distribution (bin b centred on b x 14.4 degrees), 26..38 vertical luma
// profile (top to bottom), 39 vividness, 40 the constant 255.
constexpr int kLuma = 0;
constexpr int kHue = 13;
constexpr int kProfile = 26;
constexpr int kBias = 40;

// Hidden units.
enum Unit {
  kBright = 0,
  kGreenery = 1,
  kSky = 2,
  kTopLit = 3,
  kSkin = 4,
  kBiasUnit = kClassifierHidden - 1
};

HiddenWeights BuildHidden() {
  HiddenWeights w{};
  // Mostly light pixels: the upper luma bins against the lower ones.
  for (int i = 9; i <= 12; ++i) w[kBright][kLuma + i] = 60;
  for (int i = 0; i <= 4; ++i) w[kBright][kLuma + i] = -60;
  w[kBright][kBias] = -60;
  // Foliage greens: hues around 86, 115 and 144 degrees.
  w[kGreenery][kHue + 3] = 100;
  w[kGreenery][kHue + 4] = 100;
  w[kGreenery][kHue + 5] = 100;
  w[kGreenery][kBias] = -30;
  // Sky blues and cyans.
  w[kSky][kHue + 6] = 50;
  w[kSky][kHue + 7] = 100;
  w[kSky][kHue + 8] = 100;
  w[kSky][kBias] = -30;
  // Lit from above: the top of the frame brighter than the bottom.
  for (int i = 0; i <= 2; ++i) {
    w[kTopLit][kProfile + i] = 25;
    w[kTopLit][kProfile + 10 + i] = -25;
  }
  // Skin tones: hues around 0 and 29 degrees.
  w[kSkin][kHue + 0] = 100;
  w[kSkin][kHue + 1] = 100;
  w[kSkin][kBias] = -25;
  return w;
}

OutputWeights BuildOutput() {
  OutputWeights v{};
  // o1: scenery.
  v[0][kGreenery] = 45;
  v[0][kSky] = 45;
  v[0][kTopLit] = 30;
  v[0][kSkin] = -40;
  v[0][kBiasUnit] = -60;
  // o2: bright or portrait.
  v[1][kBright] = 50;
  v[1][kSkin] = 50;
  v[1][kGreenery] = -25;
  v[1][kBiasUnit] = -35;
  return v;
}

const HiddenWeights& Hidden() {
  static const HiddenWeights w = BuildHidden();
  return w;
}

const OutputWeights& Output() {
  static const OutputWeights v = BuildOutput();
  return v;
}

}  // namespace

const std::array<uint16_t, 256>& ActivationTable() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    t[0] = 65535;
    for (int i = 1; i < 256; ++i) {
      t[static_cast<size_t>(i)] =
          static_cast<uint16_t>(std::floor(65535.0 / (1.0 + std::exp(-0.1 * (128 - i)))));
    }
    return t;
  }();
  return table;
}

uint16_t Activate(int64_t x, int64_t q) {
  const int64_t d = std::clamp<int64_t>(x * 10 / q / 6, -128, 127);
  return ActivationTable()[static_cast<size_t>(127 - d)];
}

ClassifierInput MakeClassifierInput(const Statistics& s) {
  ClassifierInput in{};
  for (size_t d = 0; d < 3; ++d) {
    for (size_t i = 0; i < 13; ++i) in[d * 13 + i] = s.distributions[d][i * 2];
  }
  in[39] = s.vividness;
  in[40] = 255;
  return in;
}

ClassifierOutput RunClassifier(const ClassifierInput& input) {
  std::array<int64_t, kClassifierHidden> hidden{};
  for (size_t h = 0; h < kClassifierHidden; ++h) {
    int64_t sum = 0;
    for (size_t i = 0; i < kClassifierInputs; ++i)
      sum += static_cast<int64_t>(Hidden()[h][i]) * input[i];
    hidden[h] = Activate(sum, 255);
  }
  hidden[kClassifierHidden - 1] = 65535;
  std::array<uint16_t, kClassifierOutputs> out{};
  for (size_t o = 0; o < kClassifierOutputs; ++o) {
    int64_t sum = 0;
    for (size_t h = 0; h < kClassifierHidden; ++h)
      sum += static_cast<int64_t>(Output()[o][h]) * hidden[h];
    out[o] = Activate(sum, 65535);
  }
  return {out[0], out[1]};
}

int DecideScene(const ClassifierOutput& out) {
  const bool o1 = out.o1 >= 32767;
  const bool o2 = out.o2 >= 32767;
  if (!o2 && !o1) return 2;
  if (!o2 && o1) return 4;
  if (o2 && !o1) return 5;
  return 2;
}

int ClassifyScene(const Statistics& s) {
  return DecideScene(RunClassifier(MakeClassifierInput(s)));
}

}  // namespace qen
