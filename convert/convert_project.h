// One project file in, the makefile and the linker response file out.
#pragma once

#include <string>

#include "convert/convert_settings.h"

namespace prjgen {

// Converts the project file of that bare name (opened in the current
// directory) into the makefile and the response file. Reports each failure on
// the error stream and returns a convert_result (0 on success). Every file it
// opened is closed and every node released, whatever the result.
int convert_project(const convert_settings& s, const std::string& project);

}  // namespace prjgen
