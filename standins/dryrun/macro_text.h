// Macro references in the stand-in's makefile text.
//
// A reference is `$(NAME)`: it ends at the first `)` after its `$(`, so
// nothing nests. A `$` that is not followed by `(` is an ordinary character
// (the makefiles this stand-in reads never use `$$` or one-letter macros).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace prjgen::dryrun {

// Macro name -> value. Names compare with case, as make's do.
using macro_table = std::unordered_map<std::string, std::string>;

// True when every `$(` in text has a closing `)`.
bool refs_terminated(std::string_view text);

// Position of the first c in text outside any `$( )` reference, or npos.
// An unterminated reference runs to the end of text.
std::size_t find_outside_refs(std::string_view text, char c, std::size_t from = 0);

// Text with each `$(NAME)` replaced by NAME's value in macros; an undefined
// macro expands to nothing. Values are inserted as they are, not rescanned.
// Call only on text for which refs_terminated holds.
std::string expand_macros(std::string_view text, const macro_table& macros);

}  // namespace prjgen::dryrun
