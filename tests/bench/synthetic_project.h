// Synthetic project files for measuring the tool: N modules, each with its
// own header or two and one or two of a small set of shared headers, with a
// few object files and libraries among them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace prjgen::bench {

// The text of a project file of that many modules, with DOS line ends. The
// same count always gives the same bytes. Every tenth module is written in
// upper case; after every hundredth module comes an object file, after every
// five hundredth an object file with a header of its own, after every
// thousandth a library.
std::string synthetic_project(std::size_t modules);

// The files the project of that many modules names, in lower case: each
// module's .c file (which includes the headers the project lists for it) and
// headers, and the object files and libraries (empty).
struct source_file {
    std::string name, text;
};
std::vector<source_file> synthetic_sources(std::size_t modules);

}  // namespace prjgen::bench
