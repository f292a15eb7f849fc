// Starting MAKE.EXE on the makefile just written.
#pragma once

#include <string>

#include "dos/dos.h"

namespace prjgen {

// The single argument MAKE.EXE receives: the MAKE options (each one preceded
// by a space), then -f and the makefile name.
std::string make_argument(const std::string& make_opts, const std::string& makefile_name);

// Starts MAKE.EXE, found in the current directory or on the PATH of env, on
// the makefile, hands it env, and waits. Returns 0 when it ended normally with
// exit code 0, -1 when it could not be started, otherwise its completion word.
int run_make(const std::string& make_opts, const std::string& makefile_name, const dos::environment& env);

}  // namespace prjgen
