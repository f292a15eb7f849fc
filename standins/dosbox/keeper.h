// The keeper: the process that owns the emulator the MAKE.EXEs of one run
// share. The first MAKE.EXE of a run starts it; each MAKE.EXE hands it its
// job and passes on what comes back.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "standins/dosbox/emulator_session.h"

namespace prjgen::dosbox {

// Seconds a shared emulator waits for the next job before it ends.
constexpr int idle_seconds = 5;

// Where the keeper is this program started anew (Windows), its arguments:
// this word, the run, the key, then the words of the MAKE.EXE that started it.
inline constexpr const char* keeper_argument = "--prjgen-dosbox-keeper";

// The messages between a MAKE.EXE and the keeper: a kind letter and bytes.
// To the keeper:  'J' the job's DOS command line; 'S' stop it.
// From it:        'A' the job is taken (a link that ends before it means
//                 the job never ran); 'O' output of DOS MAKE; 'R' how the
//                 job ended, as result_text writes it.
struct job_result {
    enum kind_t { level, time_limit, stopped, emulator_ended, failed } kind = level;
    int value = 0;        // the level, the completion word, or the exit status
    std::string message;  // for emulator_ended (the log) and failed; for
                          // time_limit and stopped the files to check
};
std::string result_text(const job_result& r);
bool parse_result(const std::string& text, job_result& r);

// The files to check after a stop as a job_result's message carries them:
// each name and a line feed.
std::string files_message(const std::vector<std::string>& names);
std::vector<std::string> message_files(const std::string& message);

// The result of a job the job server recorded the end of: its ERRORLEVEL, or
// the emulator's failure to run it.
job_result result_of(const job_end& end);

// What names one run's emulator: the run, its folder and its configuration.
std::string session_key(const run_plan& plan, const dos::environment& env, const std::string& run);

// Runs the keeper for the run named run on key, until the run ends, a job
// leaves the emulator unusable, a MAKE.EXE dies in the middle of its job, or
// no job came for idle_seconds. Never returns.
[[noreturn]] void keep_emulator(const run_plan& plan, const dos::environment& env, const std::string& key,
                                const std::string& run);

}  // namespace prjgen::dosbox
