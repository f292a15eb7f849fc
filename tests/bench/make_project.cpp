// Writes a synthetic project file: make_project MODULES FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "synthetic_project.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    unsigned long long modules = argc == 3 ? std::strtoull(argv[1], &end, 10) : 0;
    // end is still null when the argument count is wrong. A count such as 10x leaves end at the x
    // and is refused.
    if (argc != 3 || !end || *end != '\0' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: make_project MODULES FILE\n");
        return 2;
    }
    std::string text = prjgen::bench::synthetic_project(modules);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that it runs even after a short write; it can also report buffered
    // bytes that failed to reach the file.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
