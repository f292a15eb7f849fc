// File-name helpers: extensions and ASCII case folding, in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prjgen {

// The extension of a name: from its first '.' to the end, the '.' included;
// empty when the name has no '.'. Only the first '.' counts, even one in a
// directory part.
std::string_view extension_of(std::string_view name);

// Adds ext when the name has no '.', with a '.' before it unless ext begins
// with one. Returns the name.
std::string& default_ext(std::string& name, std::string_view ext);
// Cuts the name at its first '.' and adds ext, with a '.' before it unless
// ext begins with one. Returns the name.
std::string& force_ext(std::string& name, std::string_view ext);

// The same on a terminated name in a buffer of size bytes. They return the
// name, or nullptr, leaving it unchanged, when the result would not fit.
char* default_ext(char* name, std::size_t size, std::string_view ext);
char* force_ext(char* name, std::size_t size, std::string_view ext);

// ASCII case folding: only A-Z and a-z change. They return their argument.
char* to_lower(char* s);
char* to_upper(char* s);
std::string& to_lower(std::string& s);
std::string& to_upper(std::string& s);

}  // namespace prjgen
