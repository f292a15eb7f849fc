// The matches of a directory search, collected the same way on every host.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace prjgen::dos {

// Adds the host name of an entry that passed the host's tests and matched.
void add_match(find_state& state, std::string_view name);

// Puts the matches in their final form (upper-cased, each once, in ascending
// byte order) and yields the first; false when there is none.
bool first_match(find_state& state, std::string& name);

}  // namespace prjgen::dos
