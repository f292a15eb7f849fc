// The POSIX host of make_host.h: the name resolved as open_read resolves it.
#include <sys/stat.h>

#include "dos/host.h"
#include "dos/make_host.h"

namespace prjgen::dos {

bool file_time(const std::string& name, std::int64_t& seconds) {
    resolved_path r;
    struct stat st;
    if (!resolve_dos_path(name, r) || !r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::int64_t t = st.st_mtime;
    seconds = t - (t & 1);  // down to the even second, below zero too
    return true;
}

}  // namespace prjgen::dos
