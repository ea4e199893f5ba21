// The ImageDecode family: DecodeImage, CreateBlurImage, ImageTypes.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

// Registers the family's callbacks and installs what the image library
// provides to the platform utilities (the library logs, UtilImpl::OpenTiff).
void RegisterImageDecodeCommands();

// The callbacks, reachable for in-process use as well.
int32_t DecodeImageCallback(IPublicFunction& command, JsonParameter& doc);
int32_t CreateBlurImageCallback(IPublicFunction& command, JsonParameter& doc);
int32_t ImageTypesCallback(IPublicFunction& command, JsonParameter& doc);
