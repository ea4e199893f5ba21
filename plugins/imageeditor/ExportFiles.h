// Where the plug-in writes: the exports folder, the exported file's name and
// the marker that announces a new export to the front end.
#pragma once

#include <string>

namespace imageeditor {

inline constexpr char kExportsFolderName[] = "Quillot ExportsFolder";
inline constexpr char kMarkerFileName[] = ".IsVizTemp";
inline constexpr char kDefaultTitle[] = "Untitled";

// <home>/Quillot ExportsFolder; empty when the home folder is unknown.
std::string ExportsFolder();

// A file-name stem made from a document title: path separators and control
// characters become '_', the text is cut (at a character boundary) so that
// the longest name built from it still fits a file name, and an empty result
// becomes the default title. The result never names anything outside the
// folder it is placed in.
std::string SafeFileStem(const std::string& title);

// Reserves <folder>/<stem>.tif, or else <stem>.<n>.tif for the first free n
// in 1..999999, by creating the file exclusively. The reserved path, or
// empty when no name is free or the folder cannot be written.
std::string ReserveExportFile(const std::string& folder, const std::string& stem);

}  // namespace imageeditor
