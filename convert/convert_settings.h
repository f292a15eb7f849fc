// What a conversion reads of the run's settings. The driver fills it; the
// defaults are the driver's.
#pragma once

#include <string>
#include <string_view>

namespace prjgen {

struct convert_settings {
    std::string_view version;   // shown in the makefile header
    std::string makefile_name;  // the makefile; the response file is named after it
    std::string include_dir;
    std::string lib_dir;
    char model = '\0';    // memory-model letter: c, h, l, m, s or t
    char fp_mode = '\0';  // third character of the last -f option
    // Options routed to the compiler and the linker, each one preceded by a space.
    std::string tcc_opts;
    std::string tlink_opts;
};

}  // namespace prjgen
