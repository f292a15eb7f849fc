// Preloaded into prjgen by write_back_bench.sh: times each rename over an
// output (a name not beginning with '.') by its own clock, with no tracer
// in between, and appends the microseconds it took, one a line, to the file
// named by PRJGEN_RENAME_TIMES.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int times = -1;

__attribute__((constructor)) void open_times() {
    if (const char* path = std::getenv("PRJGEN_RENAME_TIMES")) times = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

double now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using rename_fn = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    double start = now_us();
    int rc = real(from, to);
    double took = now_us() - start;
    const char* name = std::strrchr(to, '/');
    name = name ? name + 1 : to;
    if (times >= 0 && name[0] != '.') {
        char line[32];
        int n = std::snprintf(line, sizeof line, "%.1f\n", took);
        if (n > 0) [[maybe_unused]] ssize_t written = ::write(times, line, static_cast<std::size_t>(n));
    }
    return rc;
}
