// The target list of one project: the executable node, then one target per
// module line, each with its dependency chain.
#pragma once

#include <string>

#include "convert/convert_project.h"
#include "convert/node.h"

namespace prjgen {

// Owns every node of one conversion; they are released together.
struct target_list {
    dos::heap heap;
    node* first = nullptr;        // the executable node
    char exe_name[name_size]{};   // its name, given after the node is made
};

// Makes the executable node (the first of the list), without a name.
// Reports "Can not allocate memory" on failure.
int start_list(target_list& list);

// Names the executable node after the project file: lower-cased, extension
// forced to "exe".
int name_executable(target_list& list, const std::string& project);

// Reads the project text into targets and dependencies, in pieces of at most
// 255 characters, lower-casing the text in place; then completes the last
// target, adds the executable's objects, then the own sources of targets with
// dependencies. Messages name the project. Nodes keep their names in the text
// where they can (the separator after such a word becomes its terminator), so
// the text must outlive the list and stay unchanged.
int build_targets(target_list& list, std::string& text, const std::string& project);

// Writes the message for a name that does not fit a node.
void report_long_name(const std::string& project, std::string_view name);

}  // namespace prjgen
