/*
 * Scans text for $(NAME) references, which all three functions recognise through starts_ref and
 * ref_end. A reference runs to the first closing parenthesis, so references do not nest. Each loop
 * moves i to that parenthesis and lets its own increment step past it.
 */
#include "standins/dryrun/macro_text.h"

namespace prjgen::dryrun {

namespace {

// Where the reference starting at text[at] ("$(") ends: the position of its
// `)`, or npos when it has none.
std::size_t ref_end(std::string_view text, std::size_t at) {
    return text.find(')', at + 2);
}

bool starts_ref(std::string_view text, std::size_t at) {
    return text[at] == '$' && at + 1 < text.size() && text[at + 1] == '(';
}

}  // namespace

bool refs_terminated(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_ref(text, i)) continue;
        const std::size_t end = ref_end(text, i);
        if (end == std::string_view::npos) return false;
        i = end;
    }
    return true;
}

std::size_t find_outside_refs(std::string_view text, char c, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (starts_ref(text, i)) {
            const std::size_t end = ref_end(text, i);
            // An unterminated reference takes in the rest of the text, so no c after it counts as
            // outside.
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end;
            continue;
        }
        if (text[i] == c) return i;
    }
    return std::string_view::npos;
}

std::string expand_macros(std::string_view text, const macro_table& macros) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_ref(text, i)) {
            out += text[i];
            continue;
        }
        const std::size_t end = ref_end(text, i);
        if (end == std::string_view::npos) {  // guarded by refs_terminated; keep the rest as is
            out.append(text.substr(i));
            break;
        }
        // For "$(CC)" at i = 0, end is 4, and the name is the 2 characters from position 2.
        const auto found = macros.find(std::string(text.substr(i + 2, end - i - 2)));
        // An undefined macro expands to nothing. A value found is added without being scanned
        // again, so references inside it stay as written.
        if (found != macros.end()) out += found->second;
        i = end;
    }
    return out;
}

}  // namespace prjgen::dryrun
