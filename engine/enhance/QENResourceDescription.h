// The engine's resource description: a small JSON file per printer with
// "Version" (decimal text) and, optionally, "ResourcePath" (the resource
// file). Applies it to a transformer.
#pragma once

#include <string>

class QENTransformer;

inline constexpr char kQenDescriptionVersion[] = "Version";
inline constexpr char kQenDescriptionResourcePath[] = "ResourcePath";

// False when the description cannot be read or is not a JSON object.
// A missing "ResourcePath" leaves the engine without a resource file; a
// missing or non-numeric "Version" reads as 0.
bool ApplyResourceDescription(const std::string& descriptionPath, QENTransformer& transformer);
