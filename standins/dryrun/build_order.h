// The order in which a make would run a makefile's commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standins/dryrun/makefile_model.h"

namespace prjgen::dryrun {

struct listing {
    std::vector<std::string> commands;  // in the order they would run
    std::vector<std::string> notes;     // one line per dependency dropped to break a cycle
};

// The commands that making goal would run (the first rule's target when goal
// is empty). Every target counts as out of date, so each rule reached runs
// once, after the rules of its dependencies, in dependency order. A name
// without a rule is a plain file taken as present: it adds nothing, and a
// goal without a rule gives an empty listing. A dependency that leads back
// to a target still being made is dropped, with a note. The walk uses an
// explicit stack, so chains of any length are safe.
listing command_listing(const makefile_model& model, std::string_view goal);

}  // namespace prjgen::dryrun
