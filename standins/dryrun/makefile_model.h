// The stand-in MAKE.EXE's view of a makefile: macros and rules, read from
// the text of the file.
//
// Line forms, decided in this order for each line (a trailing carriage
// return is dropped first, so CRLF and LF files read alike):
//  - empty, or blanks (spaces and tabs) only: ignored;
//  - first character a tab: a command of the most recent rule line (lines
//    of other forms may come between); before any rule it is malformed;
//  - first non-blank character `#`: a comment (`#` elsewhere is an ordinary
//    character, so names such as a#b.c are kept whole);
//  - an `=` outside `$( )` before the rule colon (or with no colon): a macro
//    definition NAME=value, both trimmed of blanks; the name holds no blank;
//  - a rule colon outside `$( )`: a rule `target ...: dep ...`. The rule
//    colon is the first `:` followed by a blank or the end of the line, so
//    a drive letter (C:\TC\LIB) inside a name does not end the targets;
//    when no colon is followed by a blank, the first colon is taken;
//  - anything else is malformed.
// Only a rule line continues: a backslash as its last character is dropped
// and the next line, less its leading blanks, is joined on after a space.
// Elsewhere a final backslash is an ordinary character, as in a directory
// macro such as INC=C:\TC\INCLUDE\.
//
// `$(NAME)` is expanded as each line is read, with the values in force at
// that point: in macro values, targets, dependencies and commands. Words
// are separated by spaces and tabs.
//
// Several rule lines may name one target, but DOS MAKE lets only one of them
// carry commands: commands under a second rule line of a target that has
// commands from another are not added, and the line is noted, so that
// command_listing can stop there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "standins/dryrun/macro_text.h"

namespace prjgen::dryrun {

// A name on a rule line, with the line it was read from.
struct name_at {
    std::string name;  // macros expanded
    int line = 0;      // 1-based, where its rule line begins
};

struct rule {
    name_at target;                     // as first written
    std::vector<name_at> deps;          // words, in order
    std::vector<std::string> commands;  // leading blanks removed, macros expanded
    int commands_from = 0;              // the rule line the commands came under (0: none yet)
    int commands_again = 0;             // the first other rule line with commands for it (0: none)
};

struct makefile_model {
    // One rule per target, in order of first appearance. Rule lines naming a
    // target already known (without regard to ASCII case: these are DOS
    // names) add their dependencies and commands to its rule.
    std::vector<rule> rules;
    std::unordered_map<std::string, std::size_t> index;  // upper-cased target -> rules
    macro_table macros;                                  // values at the end of the file
};

// What would stop DOS MAKE, and where.
struct makefile_fault {
    int line = 0;        // 1-based line where the offending line or its rule begins (0: the command line)
    std::string reason;  // e.g. "command line before any rule"
};

// Reads text into model (which should start empty). Returns false when a
// line is malformed, with every such line in faults, in line order. Reading
// goes on past a malformed line, so that one run names them all: the line is
// left out, and so are the commands under a malformed line that may have been
// meant as a rule (they would belong to that rule), without faults of their
// own. The model is then incomplete.
bool parse_makefile(std::string_view text, makefile_model& model, std::vector<makefile_fault>& faults);

// Index of the rule for target name, without regard to ASCII case, or npos.
std::size_t find_rule(const makefile_model& model, std::string_view name);

}  // namespace prjgen::dryrun
