/*
 * Exports the host editor's target document as a TIFF copy. Export reads the identifier and
 * dimensions, each through its own property request in GetTargetProperty, and checks them with
 * IsExportable. It then reserves a unique file name, has the host save a flattened copy there and
 * reselects the document. The marker file follows only a successful save; every failure ends in
 * one warning.
 */
#include "plugins/imageeditor/DocumentExporter.h"

#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/message/MessageSink.h"
#include "plugins/imageeditor/ExportFiles.h"
#include "plugins/imageeditor/PluginResources.h"

namespace imageeditor {
namespace {

using namespace hostapi;

// Side bounds in pixels; IsExportable accepts both ends.
constexpr int32_t kMinSide = 200;
constexpr int32_t kMaxSide = 32767;
// 2048 title characters plus the terminating zero.
constexpr uint32_t kTitleCapacity = 2048 + 1;

}  // namespace

bool IsExportable(const DocumentInfo& info) {
  const bool sizeOk = info.width >= kMinSide && info.width <= kMaxSide && info.height >= kMinSide &&
                      info.height <= kMaxSide;
  const bool depthOk = info.depth == 8 || info.depth == 16;
  // RGB with alpha has 4 channels and passes; grayscale with alpha has 2 and is refused, as is any
  // other mode.
  const bool modeOk = (info.mode == kModeRGB && info.channels <= 4) ||
                      (info.mode == kModeGrayscale && info.channels <= 1);
  return sizeOk && depthOk && modeOk;
}

DocumentExporter::DocumentExporter(const HostSuites& suites) : suites_(suites) {}

bool DocumentExporter::GetTargetProperty(HostCode key, DescriptorOwner& result) const {
  ReferenceOwner reference(suites_.Reference());
  const HostReferenceSuite& refs = suites_.Reference();
  if (refs.Make(reference.Out()) != kNoError || reference.Get() == nullptr) return false;
  // The reference names the property key of the target document; Control().Get fills result with
  // the host's answer.
  if (refs.PutProperty(reference.Get(), kClassProperty, key) != kNoError) return false;
  if (refs.PutEnumerated(reference.Get(), kClassDocument, kTypeOrdinal, kOrdinalTarget) != kNoError)
    return false;
  return suites_.Control().Get(result.Out(), reference.Get()) == kNoError &&
         result.Get() != nullptr;
}

bool DocumentExporter::ReadInteger(HostCode key, int32_t& value) const {
  DescriptorOwner result(suites_.Descriptor());
  return GetTargetProperty(key, result) &&
         suites_.Descriptor().GetInteger(result.Get(), key, &value) == kNoError;
}

bool DocumentExporter::ReadTitle(std::string& title) const {
  DescriptorOwner result(suites_.Descriptor());
  std::vector<char> buffer(kTitleCapacity, '\0');
  if (!GetTargetProperty(kKeyTitle, result) ||
      suites_.Descriptor().GetString(result.Get(), kKeyTitle, buffer.data(), kTitleCapacity) !=
          kNoError) {
    return false;
  }
  // Forces termination even when the host filled all 2049 bytes, so the copy into title stays
  // inside the buffer.
  buffer.back() = '\0';
  title = buffer.data();
  return true;
}

bool DocumentExporter::ReadMode(HostCode& mode) const {
  DescriptorOwner result(suites_.Descriptor());
  return GetTargetProperty(kKeyMode, result) &&
         suites_.Descriptor().GetClass(result.Get(), kKeyMode, &mode) == kNoError;
}

bool DocumentExporter::ReadResolution() const {
  // The resolution travels with the document into the copy; it is read to
  // confirm the document answers, and its value is used only in density units.
  DescriptorOwner result(suites_.Descriptor());
  HostCode unit = 0;
  double value = 0;
  return GetTargetProperty(kKeyResolution, result) &&
         suites_.Descriptor().GetUnitFloat(result.Get(), kKeyResolution, &unit, &value) == kNoError;
}

bool DocumentExporter::SaveCopy(const std::string& path) const {
  const HostDescriptorSuite& d = suites_.Descriptor();
  DescriptorOwner format(d);
  DescriptorOwner save(d);
  DescriptorOwner result(d);
  // TIFF options: LZW compression, interleaved channels and IBM PC byte order.
  if (d.Make(format.Out()) != kNoError || format.Get() == nullptr) return false;
  if (d.PutBoolean(format.Get(), kKeyLZWCompression, 1) != kNoError ||
      d.PutBoolean(format.Get(), kKeyChannelsInterleaved, 1) != kNoError ||
      d.PutEnumerated(format.Get(), kKeyByteOrder, kTypePlatform, kPlatformIBMPC) != kNoError) {
    return false;
  }
  if (d.Make(save.Out()) != kNoError || save.Get() == nullptr) return false;
  // Asks for a flattened copy in TIFF at path, with a lower-case extension.
  if (d.PutObject(save.Get(), kKeyAs, kClassTIFF, format.Get()) != kNoError ||
      d.PutPath(save.Get(), kKeyIn, path.c_str()) != kNoError ||
      d.PutBoolean(save.Get(), kKeyCopy, 1) != kNoError ||
      d.PutBoolean(save.Get(), kKeyLowerCase, 1) != kNoError ||
      d.PutBoolean(save.Get(), kKeyFlatten, 1) != kNoError) {
    return false;
  }
  // Only the host's answer code decides success; result is not examined.
  return suites_.Control().Play(result.Out(), kEventSave, save.Get(), kPlayDontDisplay) == kNoError;
}

void DocumentExporter::SelectDocument(int32_t identifier) const {
  const HostDescriptorSuite& d = suites_.Descriptor();
  DescriptorOwner select(d);
  DescriptorOwner result(d);
  ReferenceOwner reference(suites_.Reference());
  // Each failed step ends the call silently.
  if (d.Make(select.Out()) != kNoError || select.Get() == nullptr) return;
  if (suites_.Reference().Make(reference.Out()) != kNoError || reference.Get() == nullptr) return;
  if (suites_.Reference().PutIdentifier(reference.Get(), kClassDocument, identifier) != kNoError)
    return;
  if (d.PutReference(select.Get(), kKeyTarget, reference.Get()) != kNoError) return;
  suites_.Control().Play(result.Out(), kEventSelect, select.Get(), kPlayDontDisplay);
}

std::string DocumentExporter::Export(const std::string& folder) {
  std::string exported;
  int32_t identifier = 0;
  // Without the identifier nothing else is read and the document is not reselected.
  const bool haveIdentifier = ReadInteger(kKeyDocumentId, identifier);

  DocumentInfo info;
  std::string title;
  // Reads stop at the first failure; an unreadable resolution refuses the document though its
  // value is unused.
  const bool readOk = haveIdentifier && ReadInteger(kKeyWidth, info.width) &&
                      ReadInteger(kKeyHeight, info.height) && ReadInteger(kKeyDepth, info.depth) &&
                      ReadInteger(kKeyChannelCount, info.channels) && ReadResolution() &&
                      ReadMode(info.mode);
  if (readOk && IsExportable(info)) {
    // An unreadable or empty title becomes kDefaultTitle before SafeFileStem replaces unsafe
    // characters and caps its length.
    if (!ReadTitle(title) || title.empty()) title = kDefaultTitle;
    if (!folder.empty() && platform::MakeDirectories(folder)) {
      // ReserveExportFile creates the file empty: "photo.tif", else "photo.1.tif", "photo.2.tif"
      // and so on; empty means no name could be created.
      const std::string path = ReserveExportFile(folder, SafeFileStem(title));
      if (!path.empty()) {
        if (SaveCopy(path)) {
          exported = path;
        } else {
          platform::RemoveFilePath(path);  // the name was only reserved
        }
      }
    }
  }

  // Reselected whether or not the export succeeded.
  if (haveIdentifier) SelectDocument(identifier);

  if (exported.empty()) {
    platform::ShowMessage(platform::MessageSeverity::kWarning,
                          MessageText(kMessageTypeNotSupported, UserLanguage()));
  } else {
    // Written only after a saved file; a failure to write it is not reported.
    platform::CreateOrTruncate(folder + "/" + kMarkerFileName);
  }
  return exported;
}

}  // namespace imageeditor
