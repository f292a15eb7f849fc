// The run-wide settings: filled once at start-up from the command line and
// the environment, only read afterwards.
#pragma once

#include <string>

namespace prjgen {

// The version, from the build (the project's version).
constexpr double version = PRJGEN_VERSION;

struct settings {
    std::string makefile_name = "MAKEFILE.MAK";
    std::string include_dir = "C:\\TC\\INCLUDE";
    std::string lib_dir = "C:\\TC\\LIB";
    char model = 's';     // memory-model letter: c, h, l, m, s or t
    char fp_mode = '\0';  // third character of the last -f option
    // Options routed to each tool, each one preceded by a space.
    std::string make_opts;
    std::string tcc_opts;
    std::string tlink_opts;
};

// The one settings record of the run.
extern settings run_settings;

}  // namespace prjgen
