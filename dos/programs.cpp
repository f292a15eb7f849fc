// How a started DOS program sees its command tail, the same on every host.
#include "dos/host.h"

namespace prjgen::dos {

std::vector<std::string> split_tail(std::string_view tail) {
    std::vector<std::string> args;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;  // "" is an empty argument of its own
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) args.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) args.push_back(std::move(word));
    return args;
}

void say_dos_program_passed_over(std::string_view folder) {
    static bool said = false;
    if (said) return;
    said = true;
    err("MAKE.EXE in " + (folder.empty() ? std::string("the current directory") : std::string(folder)) +
        " is a DOS program; passed over for the next one on the PATH.\n");
}

}  // namespace prjgen::dos
