// What a make would run for a makefile: the commands of the targets that are
// out of date, in the order it runs them, or why DOS MAKE would stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "standins/dryrun/makefile_model.h"

namespace prjgen::dryrun {

// The files the makefile's names pick: the upper-cased name (dos::ascii_upper) and
// the time the file was last written. A name not in the table is no file.
using file_times = std::unordered_map<std::string, std::int64_t>;

struct listing {
    std::string goal;                   // the one given, or the first rule's target ("" when none)
    std::vector<std::string> commands;  // in the order they would run
    std::vector<std::string> notes;     // one line per dependency dropped to break a cycle
    bool up_to_date = false;            // no target reached was out of date
    // Where and why DOS MAKE would stop, each naming the name, in line order
    // (line 0, the goal of the command line, first); empty when it would not.
    // When there are any, commands is empty.
    std::vector<makefile_fault> refusals;
};

// Making goal (the first rule's target when goal is empty) as `make -n`
// would: each rule reached is visited once, after the rules of its
// dependencies, in dependency order. A target is out of date when it is no
// file, or when one of its dependencies is newer than it or was itself out
// of date; only the commands of targets out of date are listed. A dependency
// without a rule must be a file; a name DOS cannot hold (dos_name_fault), a
// goal that is neither a target nor a file and a target with commands in two
// rules would stop DOS MAKE too. Each of those is a refusal, and the walk
// goes on past it, so that one listing names them all: a name DOS cannot
// hold is still made by its rule if it has one (and is not also reported as
// missing if it has none). A dependency that leads back to a target still
// being made is dropped, with a note. The walk uses an explicit stack, so
// chains of any length are safe.
listing command_listing(const makefile_model& model, std::string_view goal, const file_times& files);

}  // namespace prjgen::dryrun
