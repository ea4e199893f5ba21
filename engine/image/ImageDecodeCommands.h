// The ImageDecode family: DecodeImage, CreateBlurImage, ImageTypes.
#pragma once

void RegisterImageDecodeCommands();
