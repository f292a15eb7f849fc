// The run over the project files that match the name given.
#pragma once

#include <string>

#include "dos/dos.h"
#include "driver/settings.h"

namespace prjgen {

// The usage text, written when there is no argument.
void write_usage();
// The usage text, then how each argument is routed and where the manual
// is; written for a lone --help.
void write_help();
// The version banner.
void write_banner();

// The search pattern for a project name: the default extension "PRJ" added,
// then upper-cased (demo gives DEMO.PRJ, * gives *.PRJ).
std::string project_pattern(const std::string& name);

// The exit statuses of a run, so that a script can tell a good run from a
// bad one: every project found was made; the pause read Ctrl-C; a project
// failed, nothing matched, or the options were wrong.
constexpr int status_all_made = 0;
constexpr int status_stopped = 1;
constexpr int status_failed = 2;

// The pause after a failed project: ends the run with status_stopped when the
// key read is code 3 (Ctrl-C).
void wait_key();

// Converts and makes every project file matching pattern, pausing before a
// project whose predecessor failed, then writes the summary. Returns the exit
// status: status_all_made when every project found was made, status_failed
// when fewer were made or none matched.
int run_projects(const std::string& pattern, const settings& s, const dos::environment& env);

}  // namespace prjgen
