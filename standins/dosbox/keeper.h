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
//   Every wait for the keeper is bounded and ends on a stop signal: a
//   connection within a second, 'A' within the time limit and 5 s, 'R'
//   after a stop within 3 s.
// - The keeper is a copy of the first MAKE.EXE in a session of its own with
//   its streams on the null device, so no terminal or group signal of the
//   run reaches it. It listens on a link named after session_key (the run's
//   identity, the project's folder, the configuration, the environment) that
//   only this user's processes may use at either end. On POSIX it is a Unix
//   socket KEY.sock in prjgen-dosbox-UID (mode 0700) in TMPDIR or else /tmp,
//   the first that passes safe_from_others (every folder from the root down
//   owned by root or the user and not writable by others without the sticky
//   bit) and is the user's alone; it is bound and connected relative to
//   that folder's handle, so nobody else can take or redirect the name and
//   a TMPDIR of any length works; KEY.lock beside it, locked while its
//   keeper lives, lets the next keeper remove a killed one's socket. On
//   Windows it is this program started again with keeper_argument,
//   detached, and a named pipe with FILE_FLAG_FIRST_PIPE_INSTANCE,
//   PIPE_REJECT_REMOTE_CLIENTS and a descriptor that admits only this user.
//   It serves one job at a time, so the MAKE.EXEs of one shell queue, waits
//   on a watch of the private folder (folder_watch: inotify on Linux, a
//   change notification on Windows, a look every millisecond elsewhere) so
//   that it sees the job server's output and end as they are written, and
//   ends when the run has gone (looked at every 100 ms or sooner), after
//   idle_seconds without a job, or after a job that leaves the emulator
//   unusable (the time limit, a stop, a failure, a job that left DOS
//   changed). An ending keeper stops listening before it stops the
//   emulator; a MAKE.EXE whose link ends before 'A' knows its job never ran
//   and hands it again, to a new keeper, or runs it alone.
// - The emulator (emulator_session.h) runs as a child bound to the keeper,
//   so a keeper killed outright takes it along: on Linux by
//   PR_SET_PDEATHSIG, on other POSIX hosts by a guard process between them,
//   on Windows by a kill-on-close job only the keeper holds. A stop is
//   SIGTERM to its group, SIGKILL after stop_grace_ms. It runs in its
//   private folder (prjgen-dosbox.XXXXXX under TMPDIR) and names all of it
//   relative to its current directory (-conf emulator.conf, HOME=.,
//   MOUNT E ".", the links ./DRIVE_X), so nobody who may rename TMPDIR or a
//   parent can have it read other files. The folder is held open and locked
//   while it lives (on Windows by a LOCK file without delete sharing), its
//   files made and removed relative to that handle, never through a link; a
//   TMPDIR others may write without the sticky bit is refused, and the
//   folders of ended runs are removed by the next run. Project folders over
//   100 characters are mounted through links there, since DOSBox aborts on
//   a host path of 239 characters or more. It runs at full speed unless
//   DOSBOX.CFG sets cpu.core or cpu.cycles (emulator_conf.cpp): the dynamic
//   core and a fixed count of cycles, since cycles=max on DOSBox 0.74 starts
//   slow and sleeps through file I/O.
// - The job server (server.asm) runs in the emulator for its whole life: it
//   waits for JOB.ENV (written last, by a rename), runs JOB.BAT (job.cpp)
//   under Z:\COMMAND.COM /C with its output on MAKE.OUT, and writes
//   DONE.TXT, made before the job and held open so a job cannot leave DOS
//   unable to make it (when it cannot be made the server, and with it the
//   emulator, ends). It takes the exit code itself, since DOSBox resets
//   ERRORLEVEL when a CALLed batch file ends and COMMAND.COM /C always
//   exits 0: it hooks int 21h (functions 4Ch, 31h, 00h) and int 20h and 27h
//   (which DOSBox does not pass through int 21h; RET from a .COM program
//   lands on its PSP's INT 20h), and takes the level of the last program
//   that ended and is no shell (the job's own, or any whose memory block is
//   named COMMAND); with none, the level is 255. Around each job it
//   compares the memory block chain, how many more files DOS can open, the
//   drives and their sizes and the vectors but 22h; what differs follows the
//   level in DONE.TXT (`L7 M`), and the keeper ends that emulator. The hook
//   has DOSBox write its buffer before a write of zero bytes, which would
//   otherwise show zeros in MAKE.OUT for a moment, and after every write to
//   the standard output or error (a seek to where the file stands), so the
//   host sees DOS MAKE's output as it is written and a stop loses none of
//   it. While a job runs it appends to WROTE.TXT the full DOS name of each
//   file created, opened for writing or renamed to; after a stop
//   written_files.cpp names those changed since the job began. Between jobs
//   it halts the emulated CPU until the real-time clock's next tick (int 15h
//   83h, then HLT): DOSBox's BIOS wait would keep a host CPU busy.
// The run's identity is its process number and start time: from /proc on
// Linux, kill(pid, 0) and sysctl's start time on macOS and FreeBSD, Toolhelp
// and the creation time on Windows; a Linux build configured with
// -DPRJGEN_PORTABLE_POSIX=ON takes the road of the other POSIX hosts (CI runs
// the shared cases through it). The Windows side is checked under Wine with
// the fake emulator (dosbox.fake.shared-*); Wine does not enforce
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
