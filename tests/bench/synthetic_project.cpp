/*
 * Builds the text in one loop over a zero-based module index. Remainders of that index decide
 * which headers, letter case and extra lines a module gets, so nothing varies between runs.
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
        // Module 5 gets common05.h above and, from 5 * 7 + 3 = 38, common06.h here. The two never
        // coincide: their numbers differ by 6i + 3, which is odd and so no multiple of 32.
        if (i % 5 == 0) line += ", " + shared(i * 7 + 3);
        line += ")\r\n";
        text += i % 10 == 9 ? upper(line) : line;
        if (i % 100 == 99) text += numbered('o', i, ".obj") + "\r\n";
        if (i % 500 == 499) text += numbered('a', i, ".obj") + " (" + numbered('a', i, ".h") + ")\r\n";
        if (i % 1000 == 999) text += numbered('l', i, ".lib") + "\r\n";
    }
    return text;
}

}  // namespace prjgen::bench
