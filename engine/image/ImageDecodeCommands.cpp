#include "engine/image/ImageDecodeCommands.h"

#include <exception>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "engine/color/ICMProfile.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/UtilPosix.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/GrayCopy.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageRep.h"
#include "engine/image/LibraryLogSetup.h"
#include "platform/codec/TiffFile.h"

namespace {

// Raises 0x2000000 (unless a code is already set) and says what failed.
int32_t FailDecode(const std::string& reason) {
  RaiseErrorDetail(ErrorCode::kImageDecode, reason);
  return -1;
}

// "cannot write <path>: <why>", for an output that could not be written.
std::string WriteFailure(const char* what, const std::string& path) {
  std::string reason = std::string("cannot write the ") + what + " " + path;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const std::string why = CI::UnreadableFileReason(folder.empty() ? "." : folder);
  if (!why.empty()) reason += ": its folder: " + why;
  return reason;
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
// (a plain copy when no profile was written), then to gray. The copy built
// while decoding converted from the photograph's profile, the bytes that
// were written; it is made again here only when it is not complete or no
// profile was written.
bool WriteGrayFile(const CI::ImageRep& image, CI::GrayCopy& gray,
                   const std::string& writtenProfilePath, const std::string& grayPath,
                   std::string& failure) {
  const CI::TImageInfo& info = *image.GetInfo();
  const CI::CImageData& pixels = *image.GetPixels();
  const uint64_t size = info.ImageBytes();
  failure = "the gray copy cannot be made";
  if (size == 0 || size > pixels.Length()) return false;
  gray.Finish();
  if (writtenProfilePath.empty() || !gray.Complete() || gray.Bytes() != size) {
    CI::CImageData source;
    if (!writtenProfilePath.empty()) {
      source = CI::CImageData::FromFile(writtenProfilePath);
      if (source.Empty()) {
        failure =
            "the gray copy needs the profile " + writtenProfilePath + ", which cannot be read";
        return false;
      }
    }
    if (!gray.Prepare(source.Data(), source.Length(), info.width, info.height, failure)) {
      return false;
    }
    if (!gray.Convert(pixels.Data(), 0, info.height)) {
      failure = "the colour transform to sRGB for the gray copy failed";
      return false;
    }
  }
  if (!WriteBytes(grayPath, gray.Pixels(), static_cast<uint32_t>(size))) {
    failure = WriteFailure("gray raw file", grayPath);
    return false;
  }
  return true;
}

// The profile file and the EXIF document that names it (and, when it has
// none, the profile's description); the profile path when it was written,
// else empty. A failed save of the EXIF document is ignored.
std::string WriteProfileAndExif(const CI::CImageData& profile, const std::string& profilePath,
                                JsonParameter& exif, const std::string& exifPath) {
  std::string written;
  if (profile.WriteToFile(profilePath)) {
    exif.AddString(JKEY_EXIF_PROFILE_PATH, profilePath);
    written = profilePath;
    std::string description;
    if (exif.GetString(JKEY_EXIF_PROFILE_NAME).empty() &&
        ICMProfile().GetProfileDescriptionFromMemory(profile.Data(), profile.Length(),
                                                     description)) {
      exif.AddString(JKEY_EXIF_PROFILE_NAME, description);
    }
  }
  (void)exif.SaveFile(exifPath);
  return written;
}

// Writes the colour raw file on a thread of its own while the command goes
// on with the other outputs, when no other output is the same file (or
// when no thread can be had, at once on the calling thread). Written()
// waits for it.
class ColorFileWriter {
 public:
  ColorFileWriter(const CI::CImageData& pixels, const std::string& path,
                  std::initializer_list<const std::string*> others) {
    if (IsFileOfItsOwn(path, others)) {
      try {
        pending_ =
            std::async(std::launch::async, [&pixels, &path] { return pixels.WriteToFile(path); });
        started_ = true;
        return;
      } catch (const std::system_error&) {
        // written here and now instead
      }
    }
    written_ = pixels.WriteToFile(path);
  }
  ColorFileWriter(const ColorFileWriter&) = delete;
  ColorFileWriter& operator=(const ColorFileWriter&) = delete;
  ~ColorFileWriter() { (void)Written(); }

  // Whether the write runs on its own thread.
  bool Started() const { return started_; }
  bool Written() {
    if (pending_.valid()) {
      try {
        written_ = pending_.get();
      } catch (const std::exception&) {
        written_ = false;  // out of memory on the writing thread
      }
    }
    return written_;
  }

 private:
  // No other path names the same file, by name or (for files that exist
  // already) as a link.
  static bool IsFileOfItsOwn(const std::string& path,
                             std::initializer_list<const std::string*> others) {
    std::error_code ec;
    const std::filesystem::path own = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    for (const std::string* other : others) {
      const std::filesystem::path theirs = std::filesystem::weakly_canonical(*other, ec);
      if (ec || theirs == own || SameFile(path, *other)) return false;
    }
    return true;
  }

  std::future<bool> pending_;
  bool started_ = false;
  bool written_ = false;
};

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
  if (sourcePath.empty()) return FailDecode("JKEY_ORIGINAL_IMAGE_PATH is missing or empty");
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
  if (!util.ThumbnailPath(exifPath, previewExifPath)) {
    return FailDecode("JKEY_EXIF_JSON_PATH '" + exifPath + "' has no '.' to add _thumb before");
  }
  if (!util.ThumbnailPath(previewBase, previewRawPath)) {
    return FailDecode("JKEY_DST_RAW_IMAGE_PATH '" + previewBase +
                      "' has no '.' to add _thumb before");
  }
  // Never overwrite the photograph with one of the outputs.
  for (const std::string* out : std::initializer_list<const std::string*>{
           &colorPath, &exifPath, &grayPath, &profilePath, &previewExifPath, &previewRawPath}) {
    if (SameFile(*out, sourcePath)) {
      return FailDecode("the output " + *out + " is the photograph itself");
    }
  }

  CI::ImageRep image;
  // The gray copy is made while the photograph is decoded.
  CI::GrayCopy gray;
  // LoadImage raises its own code with its reason.
  if (!image.LoadImage(sourcePath, maxSize, &gray)) return -1;
  CI::TImageInfo* info = image.GetInfo();
  CI::CImageData* pixels = image.GetPixels();
  CI::CImageData* profile = image.GetProfile();
  if (info == nullptr || pixels == nullptr) return FailDecode(sourcePath + ": no pixels decoded");

  DecodeOutputs outputs;
  outputs.Add(colorPath);
  // The colour raw file is written beside the other outputs when it is a
  // file of its own, which is the usual case; a failure is reported first,
  // as when it was written first.
  ColorFileWriter colorFile(
      *pixels, colorPath, {&exifPath, &grayPath, &profilePath, &previewExifPath, &previewRawPath});
  // Fails the command, with the colour file's failure when it has one.
  const auto fail = [&colorFile, &colorPath](const std::string& reason) {
    return FailDecode(colorFile.Written() ? reason : WriteFailure("colour raw file", colorPath));
  };
  if (!colorFile.Started() && !colorFile.Written()) return fail("");

  const bool hasProfile = profile != nullptr && !profile->Empty();
  std::string writtenProfilePath;
  if (info->exif && hasProfile) {
    outputs.Add(profilePath);
    outputs.Add(exifPath);
    writtenProfilePath = WriteProfileAndExif(*profile, profilePath, *info->exif, exifPath);
  }

  outputs.Add(grayPath);
  std::string grayFailure;
  if (!WriteGrayFile(image, gray, writtenProfilePath, grayPath, grayFailure)) {
    return fail(grayFailure);
  }
  // Nothing is reported before the colour file is known to be written.
  if (!colorFile.Written()) return fail("");

  doc.AddNumber(JKEY_RAW_IMAGE_WIDTH, info->width);
  doc.AddNumber(JKEY_RAW_IMAGE_HEIGHT, info->height);

  CI::TImageInfo* previewInfo = image.GetPreviewInfo();
  CI::CImageData* previewPixels = image.GetPreviewPixels();
  if (previewInfo == nullptr || !previewInfo->exif) {
    return FailDecode(sourcePath + ": the preview has no description");
  }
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
    return FailDecode(WriteFailure("preview raw file", previewRawPath));
  }
  outputs.Keep();
  return 0;
}

