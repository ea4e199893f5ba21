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
void RunShutdownSteps();
