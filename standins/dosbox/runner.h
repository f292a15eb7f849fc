// One run of DOS MAKE in the emulator, from the configuration to the
// ERRORLEVEL.
#pragma once

#include <string>
#include <vector>

#include "dos/supervise/supervise.h"

namespace prjgen::dosbox {

// The exit statuses of the program's own failures (as timeout(1) has them).
// DOS MAKE could end with these too; the message on the error stream tells
// them apart.
constexpr int status_time_limit = 124;        // DOS MAKE ran past the time limit
constexpr int status_not_run = 125;           // bad configuration, a refused word, no temporary folder
constexpr int status_emulator_failed = 126;   // the emulator did not start or recorded no ERRORLEVEL
constexpr int status_emulator_missing = 127;  // the emulator was not found

// How the program ends: by a signal when signal is not 0, else with status.
struct outcome {
    int status = 0;
    int signal = 0;
};

// Runs the configured DOS MAKE command with words in the emulator, headless,
// in the current directory; passes its output on to the standard output as
// it comes; ends with its ERRORLEVEL. Every failure is one message on the
// error stream and a status above. A stop signal ends the emulator first.
outcome run_dos_make(const std::vector<std::string>& words, const dos::environment& env);

}  // namespace prjgen::dosbox