int32_t CreateBlurImageCallback(IPublicFunction& /*command*/, JsonParameter& doc) {
  const std::string sourcePath = doc.GetString(JKEY_DST_RAW_IMAGE_PATH);
  const CI::TImageInfo info(doc.GetInt(JKEY_RAW_IMAGE_WIDTH), doc.GetInt(JKEY_RAW_IMAGE_HEIGHT), 8,
                            4, CI::TImageInfo::kLayoutARGB);
  CI::ImageRep image;
  if (!image.LoadRaw(sourcePath, info)) {
    const std::string why = CI::UnreadableFileReason(sourcePath);
    return FailDecode("JKEY_DST_RAW_IMAGE_PATH " + sourcePath + ": " +
                      (why.empty() ? "empty raw file" : why));
  }
  const int32_t radius = doc.GetInt(JKEY_GWRAP_SHADING);
  std::unique_ptr<CI::ImageRep> blurred = CI::MakeBlurredCopy(image, radius);
  if (!blurred || blurred->GetPixels() == nullptr) {
    return FailDecode("no blurred copy of " + sourcePath + " with radius " +
                      std::to_string(radius) + " as " + std::to_string(info.width) + "x" +
                      std::to_string(info.height) +
                      " (the raw file is shorter than that, or the radius too large)");
  }
  const std::string blurPath = doc.GetString(JKEY_BLUR_IMAGE_PATH);
  if (!blurred->GetPixels()->WriteToFile(blurPath)) {
    return FailDecode(WriteFailure("blurred raw file", blurPath));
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
  CVPI::SetTiffOpener(&platform::OpenTiffFile);
  RegisterCommandCallback("DecodeImage", &DecodeImageCallback);
  RegisterCommandCallback("CreateBlurImage", &CreateBlurImageCallback);
  RegisterCommandCallback("ImageTypes", &ImageTypesCallback);
}
