/*
 * Both extension helpers work in two steps: plan picks the cut and the suffix without touching the
 * name, then apply_edit changes it in place.
 */
#include "convert/names.h"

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
    // The first '.' counts, even one in a directory part: forcing "BAK" on "a.b.c" keeps 1
    // character and gives "a.BAK".
    if (dot != std::string_view::npos)
        return force ? edit{dot, add_dot, ext} : edit{name.size(), false, {}};
    return {name.size(), add_dot, ext};
}

void apply_edit(std::string& name, const edit& e) {
    // The name changes before e.ext is read, so ext must not view the name's own text.
    name.resize(e.keep);
    if (e.dot) name += '.';
    name += e.ext;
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

std::string& to_lower(std::string& s) {
    for (char& c : s) c = dos::ascii_lower(c);
    return s;
}

std::string& to_upper(std::string& s) {
    for (char& c : s) c = dos::ascii_upper(c);
    return s;
}

}  // namespace prjgen
