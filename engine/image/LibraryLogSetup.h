// Routes the messages of the colour engine and of libtiff (for files opened
// outside the TIFF loader) to the library log, which QUILLOT_LOG=1 turns on.
// Called once when the decode commands are registered; idempotent.
#pragma once

void InstallLibraryLogs();
