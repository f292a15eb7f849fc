// Filling the settings from the command line and the environment.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "driver/settings.h"

namespace prjgen {

enum class parse_result { ok, bad_model };

// Routes each argument to the MAKE, tcc or tlink options by its form, sets
// the memory model and floating-point mode, and keeps the last plain argument
// as the project name. Stops at a bad -m option and returns bad_model; the
// caller reports it.
parse_result parse_options(const std::vector<std::string>& args, settings& s, std::string& project);

// Upper-cases every entry in place and takes the include and library
// directories from the entries beginning with INCLUDE and LIB; the last such
// entry wins. An entry of that kind without '=', or whose value cannot be a
// DOS directory on this host, is passed over (still upper-cased).
void scan_environment(dos::environment& env, settings& s);

}  // namespace prjgen
