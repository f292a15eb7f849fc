// The emulator's side of a run: the DOS drives and the DOSBox configuration
// file that mounts them and runs the job server.
#pragma once

#include <string>

#include "standins/dosbox/config.h"

namespace prjgen::dosbox {

// The drives of a run besides the configured ones: the current directory's
// and the private folder's.
struct run_drives {
    char project = 0;
    char private_folder = 0;
};

// The first letter from D: that the configuration leaves free for the current
// directory and the next free one after it for the private folder (Z: is the
// emulator's own). False when fewer than two are free.
bool choose_drives(const config& cfg, run_drives& drives);

// The text of a MOUNT command for the host folder, or "" when the folder
// cannot be written in one (it holds a double quote or a control character).
std::string mount_command(char letter, const std::string& folder);

// The emulator's configuration file: headless and silent settings, full speed
// (core=dynamic and cycles=fixed 1000000 in [cpu], each unless the
// configuration sets it), the configured settings after them (so that they
// win), and an [autoexec] section that mounts the configured drives, the
// current directory and the private folder, runs the job server (a DOS path
// on the private folder's drive) from that drive, and ends the emulator when
// it ends.
// False, with error, when a folder cannot be mounted.
bool emulator_conf(const config& cfg, const run_drives& drives, const std::string& project_folder,
                   const std::string& private_folder, const std::string& server, std::string& text, std::string& error);

}  // namespace prjgen::dosbox
