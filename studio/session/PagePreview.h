// A page preview drawn by the engine: CreateThumbnail of the page document
// and, for a soft proof, UpdateCMM of the thumbnail through the media's
// printer profile (a page in managed colour is proofed by CreateThumbnail
// itself, and shown without the proof as printer-managed colour). The
// pixels come back as 8-bit RGBA rows, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/session/EngineLink.h"

namespace studio {

struct PreviewImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct PreviewRequest {
  nlohmann::json page;   // the composer's page document
  int longerSide = 800;  // pixels
  bool softProof = false;
  std::string proofProfile;  // the media's printer profile
  int renderingIntent = 0;
};

// Files are made in workFolder under names of their own and removed again.
bool RenderPreview(EngineLink& engine, const PreviewRequest& request, const std::string& workFolder,
                   PreviewImage& image, std::string& error);

// Reads an 8-bit ARGB raw file of width x height as RGBA rows.
bool ReadArgbAsRgba(const std::string& path, int32_t width, int32_t height,
                    std::vector<uint8_t>& rgba);

}  // namespace studio
