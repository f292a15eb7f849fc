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
std::string project_spec(const std::string& name);

// The pause after a failed project: ends the run with status 1 when the key
// read is code 3 (Ctrl-C).
void wait_key();

// Converts and makes every project file matching spec, pausing before a
// project whose predecessor failed, then writes the summary. Returns the exit
// status.
int run_projects(const std::string& spec, const settings& s, const dos::environment& env);

}  // namespace prjgen
