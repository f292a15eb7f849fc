#include "standins/dosbox/batch.h"

#include "dos/dos.h"

namespace prjgen::dosbox {
namespace {

const char* word_fault(const std::string& word) {
    if (word.empty()) return "DOS cannot pass an empty word";
    for (char c : word) {
        if (c == ' ' || c == '\t') return "DOS would split it at the blank";
        if (c == '<' || c == '>' || c == '|') return "a DOS batch file cannot carry <, > or |";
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

std::string errorlevel_ladder(const std::string& level_file) {
    std::string s;
    for (int n = 255; n >= 1; --n) s += "IF ERRORLEVEL " + std::to_string(n) + " GOTO L" + std::to_string(n) + "\r\n";
    // The space before > keeps "0>" from reading as a handle number to the
    // shells that know them.
    s += "ECHO 0 >" + level_file + "\r\nGOTO END\r\n";
    for (int n = 255; n >= 1; --n)
        s += ":L" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + " >" + level_file + "\r\nGOTO END\r\n";
    s += ":END\r\n";
    return s;
}

std::string batch_text(const config& cfg, const batch_files& files, const std::string& command_line) {
    std::string s = "@ECHO OFF\r\n";
    for (const auto& entry : cfg.dos_environment) s += "SET " + entry + "\r\n";  // hold no %
    s += std::string(1, files.project_drive) + ":\r\nCD \\\r\n";
    s += files.preset + "\r\n";
    s += batch_literal(command_line) + " >" + files.output + "\r\n";
    s += errorlevel_ladder(files.level);
    return s;
}

std::string_view preset_program() {
    static const char bytes[] = {'\xB8', '\xFF', '\x4C', '\xCD', '\x21'};  // mov ax,4CFFh; int 21h
    return {bytes, sizeof bytes};
}

bool parse_level(std::string_view text, int& level) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int n = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4; ++i, ++digits)
        n = n * 10 + (text[i] - '0');
    for (; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\r' && text[i] != '\n') return false;
    if (digits == 0 || n > 255) return false;
    level = n;
    return true;
}

}  // namespace prjgen::dosbox
