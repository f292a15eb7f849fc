/*
 * Finds, reads and checks the configuration that says which emulator to start and what DOS sees
 * inside it. The text is taken line by line, each key is brought to one spelling, and its value is
 * checked before it is stored in the config. The first fault ends the work with false and a
 * message that, for a faulty line, begins with the file name and line number. Whether the drive
 * folders exist is checked last, once the whole text has been accepted.
 */
#include "standins/dosbox/config.h"

#include <cstddef>

#include "dos/supervise/supervise.h"
#include "standins/dosbox/digits.h"
#include "standins/dosbox/job.h"

namespace prjgen::dosbox {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it is valid only as long as they are. A
// string of blanks alone gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The words of a key, upper-cased, blanks between them made one space.
std::string key_words(std::string_view key) {
    // For example, "time", a tab, two spaces and "Limit" become "TIME LIMIT", so the comparisons
    // in take_line need only one spelling.
    std::string words;
    for (std::size_t i = 0; i < key.size();) {
        if (is_blank(key[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < key.size() && !is_blank(key[j])) ++j;
        if (!words.empty()) words += ' ';
        words += dos::ascii_upper(key.substr(i, j - i));
        i = j;
    }
    return words;
}

// The cast matters where char is signed: without it bytes from 128 up would be negative and count
// as control characters. A tab is let through.
bool has_control(std::string_view s) {
    for (char c : s)
        if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) return true;
    return false;
}

// A value that goes into the DOS batch file: < > | would redirect or pipe.
const char* batch_fault(std::string_view value) {
    // The text returned is the second half of a message, to which the caller adds the subject;
    // null means the value can be used.
    if (value.find_first_of("<>|") != std::string_view::npos)
        return "holds <, > or |, which a DOS batch file cannot carry";
    if (has_control(value)) return "holds a control character";
    return nullptr;
}

bool is_name(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A bare program name is kept as written, while one with a slash, backslash or colon is resolved
// against the configuration's folder.
bool has_folder_part(std::string_view name) { return name.find_first_of("/\\:") != std::string_view::npos; }

struct line_reader {
    const std::string& file;
    int line = 0;
    std::string& error;
    // Returns false every time, so that a caller can record the message and give up in one
    // statement.
    bool fail(const std::string& what) {
        error = file + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

// From 1 to 9999999 seconds, in at most seven digits.
bool parse_seconds(std::string_view value, int& seconds) {
    int n = 0;
    // The length is tested first, which keeps the number well inside an int. It counts characters,
    // so 00000060 is refused although it means 60. On failure seconds keeps its old value.
    if (value.size() > 7 || !parse_digits(value, n) || n == 0) return false;
    seconds = n;
    return true;
}

// One `key = value` line; what it sets is marked in `seen` so that a key
// given twice is caught.
bool take_line(line_reader& r, std::string_view key_text, std::string_view value, const std::string& folder,
               config& cfg, std::vector<std::string>& seen) {
    std::string key = key_words(key_text);
    // The normalized keys are compared, so "drive c" and "DRIVE C" are the same key, but the
    // message quotes the key as typed.
    for (const auto& k : seen)
        if (k == key) return r.fail("\"" + std::string(trimmed(key_text)) + "\" is given twice");
    seen.push_back(key);

    if (key == "EMULATOR") {
        if (value.empty()) return r.fail("the emulator has no value");
        if (has_control(value)) return r.fail("the emulator holds a control character");
        cfg.emulator = has_folder_part(value) ? dos::host_path_in(folder, std::string(value)) : std::string(value);
        return true;
    }
    if (key == "SHARE EMULATOR") {
        std::string v = dos::ascii_upper(value);
        if (v != "YES" && v != "NO") return r.fail("share emulator is yes or no, not \"" + std::string(value) + "\"");
        cfg.share = v == "YES";
        return true;
    }
    if (key == "MAKE") {
        if (value.empty()) return r.fail("the DOS MAKE command has no value");
        if (const char* fault = batch_fault(value)) return r.fail("the DOS MAKE command " + std::string(fault));
        cfg.make_command = value;
        return true;
    }
    if (key == "TIME LIMIT") {
        if (!parse_seconds(value, cfg.time_limit))
            return r.fail("the time limit must be a whole number of seconds from 1 to 9999999, not \"" +
                          std::string(value) + "\"");
        return true;
    }
    // Seven characters are "DRIVE ", which is six, and one letter; "drive cd" therefore falls
    // through to the unknown key message.
    if (key.size() == 7 && key.compare(0, 6, "DRIVE ") == 0 && key[6] >= 'A' && key[6] <= 'Z') {
        char letter = key[6];
        if (letter == 'Z') return r.fail("drive Z is the emulator's own and cannot be given");
        if (value.empty()) return r.fail(std::string("drive ") + letter + " has no folder");
        if (value.find('"') != std::string_view::npos || has_control(value))
            return r.fail(std::string("the folder of drive ") + letter + " holds \" or a control character");
        // Drive C goes to index 2. The line number is kept because load_config looks for the
        // folder only after parsing, when the reader's position is gone.
        cfg.drives[static_cast<std::size_t>(letter - 'A')] = {dos::host_path_in(folder, std::string(value)), r.line};
        return true;
    }
    // Exactly one word must follow SET. The name comes from the normalized key and is therefore in
    // upper case, while the value keeps its case: "set path = c:\bin" is stored as PATH=c:\bin.
    if (key.compare(0, 4, "SET ") == 0 && key.find(' ', 4) == std::string::npos) {
        std::string name = key.substr(4);
        if (name.find_first_of("=<>|%") != std::string::npos || has_control(name))
            return r.fail("\"" + name + "\" cannot be the name of a DOS environment entry");
        if (const char* fault = batch_fault(value)) return r.fail("the value of " + name + " " + fault);
        // DOSBox's SET expands %NAME% once more after the batch file has, so
        // no doubling could keep a % as written on every emulator.
        if (value.find('%') != std::string_view::npos)
            return r.fail("the value of " + name + " holds %, which the emulator's SET would expand");
        cfg.dos_environment.push_back(name + "=" + std::string(value));
        // Measured after the entry is added, so the size covers it; a total equal to the limit is
        // still accepted.
        const std::size_t size = job_environment(cfg).size();  // with the entries DOSBox sets itself
        if (size > environment_limit)
            return r.fail("the set entries come to " + std::to_string(size) + " bytes with this one, more than the " +
                          std::to_string(environment_limit) + " a DOS environment holds");
        return true;
    }
    if (key.compare(0, 8, "SETTING ") == 0 && key.find(' ', 8) == std::string::npos) {
        // The item is cut from the key as typed, because the normalized key has lost the case of
        // the setting's name. "Setting SDL.Output = surface" is stored as sdl, Output and surface.
        std::string_view words = trimmed(key_text);
        std::string_view item = trimmed(words.substr(words.find_first_of(" \t")));
        std::size_t dot = item.find('.');
        // The first dot divides section from name. is_name accepts no dot, so a second one, as in
        // a.b.c, is refused.
        if (dot == std::string_view::npos || !is_name(item.substr(0, dot)) || !is_name(item.substr(dot + 1)))
            return r.fail("an emulator setting is written \"setting SECTION.NAME = value\", not \"" +
                          std::string(words) + "\"");
        std::string section = std::string(item.substr(0, dot));
        if (dos::ascii_upper(section) == "AUTOEXEC") return r.fail("the [autoexec] section is the program's own");
        if (has_control(value)) return r.fail("the emulator setting holds a control character");
        for (char& c : section) c = dos::ascii_lower(c);
        cfg.settings.push_back({section, std::string(item.substr(dot + 1)), std::string(value)});
        return true;
    }
    return r.fail("unknown key \"" + std::string(trimmed(key_text)) + "\"");
}

}  // namespace

bool parse_config(std::string_view text, const std::string& file, const std::string& folder, config& cfg,
                  std::string& error) {
    // Start from the defaults, so nothing of an earlier parse survives. After a failure cfg holds
    // the lines accepted so far.
    cfg = config{};
    cfg.file = file;
    line_reader r{file, 0, error};
    std::vector<std::string> seen;
    // A UTF-8 byte order mark would otherwise become part of the first key, or hide a # that
    // starts the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // This goes before the trimming: is_blank does not cover a carriage return, which would
        // shield the blanks in front of it and then count as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file written on DOS
        line = trimmed(line);
        // Without a final line feed the rest is removed by its size, since npos + 1 would wrap to
        // 0 and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so that messages give the line's
        // true place in the file.
        ++r.line;
        if (line.empty() || line[0] == '#') continue;
        // Only the first = divides the line; later ones belong to the value.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return r.fail("a line is written \"key = value\"; this one has no =");
        if (trimmed(line.substr(0, eq)).empty())
            return r.fail("a line is written \"key = value\"; this one has no key");
        if (!take_line(r, line.substr(0, eq), trimmed(line.substr(eq + 1)), folder, cfg, seen)) return false;
    }
    return true;
}

bool load_config(config& cfg, std::string& error) {
    const std::string here = dos::current_directory();
    const std::string own = dos::host_folder_of(dos::own_executable());
    std::string path, name, folder;
    // The current directory comes first, and a file found there settles the choice: if it cannot
    // be read, the one beside the program is not tried.
    if (dos::find_in_folder(here, config_name, path)) {
        folder = here;
        // Messages name a file in the current directory without its folder; one found beside the
        // program is given with its path.
        name = path.substr(dos::host_folder_of(path).size());
        if (!name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);
    } else if (!own.empty() && dos::find_in_folder(own, config_name, path)) {
        folder = own;
        name = path;
    } else {
        error = std::string("no configuration: ") + config_name + " is neither in the current directory (" + here +
                ") nor beside this program (" + own + ")";
        return false;
    }
    dos::text_in file;
    std::string text;
    if (!dos::open_read(file, path) || !dos::read_all(file, text)) {
        error = name + ": cannot be read";
        return false;
    }
    if (!parse_config(text, name, folder, cfg, error)) return false;
    for (std::size_t i = 0; i < cfg.drives.size(); ++i) {
        const drive_folder& d = cfg.drives[i];
        // An empty folder marks a drive that was not given.
        if (!d.folder.empty() && !dos::is_directory(d.folder)) {
            error = name + ":" + std::to_string(d.line) + ": the folder of drive " + static_cast<char>('A' + i) + ", " +
                    d.folder + ", is not there";
            return false;
        }
    }
    return true;
}

}  // namespace prjgen::dosbox
