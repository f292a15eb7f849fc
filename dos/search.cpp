// The directory search, the same on every host: DOS name matching, and the
// list of matches a host fills.
#include <algorithm>

#include "dos/host.h"

namespace prjgen::dos {

namespace {

// Matches file names against DOS patterns and hands the matches out one at a time. Pattern and
// name are each split at the last dot, and the halves are compared separately without regard to
// case. A host collects names with add_match; first_match then sorts them, drops duplicates and
// rewinds, and find_next gives one name per call, so the adding must be over before first_match.
struct fields {
    std::string_view name, ext;
};

// "A.B.C" splits into "A.B" and "C". Without a dot the extension is empty, so "*.*" also matches
// "README".
fields split_fields(std::string_view s) {
    auto dot = s.rfind('.');
    if (dot == std::string_view::npos) return {s, {}};
    return {s.substr(0, dot), s.substr(dot + 1)};
}

bool match_field(std::string_view pat, std::string_view text) {
    std::size_t i = 0;
    for (; i < pat.size(); ++i) {
        char p = pat[i];
        if (p == '*') return true;
        if (i >= text.size()) {
            // Past the end of the text a '?' matches nothing and a '*' the
            // empty rest, ignoring whatever follows it.
            for (; i < pat.size() && pat[i] != '*'; ++i)
                if (pat[i] != '?') return false;
            return true;
        }
        if (p != '?' && ascii_upper(p) != ascii_upper(text[i])) return false;
    }
    return i == text.size();
}

}  // namespace

bool dos_match(std::string_view pattern, std::string_view name) {
    fields p = split_fields(pattern), n = split_fields(name);
    return match_field(p.name, n.name) && match_field(p.ext, n.ext);
}

bool dos_name_ok(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) return false;
        switch (c) {
            case ' ': case '"': case '*': case '+': case ',': case '/': case ':':
            case ';': case '<': case '=': case '>': case '?': case '[': case '\\':
            case ']': case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

void add_match(find_state& state, std::string_view name) {
    std::string& m = state.matches.emplace_back(name);
    for (char& c : m) c = ascii_upper(c);
}

bool first_match(find_state& state, std::string& name) {
    std::sort(state.matches.begin(), state.matches.end());
    // unique drops only neighbours, so it relies on the sort; names differing only in case became
    // equal in add_match.
    state.matches.erase(std::unique(state.matches.begin(), state.matches.end()), state.matches.end());
    state.next = 0;
    return find_next(state, name);
}

bool find_next(find_state& state, std::string& name) {
    if (state.next >= state.matches.size()) return false;
    name = state.matches[state.next++];
    return true;
}

}  // namespace prjgen::dos
