// One emulator with the job server running in it, and the jobs it runs one
// after the other: used by a MAKE.EXE alone, or by the keeper that shares it
// between the MAKE.EXEs of one run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dos/supervise/supervise.h"
#include "standins/dosbox/config.h"
#include "standins/dosbox/emulator_conf.h"
#include "standins/dosbox/job.h"

namespace prjgen::dosbox {

// What a run needs before anything is written: the configuration, the
// emulator, the drive letters and the project's folder.
struct run_plan {
    config cfg;
    std::string emulator, project;
    run_drives drives;
};

struct emulator_session {
    dos::private_folder folder;
    dos::folder_watch watch;  // on the folder, for the job server's files
    dos::child emulator;
};

// Milliseconds a stopped emulator has to write out what DOS wrote before it is
// ended outright.
constexpr int stop_grace_ms = 1000;

// Makes the private folder, writes the job server and the emulator's
// configuration into it and starts the emulator. False with error (a whole
// message) and the exit status to end with.
bool open_session(const run_plan& plan, const dos::environment& env, emulator_session& s, std::string& error,
                  int& status);

struct job_run {
    std::uint64_t offset = 0;  // of MAKE.OUT passed on so far
    std::chrono::steady_clock::time_point deadline;
    // When the job began, by the host's file clock: the stamp of its batch
    // file, against which the files it wrote are checked after a stop.
    std::int64_t started = 0;
};

// Hands the emulator's job server one job: the DOS command line, run as the
// plan's configuration has it. False when its files cannot be written.
bool start_job(emulator_session& s, const run_plan& plan, const std::string& command_line, job_run& job);

enum class job_state { running, done, emulator_ended };

// Looks at a running job once: appends what DOS MAKE wrote since the last
// look to output; done with end once the job server has recorded its end;
// emulator_ended, with its completion word in ended, when the emulator has
// gone away.
job_state poll_job(emulator_session& s, job_run& job, std::string& output, job_end& end, int& ended);

// Milliseconds a wait for the job may last at most: it ends at once when the
// job server writes, so this bounds only how late the emulator's own end, the
// run's end and the time limit are seen.
constexpr int job_wait_ms = 100;

// Waits until the job server writes a file, a message comes on link (when
// one is given), a stop signal comes, or job_wait_ms have passed.
void wait_for_job(emulator_session& s, dos::session_link* link);

// Asks the emulator to end, ends it after the grace, and appends what DOS
// MAKE wrote up to then to output.
void stop_session(emulator_session& s, job_run& job, std::string& output);

// The message for a private folder the session cannot write its files to.
std::string unwritable_folder(const emulator_session& s);

// The last lines of what the emulator said, for a failure message.
std::string emulator_log_tail(const emulator_session& s);

// A completion word in words: "with exit status 3", "by a signal or a crash".
std::string how_it_ended(int word);

}  // namespace prjgen::dosbox
