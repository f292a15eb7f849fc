// File-name helpers: extensions and ASCII case folding, in place.
#pragma once

#include <string>
#include <string_view>

namespace prjgen {

// Adds ext when the name has no '.', with a '.' before it unless ext begins
// with one. Returns the name.
std::string& default_ext(std::string& name, std::string_view ext);
// Cuts the name at its first '.' and adds ext, with a '.' before it unless
// ext begins with one. Returns the name.
std::string& force_ext(std::string& name, std::string_view ext);

// What goes between a DOS directory and a file name joined to it: a '\\',
// unless the directory already ends in one.
inline std::string_view backslash_after(std::string_view dir) {
    return !dir.empty() && dir.back() == '\\' ? std::string_view() : std::string_view("\\");
}

// ASCII case folding: only A-Z and a-z change. They return their argument.
std::string& to_lower(std::string& s);
std::string& to_upper(std::string& s);

}  // namespace prjgen
