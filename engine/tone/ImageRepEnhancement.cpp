#include "engine/tone/ImageRepEnhancement.h"

#include <string>

#include "engine/color/ColorTransformer.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonParameter.h"
#include "engine/enhance/QENResourceDescription.h"
#include "engine/enhance/QENTransformer.h"
#include "engine/image/ImageRep.h"

namespace {

std::unique_ptr<CI::ImageRep> Fail(const std::string& reason) {
  RaiseErrorDetail(ErrorCode::kColorMatching, "enhancement: " + reason);
  return nullptr;
}

bool IsEnhancedColorType(int pageColorType) { return pageColorType == 4 || pageColorType == 5; }

// The description file is written whole by the catalogue and always holds
// "Version"; one without it (missing, cut short, not a description) is
// refused rather than run with a made-up version.
bool DescriptionComplete(const std::string& path) {
  JsonParameter description;
  return !path.empty() && description.LoadFile(path) == 0 && description.IsObjectRoot() &&
         description.IsString(kQenDescriptionVersion);
}

}  // namespace

std::unique_ptr<CI::ImageRep> ApplyEnhancedMatchSteps(CI::ImageRep& image, MatchStepList steps,
                                                      const std::string& imagePath,
                                                      int pageColorType,
                                                      const std::string& resourceDescriptionPath) {
  CI::TImageInfo* info = image.GetInfo();
  CI::CImageData* pixels = image.GetPixels();
  if (info == nullptr || pixels == nullptr || pixels->Empty()) return Fail("no pixels");
  if (steps.empty()) return Fail("no colour matching steps");
  const uint64_t bytes = info->ImageBytes();
  if (bytes == 0 || bytes > pixels->Length()) {
    return Fail("the pixels are fewer than " + std::to_string(info->width) + "x" +
                std::to_string(info->height) + " describe");
  }

  QENTransformer transformer;
  if (!DescriptionComplete(resourceDescriptionPath) ||
      !ApplyResourceDescription(resourceDescriptionPath, transformer)) {
    return Fail("the printer's enhancement description '" + resourceDescriptionPath +
                "' is missing, incomplete or unreadable");
  }
  const int pixelType = info->IsRGBA() ? PixelType::kRGBA : PixelType::kARGB;
  transformer.SetSourcePath(imagePath);
  transformer.SetMode(pageColorType);
  if (!transformer.SetPixelTypes(pixelType, pixelType) ||
      !transformer.SetBitDepths(info->bitsPerChannel, info->bitsPerChannel) ||
      !transformer.SetSize(info->width, info->height)) {
    return Fail("the engine takes no " + std::to_string(info->width) + "x" +
                std::to_string(info->height) + " image of " + std::to_string(info->bitsPerChannel) +
                " bits per channel");
  }

  const std::string enhancementSource = steps.back().enhancementSourcePath;
  bool enhanced = false;
  // Only the two enhanced colour types configure the engine (it has no
  // preset for any other); the others go straight to the fall-back below.
  if (IsEnhancedColorType(pageColorType)) {
    if (!transformer.Configure(enhancementSource)) {
      return Fail("the engine cannot be set up for the profile '" + enhancementSource + "'");
    }
    const CI::CImageData source(*pixels);  // the engine reads one buffer and writes another
    if (source.Empty()) return Fail("no memory for a copy of the pixels");
    enhanced = transformer.Apply(source.Data(), static_cast<std::size_t>(bytes), pixels->Data());
  }
  if (!enhanced) {
    // The pixels are still in the image's own colours: match from its
    // profile, not from the working space.
    for (MatchStep& step : steps) step.sourcePath = enhancementSource;
  }
  // ApplyMatchSteps raises its code with its reason.
  return image.ApplyMatchSteps(steps);
}
