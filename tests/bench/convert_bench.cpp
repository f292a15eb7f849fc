// convert_project on synthetic projects of 1,000, 10,000 and 100,000
// modules, inside one process: each run reads the project file and writes
// the makefile and the response file, in a scratch directory of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "convert/convert_project.h"
#include "driver/settings.h"
#include "synthetic_project.h"

namespace fs = std::filesystem;

namespace {

const char* const project_name = "BENCH.PRJ";

// A scratch directory that is the current one for its lifetime and is
// removed with everything in it afterwards.
struct scratch_dir {
    fs::path previous = fs::current_path();
    fs::path path;
    scratch_dir() {
        std::string tmpl = (fs::temp_directory_path() / "prjgen-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        path = tmpl;
        fs::current_path(path);
    }
    ~scratch_dir() {
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(path, ec);
    }
};

// Sends the standard output to /dev/null for its lifetime: the conversion
// writes a progress line per project, which would mix with the report.
struct quiet_stdout {
    int saved = -1;
    quiet_stdout() {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

std::uintmax_t file_size(const char* name) {
    std::error_code ec;
    std::uintmax_t n = fs::file_size(name, ec);
    return ec ? 0 : n;
}

void convert(benchmark::State& state) {
    const auto modules = static_cast<std::size_t>(state.range(0));
    scratch_dir dir;
    const std::string text = prjgen::bench::synthetic_project(modules);
    std::ofstream(project_name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    const prjgen::convert_settings defaults = prjgen::default_conversion();

    int rc;
    {
        quiet_stdout quiet;
        rc = prjgen::convert_project(defaults, project_name);  // warms the cache and creates the files
        if (rc == 0)
            for (auto _ : state) benchmark::DoNotOptimize(rc = prjgen::convert_project(defaults, project_name));
    }
    if (rc != 0) {
        state.SkipWithError("convert_project failed");
        return;
    }
    const auto out = file_size("MAKEFILE.MAK") + file_size("makefile.rsp");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(modules));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size() + out));
    state.counters["in_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["out_MB"] = static_cast<double>(out) / 1e6;
}

}  // namespace

BENCHMARK(convert)
    ->Name("convert_project")
    ->ArgName("modules")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
