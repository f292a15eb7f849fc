/*
 * Checks a path part by part from the left and returns the first fault as text, an empty string
 * meaning none. The drive and one leading separator are taken off first, so part_fault sees single
 * names without separators. outside_the_folder uses the same drive and separator tests but does
 * not check the rest of the name.
 */
#include "standins/dryrun/dos_names.h"

#include <cstring>

namespace prjgen::dryrun {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view name) {
    const char c = name.empty() ? '\0' : name[0];
    return name.size() >= 2 && name[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool refused(char c) {
    const auto u = static_cast<unsigned char>(c);
    // strchr also finds the terminating NUL, hence the test for it, though u < 0x20 has refused
    // NUL already. The unsigned value keeps bytes from 0x80 up from counting as control
    // characters.
    return u < 0x20 || (c != '\0' && std::strchr(" \"*+,./:;<=>?[\\]|", c) != nullptr);
}

bool any_refused(std::string_view text) {
    for (char c : text)
        if (refused(c)) return true;
    return false;
}

std::string part_fault(std::string_view part) {
    if (part == "." || part == "..") return "";
    const std::size_t dot = part.find('.');
    // Without a dot, npos makes the whole part the field.
    const std::string_view field = part.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
    if (field.empty()) return "nothing before the dot";
    if (ext.find('.') != std::string_view::npos) return "more than one dot";
    if (any_refused(field) || any_refused(ext)) return "a character DOS refuses";
    if (field.size() > 8) return "more than 8 characters before the dot";
    if (ext.size() > 3) return "more than 3 characters after the dot";
    return "";
}

}  // namespace

std::string dos_name_fault(std::string_view name) {
    if (has_drive(name)) name.remove_prefix(2);
    if (name.empty()) return "no file name";
    std::size_t at = is_separator(name[0]) ? 1 : 0;
    for (;;) {
        std::size_t end = at;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(at, end - at);
        // An empty last part comes from a trailing separator, as in "LIB\"; an empty one before
        // that comes from two separators in a row.
        if (part.empty()) return end == name.size() ? "no file name" : "an empty folder name";
        const std::string fault = part_fault(part);
        if (!fault.empty()) return fault;
        if (end == name.size()) return "";
        at = end + 1;
    }
}

bool outside_the_folder(std::string_view name) {
    return has_drive(name) || (!name.empty() && is_separator(name[0]));
}

}  // namespace prjgen::dryrun
