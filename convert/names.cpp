#include "convert/names.h"

#include <cstring>

#include "dos/dos.h"

namespace prjgen {
namespace {

// The text that turns name into its result: where to cut it and what to add.
struct edit {
    std::size_t keep;
    bool dot;
    std::string_view ext;
};

edit plan(std::string_view name, std::string_view ext, bool force) {
    std::size_t dot = name.find('.');
    bool add_dot = ext.empty() || ext[0] != '.';
    if (dot != std::string_view::npos)
        return force ? edit{dot, add_dot, ext} : edit{name.size(), false, {}};
    return {name.size(), add_dot, ext};
}

void apply_edit(std::string& name, const edit& e) {
    name.resize(e.keep);
    if (e.dot) name += '.';
    name += e.ext;
}

char* apply_edit(char* name, std::size_t size, const edit& e) {
    std::size_t len = e.keep + (e.dot ? 1 : 0) + e.ext.size();
    if (len >= size) return nullptr;
    char* p = name + e.keep;
    if (e.dot) *p++ = '.';
    // An empty extension may have no data at all: memcpy must not see it.
    if (!e.ext.empty()) std::memcpy(p, e.ext.data(), e.ext.size());
    name[len] = '\0';
    return name;
}

}  // namespace

std::string& default_ext(std::string& name, std::string_view ext) {
    apply_edit(name, plan(name, ext, false));
    return name;
}

std::string& force_ext(std::string& name, std::string_view ext) {
    apply_edit(name, plan(name, ext, true));
    return name;
}

char* default_ext(char* name, std::size_t size, std::string_view ext) {
    return apply_edit(name, size, plan(name, ext, false));
}

std::string& to_lower(std::string& s) {
    for (char& c : s) c = dos::ascii_lower(c);
    return s;
}

std::string& to_upper(std::string& s) {
    for (char& c : s) c = dos::ascii_upper(c);
    return s;
}

}  // namespace prjgen
