// ApplyMatchSteps: runs a resolved list of colour-matching steps over the
// pixels of an image representation.
#include <memory>

#include "engine/color/LittleCMSColorTransformer.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/core/ErrorDetail.h"
#include "engine/image/ImageRep.h"

namespace CI {

namespace {

// Pixel types of step index of count: RGBA images stay RGBA; ARGB images
// convert ARGB -> ARGB in a single step, otherwise through RGBA in between.
void StepPixelTypes(bool rgba, size_t index, size_t count, int& in, int& out) {
  if (rgba) {
    in = out = PixelType::kRGBA;
    return;
  }
  if (count == 1) {
    in = out = PixelType::kARGB;
    return;
  }
  in = index == 0 ? PixelType::kARGB : PixelType::kRGBA;
  out = index + 1 == count ? PixelType::kARGB : PixelType::kRGBA;
}

bool RunStep(const MatchStep& step, const TImageInfo& info, int inType, int outType,
             const CImageData& source, uint32_t size, CImageData& output) {
  if (!output.Resize(size)) return false;
  const CImageData sourceProfile = CImageData::FromFile(step.sourcePath);
  const CImageData destinationProfile = CImageData::FromFile(step.destinationPath);
  if (sourceProfile.Empty() || destinationProfile.Empty()) return false;

  std::unique_ptr<ColorTransformer> transformer;
  if (step.blackPointCompensation) {
    transformer = std::make_unique<LittleCMSColorTransformer>();
  } else {
    transformer = std::make_unique<OSDependColorTransformer>();
  }
  return transformer->SetBitDepths(info.bitsPerChannel, info.bitsPerChannel) &&
         transformer->SetPixelTypes(inType, outType) &&
         transformer->SetProfiles(sourceProfile.Data(), sourceProfile.Length(),
                                  destinationProfile.Data(), destinationProfile.Length(),
                                  step.intent, step.blackPointCompensation) &&
         transformer->Transform(source.Data(), size, info.width, info.height, output.Data());
}

}  // namespace

std::unique_ptr<ImageRep> ImageRep::ApplyMatchSteps(const MatchStepList& steps) const {
  auto fail = [] {
    RaiseErrorDetail(ErrorCode::kColorMatching);
    return std::unique_ptr<ImageRep>();
  };
  const TImageInfo* info = GetInfo();
  const CImageData* pixels = GetPixels();
  if (info == nullptr || pixels == nullptr || pixels->Empty()) return fail();
  const uint64_t size64 = info->ImageBytes();
  if (size64 == 0 || size64 > pixels->Length()) return fail();
  const auto size = static_cast<uint32_t>(size64);

  // Two buffers used in turn: each step reads one and writes the other.
  CImageData current(*pixels);
  if (current.Empty()) return fail();
  CImageData next;
  for (size_t i = 0; i < steps.size(); ++i) {
    int inType = 0;
    int outType = 0;
    StepPixelTypes(info->IsRGBA(), i, steps.size(), inType, outType);
    if (!RunStep(steps[i], *info, inType, outType, current, size, next)) return fail();
    std::swap(current, next);
  }

  auto result = std::make_unique<ImageRep>();
  result->SetInfo(std::make_unique<TImageInfo>(*info));
  result->SetPixels(std::make_unique<CImageData>(std::move(current)));
  return result;
}

}  // namespace CI
