/*
 * Names gathered by add_match are sorted and stripped of duplicates in first_match, then find_next
 * walks them by index.
 */
#include "dos/find_list.h"

#include <algorithm>

#include "dos/dos.h"

namespace prjgen::dos {

void add_match(find_state& state, std::string_view name) {
    std::string& m = state.matches.emplace_back(name);
    for (char& c : m) c = ascii_upper(c);
}

bool first_match(find_state& state, std::string& name) {
    // unique drops only neighbouring duplicates, so the sort comes first: B, A, B ends as A, B.
    std::sort(state.matches.begin(), state.matches.end());
    state.matches.erase(std::unique(state.matches.begin(), state.matches.end()), state.matches.end());
    state.next = 0;
    return find_next(state, name);
}

bool find_next(find_state& state, std::string& name) {
    // Once the matches run out, name keeps its last value.
    if (state.next >= state.matches.size()) return false;
    name = state.matches[state.next++];
    return true;
}

}  // namespace prjgen::dos
