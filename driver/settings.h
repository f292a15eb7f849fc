// The run-wide settings: filled once at start-up from the command line and
// the environment, only read afterwards. Every default is here.
#pragma once

#include <string>
#include <string_view>

#include "convert/convert_settings.h"

namespace prjgen {

// The version, from the build (the project's version).
constexpr std::string_view version = PRJGEN_VERSION;
// Where the help text sends the reader for the manual, from the build: the
// manual page on POSIX hosts, the zip's text beside the program on Windows.
constexpr std::string_view manual_place = PRJGEN_MANUAL_PLACE;

// The conversion's settings before the command line and the environment.
convert_settings default_conversion();

struct settings {
    convert_settings conversion = default_conversion();
    std::string make_opts;  // options routed to MAKE.EXE, each one preceded by a space
};

// The one settings record of the run.
extern settings run_settings;

}  // namespace prjgen
