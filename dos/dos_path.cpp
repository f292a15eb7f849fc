// The DOS path syntax both hosts share.
#include <algorithm>

#include "dos/host.h"

namespace prjgen::dos {

// Splits the first PATH entry into folders for the program search and screens environment values
// by their text alone, without touching the disk.
std::vector<std::string> path_elements(const environment& env, char separator) {
    std::vector<std::string> elements;
    auto entry = std::find_if(env.begin(), env.end(),
                              [](const std::string& e) { return e.compare(0, 5, "PATH=") == 0; });
    if (entry == env.end()) return elements;
    std::string_view list = std::string_view(*entry).substr(5);
    for (;;) {
        std::size_t cut = list.find(separator);
        // Empty elements are kept: "a::b" gives "a", "" and "b", and a bare "PATH=" gives one
        // empty element.
        elements.emplace_back(list.substr(0, cut));
        if (cut == std::string_view::npos) return elements;
        list.remove_prefix(cut + 1);
    }
}

bool could_be_dos_directory(std::string_view value) {
    if (value.find_first_of("; ") != std::string_view::npos) return false;
    // An empty value passes both tests.
    return !(host_paths_begin_with_slash && !value.empty() && value[0] == '/');
}

}  // namespace prjgen::dos
