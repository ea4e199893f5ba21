/*
 * Turns a document argument into compact JSON text. LoadDocument picks the source: standard input,
 * a file read by ReadWholeFile, or the argument text itself. It then hands the text to
 * CompactDocument, which parses it with nlohmann::json and serialises it again. Each step reports
 * a failure by setting error and returning false, and leaves compact untouched.
 */
#include "tools/cli/DocumentInput.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

namespace cli {
namespace {

// Binary mode keeps the bytes as stored. The bad() check after the copy catches a read that failed
// partway, not only a file that could not be opened.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the document file " + path;
    return false;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) {
    error = "cannot read the document file " + path;
    return false;
  }
  text = contents.str();
  return true;
}

}  // namespace

bool CompactDocument(const std::string& text, std::string& compact, std::string& error) {
  try {
    const nlohmann::json document = nlohmann::json::parse(text);
    // A bare scalar such as 42 or "x" parses but is rejected here; only objects and arrays pass.
    if (!document.is_structured()) {
      error = "the document must be a JSON object or array";
      return false;
    }
    compact = document.dump();
    return true;
  } catch (const nlohmann::json::exception& e) {
    error = std::string("the document is not valid JSON: ") + e.what();
    return false;
  }
}

bool LoadDocument(const std::string& argument, const std::string& baseFolder, bool allowStdin,
                  std::string& compact, std::string& error) {
  std::string text;
  // Without allowStdin, "-" falls to the last branch and is parsed as JSON text, which it is not.
  if (argument == "-" && allowStdin) {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!argument.empty() && argument[0] == '@') {
    std::string path = argument.substr(1);
    if (path.empty()) {
      error = "'@' must be followed by a file name";
      return false;
    }
    // Example: "@doc.json" with baseFolder "/work" reads "/work/doc.json", while "@/tmp/a.json" is
    // read as given.
    if (path[0] != '/' && !baseFolder.empty()) path = baseFolder + "/" + path;
    if (!ReadWholeFile(path, text, error)) return false;
  } else {
    text = argument;
  }
  return CompactDocument(text, compact, error);
}

}  // namespace cli
