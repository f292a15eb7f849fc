// The POSIX host of make_host.h: the name resolved as open_read resolves it.
#include <sys/stat.h>

#include "dos/host.h"
#include "dos/make_host.h"

namespace prjgen::dos {

bool file_time(const std::string& name, std::int64_t& seconds) {
    std::string path;
    struct stat st;
    if (!dos_file_in("", name, path) || stat(path.c_str(), &st) != 0) return false;
    const std::int64_t t = st.st_mtime;
    seconds = t - (t & 1);  // down to the even second, below zero too
    return true;
}

}  // namespace prjgen::dos
