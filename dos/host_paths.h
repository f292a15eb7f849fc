// Host paths: the calls on host path names that the tool's host layer
// (host.h) and the DOSBox MAKE.EXE's (supervise/supervise.h) both use. The
// host file (dos_posix.cpp, dos_win32.cpp) implements them.
#pragma once

#include <string>

namespace prjgen::dos {

// The folder part of a host path: all before its last separator ("" when it
// has none; the root stays the root).
std::string host_folder_of(const std::string& path);
// The host path of name taken in folder; name alone when it is a full path.
std::string host_path_in(const std::string& folder, const std::string& name);
// True when the host path names a directory (or a link to one).
bool is_directory(const std::string& path);

}  // namespace prjgen::dos
