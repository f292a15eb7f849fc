// One run of DOS MAKE in the emulator, from the configuration to the
// ERRORLEVEL.
#pragma once

#include <string>
#include <vector>

#include "dos/supervise/supervise.h"
#include "standins/dosbox/status.h"

namespace prjgen::dosbox {

// Runs the configured DOS MAKE command with words in the emulator, headless,
// in the current directory; passes its output on to the standard output as
// it comes; ends with its ERRORLEVEL. Every failure is one message on the
// error stream and a status of status.h. A stop signal ends the emulator
// first.
outcome run_dos_make(const std::vector<std::string>& words, const dos::environment& env);

}  // namespace prjgen::dosbox
