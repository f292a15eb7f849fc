// The keeper: the process that owns the emulator the MAKE.EXEs of one run
// share. The first MAKE.EXE of a run starts it; each MAKE.EXE hands it its
// job and passes on what comes back.
//
// Why: DOSBox 0.74 takes about 0.6 s to start, so one emulator serves every
// project of a run in turn. The parts, on the host calls of
// dos/supervise/supervise.h:
// - The runner (runner.cpp, each MAKE.EXE) reads the configuration, refuses
//   what it must (case twins of the makefile, a `set` environment past
//   32,000 bytes, an emulator it may not run), then connects to the run's
//   keeper, starting one when there is none. With `share emulator = no`, or
//   where no keeper can be had, it runs an emulator of its own (run_alone).
// - The keeper is a copy of the first MAKE.EXE in a session of its own with
//   its streams on the null device, so no terminal or group signal of the
//   run reaches it. It listens on a link named after session_key (the run's
//   identity, the project's folder, the configuration, the environment) that
//   only this user's processes may use at either end: on Linux an abstract
//   Unix socket checked with SO_PEERCRED; on Windows this program started
//   again with keeper_argument, detached, and a named pipe with
//   FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_REJECT_REMOTE_CLIENTS and a
//   descriptor that admits only this user. It serves one job at a time, so
//   the MAKE.EXEs of one shell queue, waits on a watch of the private folder
//   (folder_watch: inotify on Linux, a change notification on Windows, a
//   look every millisecond elsewhere) so that it sees the job server's
//   output and end as they are written, and ends when the run has gone
//   (looked at every 100 ms or sooner), after idle_seconds without a job, or after a
//   job that leaves the emulator unusable (the time limit, a stop, a
//   failure). An ending keeper stops listening before it stops the emulator;
//   a MAKE.EXE whose link ends before 'A' knows its job never ran and hands
//   it again, to a new keeper, or runs it alone.
// - The emulator (emulator_session.h) runs as a child bound to the keeper
//   (PR_SET_PDEATHSIG; on Windows a kill-on-close job only the keeper
//   holds), so a keeper killed outright takes it along; a stop is SIGTERM to
//   its group, SIGKILL after stop_grace_ms. Its private folder
//   (prjgen-dosbox.XXXXXX under TMPDIR) is held open and locked while it
//   lives, its files made relative to that handle, never through a link; a
//   TMPDIR others may write without the sticky bit is refused, and the
//   folders of ended runs are removed by the next run. Project folders over
//   100 characters are mounted through links there, since DOSBox aborts on a
//   host path of 239 characters or more.
// - The job server (server.asm) runs in the emulator for its whole life: it
//   waits for JOB.ENV (written last, by a rename), runs JOB.BAT (job.cpp)
//   under Z:\COMMAND.COM /C with its output on MAKE.OUT, and writes DONE.TXT.
//   It takes the exit code itself, hooking int 21h (functions 4Ch and 00h),
//   since DOSBox resets ERRORLEVEL when a CALLed batch file ends and
//   COMMAND.COM /C always exits 0; with no program ended the level is 255.
//   The same hook has DOSBox write its buffer before a write of zero bytes,
//   which would otherwise show zeros in MAKE.OUT for a moment, and after
//   every write to the standard output or error (a seek to where the file
//   stands), so the host sees DOS MAKE's output as it is written and a stop
//   loses none of it. While a job runs it appends to WROTE.TXT the full DOS
//   name of each file created, opened for writing or renamed to; after a
//   stop written_files.cpp names those changed since the job began, so no
//   snapshot of the project's folder is needed. Between jobs it halts the
//   emulated CPU until the real-time clock's next tick (int 15h 83h, then
//   HLT): DOSBox's BIOS wait would keep a host CPU busy at full speed.
// - The emulator runs at full speed unless DOSBOX.CFG sets cpu.core or
//   cpu.cycles (emulator_conf.cpp): the dynamic core and a fixed count of
//   cycles, since cycles=max on DOSBox 0.74 starts slow and sleeps through
//   file I/O.
// Sharing needs the run's identity (/proc, or Toolhelp and the creation time
// on Windows) and the link; where a host has neither, each MAKE.EXE runs an
// emulator of its own. The Windows side is checked under Wine with the fake
// emulator (dosbox.fake.shared-*); Wine does not enforce
// FILE_FLAG_FIRST_PIPE_INSTANCE, and none of it has run on real Windows.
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
