// The image editor's automation plug-in interface, as far as this plug-in
// uses it: the entry point, the basic suite and the three action suites
// (descriptors, references, control). Declared here from what the plug-in
// needs; plain C types so that host and plug-in agree across the boundary.
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t HostError;  // 0 = no error
typedef uint32_t HostCode;  // a four-character code

typedef struct HostDescriptorObject* HostDescriptor;
typedef struct HostReferenceObject* HostReference;

// The basic suite: string comparison and access to the other suites.
struct HostBasicSuite {
  // Nonzero when both strings are equal.
  int32_t (*IsEqual)(const char* a, const char* b);
  HostError (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  HostError (*ReleaseSuite)(const char* name, int32_t version);
};

// What the host passes as the entry point's message.
struct HostPluginMessage {
  void* pluginRef;  // the host's reference to this plug-in
  HostBasicSuite* basic;
};

// Descriptors: key -> typed value maps. Strings and paths are UTF-8.
struct HostDescriptorSuite {
  HostError (*Make)(HostDescriptor* descriptor);
  HostError (*Free)(HostDescriptor descriptor);
  HostError (*HasKey)(HostDescriptor descriptor, HostCode key, int32_t* has);
  HostError (*GetInteger)(HostDescriptor descriptor, HostCode key, int32_t* value);
  HostError (*GetUnitFloat)(HostDescriptor descriptor, HostCode key, HostCode* unit, double* value);
  // Copies at most maxLength - 1 bytes and a terminating NUL.
  HostError (*GetString)(HostDescriptor descriptor, HostCode key, char* buffer, uint32_t maxLength);
  HostError (*GetClass)(HostDescriptor descriptor, HostCode key, HostCode* classId);
  HostError (*PutBoolean)(HostDescriptor descriptor, HostCode key, int32_t value);
  HostError (*PutEnumerated)(HostDescriptor descriptor, HostCode key, HostCode type,
                             HostCode value);
  HostError (*PutObject)(HostDescriptor descriptor, HostCode key, HostCode classId,
                         HostDescriptor value);
  HostError (*PutPath)(HostDescriptor descriptor, HostCode key, const char* path);
  HostError (*PutReference)(HostDescriptor descriptor, HostCode key, HostReference reference);
};

// References: chains of (class, form) forms naming an object or property.
struct HostReferenceSuite {
  HostError (*Make)(HostReference* reference);
  HostError (*Free)(HostReference reference);
  HostError (*PutEnumerated)(HostReference reference, HostCode classId, HostCode type,
                             HostCode value);
  HostError (*PutIdentifier)(HostReference reference, HostCode classId, int32_t identifier);
  HostError (*PutProperty)(HostReference reference, HostCode classId, HostCode key);
};

// Control: reading properties and playing events. Result descriptors are
// owned by the caller, who frees them with the descriptor suite.
struct HostControlSuite {
  HostError (*Get)(HostDescriptor* result, HostReference reference);
  HostError (*Play)(HostDescriptor* result, HostCode event, HostDescriptor descriptor,
                    int32_t options);
};

// The plug-in's exported entry point.
typedef HostError (*HostPluginEntry)(const char* caller, const char* selector, void* message);

}  // extern "C"

namespace hostapi {

constexpr HostCode FourCC(const char (&code)[5]) {
  return (static_cast<HostCode>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<HostCode>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<HostCode>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<HostCode>(static_cast<unsigned char>(code[3]));
}

// Suite names and versions.
inline constexpr char kDescriptorSuiteName[] = "Host Action Descriptor Suite";
inline constexpr char kReferenceSuiteName[] = "Host Action Reference Suite";
inline constexpr char kControlSuiteName[] = "Host Action Control Suite";
inline constexpr int32_t kSuiteVersion = 1;

// Entry-point callers and selectors.
inline constexpr char kCallerInterface[] = "SP Interface";
inline constexpr char kSelectorAbout[] = "About";
inline constexpr char kCallerImageEditor[] = "Image Editor";
inline constexpr char kSelectorDoIt[] = "Do It";

// Results.
inline constexpr HostError kNoError = 0;
inline constexpr HostError kUserCanceled = -128;
inline constexpr HostError kParameterError = static_cast<HostError>(FourCC("Parm"));  // 1348563565

// Classes, keys, types and values.
inline constexpr HostCode kClassDocument = FourCC("Dcmn");
inline constexpr HostCode kClassProperty = FourCC("Prpr");
inline constexpr HostCode kTypeOrdinal = FourCC("Ordn");
inline constexpr HostCode kOrdinalTarget = FourCC("Trgt");
inline constexpr HostCode kKeyDocumentId = FourCC("DocI");
inline constexpr HostCode kKeyWidth = FourCC("Wdth");
inline constexpr HostCode kKeyHeight = FourCC("Hght");
inline constexpr HostCode kKeyDepth = FourCC("Dpth");
inline constexpr HostCode kKeyChannelCount = FourCC("NmbO");
inline constexpr HostCode kKeyResolution = FourCC("Rslt");
inline constexpr HostCode kKeyTitle = FourCC("Ttl ");
inline constexpr HostCode kKeyMode = FourCC("Md  ");
inline constexpr HostCode kUnitDensity = FourCC("#Rsl");  // pixels per inch
inline constexpr HostCode kModeRGB = FourCC("RGBM");
inline constexpr HostCode kModeGrayscale = FourCC("Grys");
inline constexpr HostCode kModeCMYK = FourCC("CMYM");

inline constexpr HostCode kEventSave = FourCC("save");
inline constexpr HostCode kEventSelect = FourCC("slct");
inline constexpr HostCode kKeyTarget = FourCC("null");
inline constexpr HostCode kKeyAs = FourCC("As  ");
inline constexpr HostCode kClassTIFF = FourCC("TIFF");
inline constexpr HostCode kKeyLZWCompression = FourCC("LZWC");
inline constexpr HostCode kKeyChannelsInterleaved = FourCC("ChnI");
inline constexpr HostCode kKeyByteOrder = FourCC("BytO");
inline constexpr HostCode kTypePlatform = FourCC("Pltf");
inline constexpr HostCode kPlatformIBMPC = FourCC("IBMP");
inline constexpr HostCode kKeyIn = FourCC("In  ");
inline constexpr HostCode kKeyCopy = FourCC("Cpy ");
inline constexpr HostCode kKeyLowerCase = FourCC("LwCs");
inline constexpr HostCode kKeyFlatten = FourCC("Fltt");

// Play options.
inline constexpr int32_t kPlayDontDisplay = 3;

}  // namespace hostapi
