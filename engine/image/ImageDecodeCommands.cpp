#include "engine/image/ImageDecodeCommands.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/color/ICMProfile.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/color/TransformerCache.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/UtilPosix.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageEnhancement.h"
#include "engine/image/ImageRep.h"
#include "engine/image/LibraryLogSetup.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/PixelOpsScratch.h"

namespace {

int32_t FailDecode() {
  RaiseErrorDetail(ErrorCode::kImageDecode);
  return -1;
}

// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool WriteBytes(const std::string& path, const uint8_t* data, uint32_t length) {
  CI::CVTanuFileOut out;
  if (!out.Open(path)) return false;
  const bool written = out.Write(data, length);
  return out.Close() && written;
}

// The gray raw file: the pixels converted from the written profile to sRGB
// (a plain copy when no profile was written), then to gray. The working copy
// lives in a reused scratch buffer.
bool WriteGrayFile(const CI::ImageRep& image, const std::string& writtenProfilePath,
                   const std::string& grayPath) {
  const CI::TImageInfo& info = *image.GetInfo();
  const CI::CImageData& pixels = *image.GetPixels();
  const uint64_t size = info.ImageBytes();
  if (size == 0 || size > pixels.Length()) return false;

  CI::ScratchBuffer working = CI::ScratchBuffer::Lease(pixels.Length());
  if (working.Empty()) return false;
  if (!writtenProfilePath.empty()) {
    const CI::CImageData source = CI::CImageData::FromFile(writtenProfilePath);
    std::string srgbPath;
    if (source.Empty() || !ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, srgbPath)) {
      return false;
    }
    const CI::CImageData srgb = CI::CImageData::FromFile(srgbPath);
    if (srgb.Empty()) return false;
    // The same camera or phone profile comes back decode after decode: its
    // transform is built once and kept.
    std::string key =
        TransformerCache::Key("system", PixelType::kARGB, PixelType::kARGB, 8, 0, false,
                              source.Data(), source.Length(), srgb.Data(), srgb.Length());
    std::unique_ptr<ColorTransformer> transformer = TransformerCache::Instance().Take(key);
    if (!transformer) {
      transformer = std::make_unique<OSDependColorTransformer>();
      if (!transformer->SetPixelTypes(PixelType::kARGB, PixelType::kARGB) ||
          !transformer->SetProfiles(source.Data(), source.Length(), srgb.Data(), srgb.Length(), 0,
                                    false)) {
        return false;
      }
    }
    if (!transformer->Transform(pixels.Data(), size, info.width, info.height, working.Data()))
      return false;
    TransformerCache::Instance().Give(std::move(key), std::move(transformer));
  } else {
    std::memcpy(working.Data(), pixels.Data(), pixels.Length());
  }
  CI::ImageEnhancement(false).GrayScale(working.Data(), info.width, info.height);
  return WriteBytes(grayPath, working.Data(), pixels.Length());
}

// The files one decode writes. Unless the decode completes, every one of
// them is removed again, so a failed decode leaves no outputs behind.
class DecodeOutputs {
 public:
  DecodeOutputs() = default;
  DecodeOutputs(const DecodeOutputs&) = delete;
  DecodeOutputs& operator=(const DecodeOutputs&) = delete;
  ~DecodeOutputs() {
    if (kept_) return;
    for (const std::string& path : paths_) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
  // Records a path before it is written.
  void Add(const std::string& path) {
    if (!path.empty()) paths_.push_back(path);
  }
  void Keep() { kept_ = true; }

 private:
  std::vector<std::string> paths_;
  bool kept_ = false;
};

}  // namespace

