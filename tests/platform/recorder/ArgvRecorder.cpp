// A tiny program for tests: writes its arguments (argv[1..], each followed by
// a NUL byte) to the file named by $QUILLOT_RECORD_FILE, atomically, and
// exits with the code in $QUILLOT_RECORD_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("QUILLOT_RECORD_FILE");
  if (target != nullptr && *target != '\0') {
    const std::string partial = std::string(target) + ".partial";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (f == nullptr) return 99;
    for (int i = 1; i < argc; ++i) {
      std::fputs(argv[i], f);
      std::fputc('\0', f);
    }
    if (std::fclose(f) != 0 || std::rename(partial.c_str(), target) != 0) return 99;
  }
  const char* code = std::getenv("QUILLOT_RECORD_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
