// One project file in, the makefile and the linker response file out.
#pragma once

#include <string>

#include "dos/dos.h"
#include "driver/settings.h"

namespace prjgen {

// Converts the project file of that bare name (opened in the current
// directory) into the makefile and the response file. Reports each failure on
// the error stream and returns a convert_result (0 on success). Every file it
// opened is closed and every node released, whatever the result.
int convert_project(const settings& s, const std::string& project);
// The same, the lock on the outputs' directory kept in lock once they are
// put in place (and whenever the commit took it), so that they stay this
// run's until the caller releases it.
int convert_project(const settings& s, const std::string& project, dos::output_lock& lock);

}  // namespace prjgen
