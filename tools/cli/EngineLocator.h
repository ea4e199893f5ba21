// Finds the renderhost program the client starts.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The engine to run: the explicit path when given, else $QUILLOT_RENDERHOST
// when set, else the first executable of CandidatePaths(own folder). Empty,
// with a message, when none is usable.
std::string LocateEngine(const std::string& explicitPath, std::string& error);

// Where the engine is looked for relative to the client's own folder:
// beside it (installed layout) and in the build tree.
std::vector<std::string> CandidatePaths(const std::string& ownFolder);

// The folder of the running executable; empty when it cannot be read.
std::string OwnFolder();

}  // namespace cli
