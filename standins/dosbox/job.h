// One job of the job server that runs in the emulator (server.asm): the
// batch file it runs, the environment it runs it with, and how it ended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "standins/dosbox/config.h"
#include "standins/dosbox/emulator_conf.h"

namespace prjgen::dosbox {

// The files of a job, in the private folder (the job server's drive).
inline constexpr const char* job_batch_name = "JOB.BAT";
inline constexpr const char* job_environment_name = "JOB.ENV";  // written last: the job's start
inline constexpr const char* job_output_name = "MAKE.OUT";
inline constexpr const char* job_written_name = "WROTE.TXT";  // the files the job wrote
inline constexpr const char* job_done_name = "DONE.TXT";
inline constexpr const char* server_name = "SERVER.COM";

// The batch file of a job, with CR LF line ends: every drive of the run back
// at its root, the project's drive current, then command_line, whose output
// the job server has sent to MAKE.OUT.
std::string job_batch(const config& cfg, const run_drives& drives, const std::string& command_line);

// The job's DOS environment as the job server takes it, as DOSBox's SET
// would leave it: PATH=Z:\ (unless the configuration sets PATH) and COMSPEC,
// then the configured entries in their order; each entry with a NUL after
// it, and one more NUL.
std::string job_environment(const config& cfg);

// The most bytes the DOS environment of a job may hold: the entries, a NUL
// after each and one more. DOS allows 32 KB; what DOS adds after the entries
// (the program's path) needs the rest. Measured with DOSBox 0.74: 32 609
// bytes reach DOS MAKE whole.
inline constexpr std::size_t environment_limit = 32000;

// False when job_environment(cfg) passes environment_limit, with error
// "FILE:LINE: what is wrong" naming the set line at which it does.
bool environment_fits(const config& cfg, std::string& error);

// How a job ended, as DONE.TXT tells it.
struct job_end {
    enum kind_t { level, no_program, shell_failed, output_failed } kind = level;
    int code = 0;  // the ERRORLEVEL, or the DOS error code
    // What the job left changed in DOS, against what the job server saw at
    // its start, as letters in this order: M the chain of memory blocks, F
    // the files DOS can open, D the drives, V the interrupt vectors. Empty
    // when DOS is as the job found it.
    std::string changed;
};

// The letters of job_end::changed, in their order.
inline constexpr std::string_view changed_letters = "MFDV";

// Reads DONE.TXT: a letter (L with the level, N, E or O with the DOS error
// code), after L or N a blank and what the job left changed when it left
// anything, then CR LF. False while it is not whole (or holds something
// else).
bool parse_done(std::string_view text, job_end& end);

// The ERRORLEVEL a job's end gives MAKE.EXE: the level, or 255 when no
// program ended (DOS MAKE was not found), as a DOS batch file preset to 255
// would have it.
int job_level(const job_end& end);

}  // namespace prjgen::dosbox
