// The configuration of the DOSBox MAKE.EXE: which emulator to start, the host
// folder of each DOS drive, the DOS environment, the DOS command that runs
// MAKE, the time limit and extra emulator settings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace prjgen::dosbox {

// The name of the configuration file, matched without regard to case.
inline constexpr const char* config_name = "DOSBOX.CFG";

struct drive_folder {
    std::string folder;  // the host folder; "" when the drive is not given
    int line = 0;        // the line of the configuration that gives it
};

// One emulator setting: name=value in the section [section].
struct emulator_setting {
    std::string section, name, value;
};

// One entry of the DOS environment, NAME=value.
struct set_entry {
    std::string text;
    int line = 0;  // the line of the configuration that gives it
};

struct config {
    std::string file;  // the file the settings come from, as messages name it
    std::string emulator = "dosbox";
    std::array<drive_folder, 26> drives;       // A: to Z:
    std::vector<set_entry> dos_environment;  // in the file's order
    std::string make_command = "MAKE";
    int time_limit = 600;  // seconds
    std::vector<emulator_setting> settings;
    bool share = true;  // the projects of one run share one emulator
};

// Reads the text of a configuration file into cfg. Lines are `key = value`,
// `#` begins a comment line, blank lines are passed over; keys are matched
// without regard to case; a UTF-8 byte-order mark at the start is passed
// over. A relative folder or emulator path is taken in folder, the file's
// own. False on the first faulty line, with error "FILE:LINE: what is wrong",
// FILE being `file`.
bool parse_config(std::string_view text, const std::string& file, const std::string& folder, config& cfg,
                  std::string& error);

// Finds the configuration file (in the current directory, else in this
// program's own folder; the first found is used alone), reads it, and checks
// that each drive's folder is there. False with error naming the file, and
// the line where there is one. Messages name a file of the current directory
// by its name, one beside the program by its full path.
bool load_config(config& cfg, std::string& error);

}  // namespace prjgen::dosbox
