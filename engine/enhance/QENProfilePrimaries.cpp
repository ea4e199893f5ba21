/*
 * Fills the engine's primaries record from a profile file through the colour engine's profile
 * reader.
 */
#include "engine/color/ICMProfile.h"
#include "engine/enhance/QENTransformer.h"

bool ReadProfilePrimaries(const std::string& profilePath, qen::Primaries& out) {
  ProfilePrimaries primaries{};
  if (!ICMProfile().GetProfilePrimaries(profilePath, primaries)) return false;
  out = primaries;
  return true;
}
