// Reading the makefile named on the dry run's command line.
#pragma once

#include <string>

namespace prjgen::dryrun {

// Reads the file name into text as DOS text (carriage returns dropped, the
// text ending at a Ctrl-Z), the name matched the DOS way as the tool
// matches it. Returns false with a one-line reason in error when no regular
// file has the name or it cannot be read.
bool read_makefile(const std::string& name, std::string& text, std::string& error);

}  // namespace prjgen::dryrun
