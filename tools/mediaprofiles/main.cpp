// Generates a printer profile for every media of the given model
// descriptions: output class, RGB data space, Lab connection space, with
// LUT-based forward and inverse tables. Each media gets its own gamut (its
// primaries drawn in towards the white point from the Adobe RGB (1998)
// primaries, so the gamut is always smaller), its own tone curve and its own
// black level, all derived from the profile's file name so that every build
// produces the same files.
//
// usage: quillot_mediaprofiles <output folder> <model.json>...

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct Look {
  double shrink[3];  // 0..1 of the way from white to each primary
  double gamma;
  double blackL;  // lightness of the darkest black
};

uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

Look LookFor(const std::string& name) {
  const uint32_t h = Hash(name);
  auto unit = [h](int shift) { return ((h >> shift) & 0xFF) / 255.0; };
  Look look{};
  look.shrink[0] = 0.80 + 0.14 * unit(0);
  look.shrink[1] = 0.72 + 0.18 * unit(8);
  look.shrink[2] = 0.82 + 0.12 * unit(16);
  look.gamma = 1.8 + 0.5 * unit(24);
  look.blackL = 3.0 + 12.0 * unit(4);
  return look;
}

struct Cargo {
  cmsHTRANSFORM transform;
  double blackL;
};

int SampleForward(const cmsUInt16Number in[], cmsUInt16Number out[], void* data) {
  const Cargo* cargo = static_cast<const Cargo*>(data);
  double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
  cmsCIELab lab;
  cmsDoTransform(cargo->transform, rgb, &lab, 1);
  const double k = (100.0 - cargo->blackL) / 100.0;
  lab.L = cargo->blackL + lab.L * k;
  lab.a *= k;
  lab.b *= k;
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

int SampleInverse(const cmsUInt16Number in[], cmsUInt16Number out[], void* data) {
  const Cargo* cargo = static_cast<const Cargo*>(data);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  const double k = (100.0 - cargo->blackL) / 100.0;
  lab.L = std::max(0.0, (lab.L - cargo->blackL) / k);
  lab.a /= k;
  lab.b /= k;
  double rgb[3];
  cmsDoTransform(cargo->transform, &lab, rgb, 1);
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<cmsUInt16Number>(std::clamp(rgb[i], 0.0, 1.0) * 65535.0 + 0.5);
  return 1;
}

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformCloser {
  void operator()(void* p) const { cmsDeleteTransform(p); }
};
struct PipelineFreer {
  void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
struct MluFreer {
  void operator()(cmsMLU* p) const { cmsMLUfree(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformCloser>;
using Pipeline = std::unique_ptr<cmsPipeline, PipelineFreer>;
using Mlu = std::unique_ptr<cmsMLU, MluFreer>;

Pipeline Sampled(cmsHTRANSFORM transform, double blackL, bool forward) {
  Pipeline pipe(cmsPipelineAlloc(nullptr, 3, 3));
  if (!pipe) return nullptr;
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, forward ? 17 : 25, 3, 3, nullptr);
  if (!clut) return nullptr;
  Cargo cargo{transform, blackL};
  if (!cmsStageSampleCLut16bit(clut, forward ? SampleForward : SampleInverse, &cargo, 0) ||
      !cmsPipelineInsertStage(pipe.get(), cmsAT_END, clut)) {
    cmsStageFree(clut);
    return nullptr;
  }
  // The table types of the profile want identity curves around the grid.
  for (auto where : {cmsAT_BEGIN, cmsAT_END}) {
    cmsStage* curves = cmsStageAllocToneCurves(nullptr, 3, nullptr);
    if (!curves) return nullptr;
    if (!cmsPipelineInsertStage(pipe.get(), where, curves)) {
      cmsStageFree(curves);
      return nullptr;
    }
  }
  return pipe;
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
  Mlu mlu(cmsMLUalloc(nullptr, 1));
  return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text.c_str()) &&
         cmsWriteTag(profile, tag, mlu.get());
}

bool MakeProfile(const std::string& path, const std::string& description, const std::string& key) {
  const Look look = LookFor(key);
  // Adobe RGB (1998) primaries and D65 white, drawn in towards the white.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const double adobe[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
  cmsCIExyYTRIPLE primaries;
  cmsCIExyY* p[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
  for (int i = 0; i < 3; ++i) {
    p[i]->x = white.x + look.shrink[i] * (adobe[i][0] - white.x);
    p[i]->y = white.y + look.shrink[i] * (adobe[i][1] - white.y);
    p[i]->Y = 1.0;
  }
  cmsToneCurve* curve = cmsBuildGamma(nullptr, look.gamma);
  if (!curve) return false;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile device(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  Profile lab(cmsCreateLab4Profile(nullptr));
  if (!device || !lab) return false;
  Transform toLab(cmsCreateTransform(device.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  Transform fromLab(cmsCreateTransform(lab.get(), TYPE_Lab_DBL, device.get(), TYPE_RGB_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (!toLab || !fromLab) return false;
  Pipeline forward = Sampled(toLab.get(), look.blackL, true);
  Pipeline inverse = Sampled(fromLab.get(), look.blackL, false);
  if (!forward || !inverse) return false;

  Profile out(cmsCreateProfilePlaceholder(nullptr));
  if (!out) return false;
  cmsSetProfileVersion(out.get(), 4.3);
  cmsSetDeviceClass(out.get(), cmsSigOutputClass);
  cmsSetColorSpace(out.get(), cmsSigRgbData);
  cmsSetPCS(out.get(), cmsSigLabData);
  cmsSetHeaderRenderingIntent(out.get(), INTENT_PERCEPTUAL);
  bool ok = WriteText(out.get(), cmsSigProfileDescriptionTag, description) &&
            WriteText(out.get(), cmsSigCopyrightTag, "No copyright, generated test data") &&
            cmsWriteTag(out.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  ok = ok && cmsWriteTag(out.get(), cmsSigAToB0Tag, forward.get()) &&
       cmsWriteTag(out.get(), cmsSigBToA0Tag, inverse.get());
  // The other intents share the same tables.
  for (cmsTagSignature tag : {cmsSigAToB1Tag, cmsSigAToB2Tag})
    ok = ok && cmsLinkTag(out.get(), tag, cmsSigAToB0Tag);
  for (cmsTagSignature tag : {cmsSigBToA1Tag, cmsSigBToA2Tag})
    ok = ok && cmsLinkTag(out.get(), tag, cmsSigBToA0Tag);
  return ok && cmsSaveProfileToFile(out.get(), path.c_str());
}

void LogError(cmsContext, cmsUInt32Number, const char* text) {
  std::fprintf(stderr, "lcms: %s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
  cmsSetLogErrorHandler(LogError);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output folder> <model.json>...\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::map<std::string, std::string> profiles;  // file -> description
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json model = nlohmann::json::parse(text.str(), nullptr, false);
    if (!in || model.is_discarded() || !model.is_object() || !model.contains("media")) {
      std::fprintf(stderr, "cannot read model %s\n", argv[i]);
      return 1;
    }
    const std::string printer = model.value("displayName", std::string());
    for (const nlohmann::json& media : model["media"]) {
      const std::string file = media.value("profile", std::string());
      if (file.empty() || file.find('/') != std::string::npos) continue;
      profiles.emplace(file, printer + " " + media.value("name", std::string()));
    }
  }
  for (const auto& [file, description] : profiles) {
    if (!MakeProfile(folder + "/" + file, description, file)) {
      std::fprintf(stderr, "cannot write profile %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