int32_t DecodeImageCallback(IPublicFunction& /*command*/, JsonParameter& doc) {
  const std::string sourcePath = doc.GetString(JKEY_ORIGINAL_IMAGE_PATH);
  if (sourcePath.empty()) return FailDecode();
  const int32_t maxSize = doc.GetInt(JKEY_RAW_MAX_SIZE);
  const std::string colorPath = doc.GetString(JKEY_COLOR_RAW_IMAGE_PATH);
  const std::string exifPath = doc.GetString(JKEY_EXIF_JSON_PATH);
  const std::string grayPath = doc.GetString(JKEY_GRAY_RAW_IMAGE_PATH);
  const std::string previewBase = doc.GetString(JKEY_DST_RAW_IMAGE_PATH);
  const std::string profilePath = exifPath + ".icc";

  // Both "_thumb" paths are needed at the end; without a "." in either the
  // command cannot succeed, so it fails before writing anything (an empty
  // EXIF path would otherwise put ".icc" into the working folder).
  CVPI::PosixUtil util;
  std::string previewExifPath;
  std::string previewRawPath;
  if (!util.ThumbnailPath(exifPath, previewExifPath) ||
      !util.ThumbnailPath(previewBase, previewRawPath)) {
    return FailDecode();
  }
  // Never overwrite the photograph with one of the outputs.
  for (const std::string* out : std::initializer_list<const std::string*>
       {&colorPath, &exifPath, &grayPath, &profilePath, &previewExifPath, &previewRawPath}) {
    if (SameFile(*out, sourcePath)) return FailDecode();
  }

  CI::ImageRep image;
  if (!image.LoadImage(sourcePath, maxSize)) return FailDecode();
  CI::TImageInfo* info = image.GetInfo();
  CI::CImageData* pixels = image.GetPixels();
  CI::CImageData* profile = image.GetProfile();
  if (info == nullptr || pixels == nullptr) return FailDecode();

  DecodeOutputs outputs;
  outputs.Add(colorPath);
  if (!pixels->WriteToFile(colorPath)) return FailDecode();

  std::string writtenProfilePath;
  const bool hasProfile = profile != nullptr && !profile->Empty();
  if (info->exif && hasProfile) {
    JsonParameter& exif = *info->exif;
    outputs.Add(profilePath);
    if (profile->WriteToFile(profilePath)) {
      exif.AddString(JKEY_EXIF_PROFILE_PATH, profilePath);
      writtenProfilePath = profilePath;
      std::string description;
      if (exif.GetString(JKEY_EXIF_PROFILE_NAME).empty() &&
          ICMProfile().GetProfileDescriptionFromMemory(profile->Data(), profile->Length(),
                                                       description)) {
        exif.AddString(JKEY_EXIF_PROFILE_NAME, description);
      }
    }
    outputs.Add(exifPath);
    (void)exif.SaveFile(exifPath);
  }

  outputs.Add(grayPath);
  if (!WriteGrayFile(image, writtenProfilePath, grayPath)) return FailDecode();

  doc.AddNumber(JKEY_RAW_IMAGE_WIDTH, info->width);
  doc.AddNumber(JKEY_RAW_IMAGE_HEIGHT, info->height);

  CI::TImageInfo* previewInfo = image.GetPreviewInfo();
  CI::CImageData* previewPixels = image.GetPreviewPixels();
  if (previewInfo == nullptr || !previewInfo->exif) return FailDecode();
  JsonParameter& previewExif = *previewInfo->exif;
  previewExif.AddString(JKEY_EXIF_PROFILE_PATH, writtenProfilePath);
  if (hasProfile) {
    previewExif.AddNumber(JKEY_RAW_IMAGE_WIDTH, previewInfo->width);
    previewExif.AddNumber(JKEY_RAW_IMAGE_HEIGHT, previewInfo->height);
    outputs.Add(previewExifPath);
    (void)previewExif.SaveFile(previewExifPath);
  }
  outputs.Add(previewRawPath);
  if (previewPixels == nullptr || !previewPixels->WriteToFile(previewRawPath)) {
    return FailDecode();
  }
  outputs.Keep();
  return 0;
}

int32_t CreateBlurImageCallback(IPublicFunction& /*command*/, JsonParameter& doc) {
  const std::string sourcePath = doc.GetString(JKEY_DST_RAW_IMAGE_PATH);
  const CI::TImageInfo info(doc.GetInt(JKEY_RAW_IMAGE_WIDTH), doc.GetInt(JKEY_RAW_IMAGE_HEIGHT), 8,
                            4, CI::TImageInfo::kLayoutARGB);
  CI::ImageRep image;
  if (!image.LoadRaw(sourcePath, info)) return FailDecode();
  const int32_t radius = doc.GetInt(JKEY_GWRAP_SHADING);
  std::unique_ptr<CI::ImageRep> blurred = CI::MakeBlurredCopy(image, radius);
  if (!blurred || blurred->GetPixels() == nullptr ||
      !blurred->GetPixels()->WriteToFile(doc.GetString(JKEY_BLUR_IMAGE_PATH))) {
    return FailDecode();
  }
  return 0;
}

int32_t ImageTypesCallback(IPublicFunction& /*command*/, JsonParameter& doc) {
  const std::string path = doc.GetString(JKEY_IMAGE_TYPES_FILE_PATH);
  if (path.empty()) return -1;
  std::vector<std::string> extensions;
  if (!ListSupportedExtensions(extensions)) return -1;
  JsonParameter list;
  list.AddStringList(JKEY_IMAGE_EXTENTION_LIST, extensions);
  return list.SaveFile(path) ? 0 : -1;
}

void RegisterImageDecodeCommands() {
  InstallLibraryLogs();
  RegisterCommandCallback("DecodeImage", &DecodeImageCallback);
  RegisterCommandCallback("CreateBlurImage", &CreateBlurImageCallback);
  RegisterCommandCallback("ImageTypes", &ImageTypesCallback);
}
