// Reading the makefile named on the stand-in's command line.
#pragma once

#include <string>

namespace prjgen::dryrun {

// Reads the whole file name into text, as bytes. The name is a DOS name:
// `\` and `/` both separate directories, and when no file has the name
// exactly, its last part is matched in its directory without regard to
// ASCII case (the tool may have written into an existing makefile.mak when
// asked for MAKEFILE.MAK); of several such files the first in byte order is
// taken. Returns false with a one-line reason in error when the file is not
// found, is not a regular file, or cannot be read.
bool read_makefile(const std::string& name, std::string& text, std::string& error);

}  // namespace prjgen::dryrun
