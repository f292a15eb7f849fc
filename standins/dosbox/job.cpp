#include "standins/dosbox/job.h"

#include "standins/dosbox/batch.h"
#include "standins/dosbox/digits.h"

namespace prjgen::dosbox {

std::string job_batch(const config& cfg, const run_drives& drives, const std::string& command_line) {
    std::string s = "@ECHO OFF\r\n";
    // DOS keeps a current folder per drive for all programs: what one DOS
    // MAKE left is put back.
    for (char letter = 'A'; letter < 'Z'; ++letter)
        if (!cfg.drives[static_cast<std::size_t>(letter - 'A')].folder.empty())
            s += std::string("CD ") + letter + ":\\\r\n";
    s += std::string("CD ") + drives.private_folder + ":\\\r\n";
    s += std::string(1, drives.project) + ":\r\nCD \\\r\n";
    s += batch_literal(command_line) + "\r\n";
    return s;
}

std::string job_environment(const config& cfg) {
    // DOSBox's own environment; its SET puts an entry it changes at the end.
    bool has_path = false;
    for (const auto& e : cfg.dos_environment) has_path = has_path || e.text.compare(0, 5, "PATH=") == 0;
    std::string block;
    if (!has_path) {
        block += "PATH=Z:\\";
        block += '\0';
    }
    block += "COMSPEC=Z:\\COMMAND.COM";
    block += '\0';
    for (const auto& e : cfg.dos_environment) {
        block += e.text;
        block += '\0';
    }
    block += '\0';
    return block;
}

bool environment_fits(const config& cfg, std::string& error) {
    const std::size_t size = job_environment(cfg).size();
    if (size <= environment_limit) return true;
    // The block up to the end of each entry in turn (what DOSBox sets itself,
    // the entries so far with a NUL after each, the last NUL) until it passes.
    std::size_t upto = size;
    for (const auto& e : cfg.dos_environment) upto -= e.text.size() + 1;
    int line = 0;
    for (const auto& e : cfg.dos_environment) {
        upto += e.text.size() + 1;
        line = e.line;
        if (upto > environment_limit) break;
    }
    error = cfg.file + ":" + std::to_string(line) + ": the set entries come to " + std::to_string(upto) +
            " bytes with this one, more than the " + std::to_string(environment_limit) + " a DOS environment holds";
    return false;
}

namespace {

// True when text is some of the letters of changed_letters, each once, in
// their order.
bool changed_text(std::string_view text) {
    std::size_t at = 0;
    for (char c : text) {
        const std::size_t i = changed_letters.find(c, at);
        if (i == std::string_view::npos) return false;
        at = i + 1;
    }
    return !text.empty();
}

}  // namespace

bool parse_done(std::string_view text, job_end& end) {
    if (text.size() < 3 || text.substr(text.size() - 2) != "\r\n") return false;
    std::string_view body = text.substr(0, text.size() - 2);
    end.changed.clear();
    if (body[0] == 'L' || body[0] == 'N') {
        const std::size_t blank = body.find(' ');
        if (blank != std::string_view::npos) {
            if (!changed_text(body.substr(blank + 1))) return false;
            end.changed = body.substr(blank + 1);
            body = body.substr(0, blank);
        }
    }
    switch (body[0]) {
        case 'L': end.kind = job_end::level; break;
        case 'N': end.kind = job_end::no_program; return body.size() == 1;
        case 'E': end.kind = job_end::shell_failed; break;
        case 'O': end.kind = job_end::output_failed; break;
        default: return false;
    }
    int n = 0;
    if (body.size() > 6 || !parse_digits(body.substr(1), n)) return false;
    if (end.kind == job_end::level && n > 255) return false;
    end.code = n;
    return true;
}

int job_level(const job_end& end) { return end.kind == job_end::level ? end.code : 255; }

}  // namespace prjgen::dosbox
