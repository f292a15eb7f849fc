// One project file in, the makefile and the linker response file out.
#pragma once

#include <string>

#include "convert/convert_settings.h"
#include "dos/dos.h"

namespace prjgen {

// The results of a conversion and of each of its steps; 0 is success.
enum convert_result {
    convert_ok = 0,
    convert_open_failed = 1,   // a file could not be opened or read
    convert_no_memory = 2,     // the heap is exhausted
    convert_bad_name = 3,      // a name does not fit a node, or the text is not text
    convert_write_failed = 4,  // an output file could not be written in full
};

// Converts the project file of that bare name (opened in the current
// directory) into the makefile and the response file. Reports each failure on
// the error stream and returns a convert_result (0 on success). Every file it
// opened is closed and every node released, whatever the result.
int convert_project(const convert_settings& s, const std::string& project);
// The same, the lock on the outputs' directory kept in lock once they are
// put in place (and whenever the commit took it), so that they stay this
// run's until the caller releases it.
int convert_project(const convert_settings& s, const std::string& project, dos::output_lock& lock);

}  // namespace prjgen
