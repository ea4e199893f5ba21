// The request loop of renderhost.
#pragma once

#include <cstdint>
#include <istream>

// Reads requests until the input ends, answers them, drains a running job,
// runs the shutdown steps and returns the result of the last request.
int32_t RunCommandLoop(std::istream& in);

// Shutdown steps registered by the families that own process-wide objects,
// run in ascending order before the progress record is destroyed.
using ShutdownStep = void (*)();
void RegisterShutdownStep(int order, ShutdownStep step);

// The orders of the engine's shutdown steps: the media database first, then
// the driver-settings accessor, then the settings wrapper that it uses.
namespace ShutdownOrder {
inline constexpr int kMediaDatabase = 1;
inline constexpr int kDriverSettingsAccessor = 2;
inline constexpr int kDriverSettingsWrapper = 3;
}  // namespace ShutdownOrder
void RunShutdownSteps();
