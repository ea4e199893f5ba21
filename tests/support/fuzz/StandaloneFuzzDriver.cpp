// A main for fuzz targets in trees built without libFuzzer: runs the target's
// LLVMFuzzerTestOneInput once over each file named on the command line and
// over every regular file below each folder named, in name order.
//
//   fuzz_<target> [-flag=value...] PATH...
//
// Arguments starting with '-' are libFuzzer options and are ignored, so one
// command line replays a corpus with either build of a target. Each input is
// handed over in a buffer of exactly its size. Exit status 0 when every input
// ran; 1 when a path cannot be read or no input was found at all. A fault in
// the target ends the program the way it would under the fuzzer (a trap, an
// abort or a sanitizer report), with the input's path on standard error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files named by path: itself, or those below it. False when the
// path does not exist or cannot be listed.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return false;
  if (fs::is_regular_file(status)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(status)) return false;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) found.push_back(it->path());
  }
  if (ec) return false;
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool ReadInput(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] == '-') continue;
    named = true;
    if (!CollectInputs(arg, inputs)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], arg.c_str());
      return 1;
    }
  }
  if (!named) {
    std::fprintf(stderr, "usage: %s [-flag=value...] FILE_OR_FOLDER...\n", argv[0]);
    return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no input files found\n", argv[0]);
    return 1;
  }
  for (const fs::path& input : inputs) {
    std::vector<uint8_t> bytes;
    if (!ReadInput(input, bytes)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
      return 1;
    }
    // Named before the run, so that a crash is traced to its input.
    std::fprintf(stderr, "Running: %s\n", input.c_str());
    // An empty input still gets a valid pointer, as under libFuzzer.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? reinterpret_cast<const uint8_t*>("") : exact.data(),
                           exact.size());
  }
  std::fprintf(stderr, "%s: %zu inputs ran\n", argv[0], inputs.size());
  return 0;
}
