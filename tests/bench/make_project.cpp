// Writes a synthetic project file, and with --tree the sources it names
// beside it, as a real project's folder holds them:
//   make_project MODULES FILE [--tree]
// The tree: for each module its .c file, which includes its headers, and
// the headers; the object files and libraries the project lists (empty);
// and BENCH.pro, a qmake project of the same sources, for comparing peers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "synthetic_project.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::perror(path.c_str());
    return ok;
}

std::string folder_of(const std::string& file) {
    std::size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    bool tree = argc == 4 && std::strcmp(argv[3], "--tree") == 0;
    unsigned long long modules = argc == 3 || tree ? std::strtoull(argv[1], &end, 10) : 0;
    if (!(argc == 3 || tree) || !end || *end != '\0' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: make_project MODULES FILE [--tree]\n");
        return 2;
    }
    if (!write_file(argv[2], prjgen::bench::synthetic_project(modules))) return 1;
    if (!tree) return 0;
    const std::string dir = folder_of(argv[2]);
    std::string pro = "TEMPLATE = app\nTARGET = bench\nCONFIG -= qt\nCONFIG += console\n";
    for (const auto& file : prjgen::bench::synthetic_sources(modules)) {
        if (!write_file(dir + file.name, file.text)) return 1;
        std::size_t dot = file.name.rfind('.');
        std::string ext = dot == std::string::npos ? "" : file.name.substr(dot);
        if (ext == ".c") pro += "SOURCES += " + file.name + "\n";
        if (ext == ".h") pro += "HEADERS += " + file.name + "\n";
    }
    return write_file(dir + "BENCH.pro", pro) ? 0 : 1;
}
