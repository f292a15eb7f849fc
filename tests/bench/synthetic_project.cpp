/*
 * Builds a repeatable project listing, and the set of source files to go with it, from nothing but
 * a module count. Both builders walk the same indices and apply the same remainder tests, so a
 * change to the headers or extra entries in one must be made in the other too, or the listing and
 * the files stop matching.
 */
#include "synthetic_project.h"

#include <cstdio>

namespace prjgen::bench {
namespace {

constexpr std::size_t shared_headers = 32;

// A fixed-width name, so that every module's line has the same length
// whatever the count.
std::string numbered(char prefix, std::size_t i, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%06zu%s", prefix, i, suffix);
    return name;
}

// The index wraps at 32, so callers may pass a module number as it is: 35 gives common03.h.
std::string shared(std::size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "common%02zu.h", k % shared_headers);
    return name;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string synthetic_project(std::size_t modules) {
    std::string text;
    text.reserve(modules * 48);
    for (std::size_t i = 0; i < modules; ++i) {
        std::string line = numbered('m', i, "") + " (" + numbered('m', i, ".h");
        if (i % 2 == 0) line += ", " + numbered('m', i, "p.h");
        line += ", " + shared(i);
        // Never repeats the header just added: the indices differ by 6 * i + 3, which is odd and
        // so no multiple of 32. Module 5 gets common05.h and common06.h (38 % 32).
        if (i % 5 == 0) line += ", " + shared(i * 7 + 3);
        line += ")\r\n";
        // Extensions change case too: module 9 is listed as M000009 (M000009.H, COMMON09.H),
        // though its files have lower-case names.
        text += i % 10 == 9 ? upper(line) : line;
        if (i % 100 == 99) text += numbered('o', i, ".obj") + "\r\n";
        if (i % 500 == 499) text += numbered('a', i, ".obj") + " (" + numbered('a', i, ".h") + ")\r\n";
        if (i % 1000 == 999) text += numbered('l', i, ".lib") + "\r\n";
    }
    return text;
}

std::vector<source_file> synthetic_sources(std::size_t modules) {
    std::vector<source_file> files;
    auto include = [](const std::string& header) { return "#include \"" + header + "\"\n"; };
    for (std::size_t k = 0; k < shared_headers && k < modules; ++k) files.push_back({shared(k), "/* shared */\n"});
    for (std::size_t i = 0; i < modules; ++i) {
        std::string c = include(numbered('m', i, ".h"));
        files.push_back({numbered('m', i, ".h"), "int f" + std::to_string(i) + "(void);\n"});
        if (i % 2 == 0) {
            c += include(numbered('m', i, "p.h"));
            files.push_back({numbered('m', i, "p.h"), "/* private */\n"});
        }
        c += include(shared(i));
        if (i % 5 == 0) c += include(shared(i * 7 + 3));
        files.push_back({numbered('m', i, ".c"), c + "int f" + std::to_string(i) + "(void) { return 0; }\n"});
        if (i % 100 == 99) files.push_back({numbered('o', i, ".obj"), {}});
        if (i % 500 == 499) {
            files.push_back({numbered('a', i, ".obj"), {}});
            files.push_back({numbered('a', i, ".h"), {}});
            // The project lists only a header for this object file, and the conversion then
            // compiles the source named after it, so that source must exist.
            files.push_back({numbered('a', i, ".c"), include(numbered('a', i, ".h"))});
        }
        if (i % 1000 == 999) files.push_back({numbered('l', i, ".lib"), {}});
    }
    return files;
}

}  // namespace prjgen::bench
