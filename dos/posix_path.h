// DOS names on a case-sensitive POSIX file system.
#pragma once

#include <string>
#include <string_view>

namespace prjgen::dos {

struct resolved_path {
    std::string host;     // the host path to use
    bool exists = false;  // false: every directory was found, but not the last component
};

// Resolves a DOS path one component at a time: '\' and '/' both separate; an
// entry named exactly like the component is taken first, otherwise the first
// entry in byte order whose upper-cased name equals the upper-cased component.
// When the last component is not found, host names it as spelled in the
// directory found. False when a directory on the way is missing or is not a
// directory, or the path is empty or begins with a drive letter.
bool resolve_dos_path(std::string_view dos_path, resolved_path& out);

}  // namespace prjgen::dos
