// The Win32 host of make_host.h: Windows speaks DOS names, so the name goes
// to it as it is.
#include <windows.h>

#include "dos/make_host.h"

namespace prjgen::dos {

bool file_time(const std::string& name, std::int64_t& seconds) {
    // Opened for its attributes only; a directory does not open this way and
    // a device (CON, NUL) is no disk file.
    HANDLE h = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME written;
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    if (!ok) return false;
    // 100-nanosecond steps since 1601-01-01 to seconds since 1970-01-01.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    const std::int64_t t = ticks / 10000000 - 11644473600;
    seconds = t - (t & 1);
    return true;
}

}  // namespace prjgen::dos
