// ApplyMatchSteps: runs a resolved list of colour-matching steps over the
// pixels of an image representation.
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/color/LittleCMSColorTransformer.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/color/TransformerCache.h"
#include "engine/core/ErrorDetail.h"
#include "engine/image/ImageRep.h"

namespace CI {

namespace {

// The layout of the buffer between two steps: the colour space of the
// profile the earlier step converts to decides it, so that a soft proof can
// pass through a CMYK (or gray) printer profile. RGB profiles, and anything
// unrecognised, use RGBA.
int IntermediateType(const CImageData& profile) {
  constexpr uint32_t kSpaceOffset = 16;
  if (profile.Length() < kSpaceOffset + 4) return PixelType::kRGBA;
  const uint8_t* space = profile.Data() + kSpaceOffset;
  if (std::memcmp(space, "CMYK", 4) == 0) return PixelType::kCMYK;
  if (std::memcmp(space, "GRAY", 4) == 0) return PixelType::kGray;
  return PixelType::kRGBA;
}

// Pixel types of step index of count: RGBA images stay RGBA and ARGB images
// stay ARGB at both ends; in between, the buffer has the layout of the
// intermediate profile's colour space.
void StepPixelTypes(bool rgba, size_t index, size_t count, int previousOut,
                    const CImageData& destinationProfile, int& in, int& out) {
  const int outer = rgba ? PixelType::kRGBA : PixelType::kARGB;
  in = index == 0 ? outer : previousOut;
  out = index + 1 == count ? outer : IntermediateType(destinationProfile);
}

// Runs one step; false with the reason on failure.
bool RunStep(const MatchStep& step, const TImageInfo& info, bool rgba, size_t index, size_t count,
             int& type, const CImageData& source, CImageData& output, MatchProfileFiles& files,
             std::string& failure) {
  const CImageData& sourceProfile = files.Get(step.sourcePath);
  const CImageData& destinationProfile = files.Get(step.destinationPath);
  if (sourceProfile.Empty() || destinationProfile.Empty()) {
    const std::string& path = sourceProfile.Empty() ? step.sourcePath : step.destinationPath;
    const std::string why = UnreadableFileReason(path);
    failure = "the profile '" + path + "' cannot be read" + (why.empty() ? " (empty)" : ": " + why);
    return false;
  }
  failure = "no transform from " + step.sourcePath + " to " + step.destinationPath + " (intent " +
            std::to_string(step.intent) + ") for " + std::to_string(info.width) + "x" +
            std::to_string(info.height) + " pixels";
  int inType = 0;
  int outType = 0;
  StepPixelTypes(rgba, index, count, type, destinationProfile, inType, outType);

  const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
  const uint64_t inSize =
      pixels * static_cast<uint64_t>(BytesPerPixel(inType, info.bitsPerChannel));
  const uint64_t outSize =
      pixels * static_cast<uint64_t>(BytesPerPixel(outType, info.bitsPerChannel));
  if (inSize == 0 || outSize == 0 || inSize > source.Length() || outSize > UINT32_MAX) return false;
  if (!output.Resize(static_cast<uint32_t>(outSize))) return false;

  type = outType;
  const char* kind = step.blackPointCompensation ? "lcms" : "system";
  std::string key = TransformerCache::Key(kind, inType, outType, info.bitsPerChannel, step.intent,
                                          step.blackPointCompensation, sourceProfile.Data(),
                                          sourceProfile.Length(), destinationProfile.Data(),
                                          destinationProfile.Length());
  std::unique_ptr<ColorTransformer> transformer = TransformerCache::Instance().Take(key);
  if (!transformer) {
    if (step.blackPointCompensation) {
      transformer = std::make_unique<LittleCMSColorTransformer>();
    } else {
      transformer = std::make_unique<OSDependColorTransformer>();
    }
    if (!transformer->SetBitDepths(info.bitsPerChannel, info.bitsPerChannel) ||
        !transformer->SetPixelTypes(inType, outType) ||
        !transformer->SetProfiles(sourceProfile.Data(), sourceProfile.Length(),
                                  destinationProfile.Data(), destinationProfile.Length(),
                                  step.intent, step.blackPointCompensation))
      return false;
  }
  if (!transformer->Transform(source.Data(), inSize, info.width, info.height, output.Data()))
    return false;
  TransformerCache::Instance().Give(std::move(key), std::move(transformer));
  return true;
}

}  // namespace

const CImageData& MatchProfileFiles::Get(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) it = files_.emplace(path, CImageData::FromFile(path)).first;
  return it->second;
}

std::unique_ptr<ImageRep> ImageRep::ApplyMatchSteps(const MatchStepList& steps,
                                                    MatchProfileFiles* files) const {
  auto fail = [](const std::string& reason) {
    RaiseErrorDetail(ErrorCode::kColorMatching, "colour matching: " + reason);
    return std::unique_ptr<ImageRep>();
  };
  const TImageInfo* info = GetInfo();
  const CImageData* pixels = GetPixels();
  if (info == nullptr || pixels == nullptr || pixels->Empty()) return fail("no pixels to match");
  const uint64_t size64 = info->ImageBytes();
  if (size64 == 0 || size64 > pixels->Length()) {
    return fail("the pixels are fewer than " + std::to_string(info->width) + "x" +
                std::to_string(info->height) + " describe");
  }

  CImageData current;
  if (steps.empty()) {
    current = *pixels;
    if (current.Empty()) return fail("no memory for a copy of the pixels");
  } else {
    // Two buffers used in turn: each step reads one and writes the other;
    // the first reads the image's own pixels.
    CImageData next;
    int type = 0;
    // Read for this call unless the caller keeps them.
    MatchProfileFiles own;
    MatchProfileFiles& profiles = files != nullptr ? *files : own;
    for (size_t i = 0; i < steps.size(); ++i) {
      const CImageData& input = i == 0 ? *pixels : current;
      std::string failure;
      if (!RunStep(steps[i], *info, info->IsRGBA(), i, steps.size(), type, input, next, profiles,
                   failure)) {
        return fail(failure);
      }
      std::swap(current, next);
    }
  }

  auto result = std::make_unique<ImageRep>();
  result->SetInfo(std::make_unique<TImageInfo>(*info));
  result->SetPixels(std::make_unique<CImageData>(std::move(current)));
  return result;
}

}  // namespace CI
