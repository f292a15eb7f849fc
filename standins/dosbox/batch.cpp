/*
 * Puts together the DOS command that starts MAKE, refusing words that would arrive changed, and
 * escapes text for a batch file. Each word is checked before it is appended. The length is checked
 * last and on the tail alone, since the program's name does not count toward the limit.
 */
#include "standins/dosbox/batch.h"

#include "dos/dos.h"

namespace prjgen::dosbox {
namespace {

const char* word_fault(const std::string& word) {
    if (word.empty()) return "DOS cannot pass an empty word";
    for (char c : word) {
        if (c == ' ' || c == '\t') return "DOS would split it at the blank";
        if (c == '<' || c == '>' || c == '|') return "a DOS batch file cannot carry <, > or |";
        // Without the cast, bytes above 127 could be negative and pass for control characters.
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "it holds a control character";
    }
    return nullptr;
}

}  // namespace

bool dos_command_line(const std::string& make_command, const std::vector<std::string>& words, std::string& line,
                      std::string& error) {
    // The command tail DOS MAKE receives: what follows the program's name in
    // the configured command, then the words.
    std::size_t name_end = make_command.find_first_of(" \t");
    // The blank stays in the tail: "MAKE -n" starts it as " -n", three characters, while "MAKE"
    // starts it empty.
    std::string tail = name_end == std::string::npos ? "" : make_command.substr(name_end);
    line = make_command;
    for (const auto& w : words) {
        if (const char* fault = word_fault(w)) {
            error = "cannot pass \"" + w + "\" to DOS MAKE: " + fault;
            return false;
        }
        line += " " + w;
        tail += " " + w;
    }
    if (tail.size() > dos::max_tail) {
        error = "cannot pass the words to DOS MAKE: its command tail would be " + std::to_string(tail.size()) +
                " characters long, and DOS allows " + std::to_string(dos::max_tail);
        return false;
    }
    return true;
}

std::string batch_literal(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c == '%') s += '%';
        s += c;
    }
    return s;
}

}  // namespace prjgen::dosbox
