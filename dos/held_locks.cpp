/*
 * Turns the text of /proc/locks into FLOCK records and judges from them whether a wait for a
 * file's lock could never end. flock_lines cuts the text into lines, which parse_line takes apart
 * word by word; held_lock_refusal then works only on that list and the ancestors passed in.
 * Process 0 stands for an unknown process and never matches anything.
 */
#include "dos/held_locks.h"

#include <algorithm>
#include <charconv>

namespace prjgen::dos {
namespace {

// The next word of a line (words are separated by blanks), taken off it.
std::string_view next_word(std::string_view& line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return line = {}, std::string_view();
    std::size_t end = line.find_first_of(" \t", start);
    std::string_view word = line.substr(start, end == std::string_view::npos ? end : end - start);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return word;
}

// The whole text must be the number: from_chars stops at the first foreign character, so 12x fails
// the end check, though n already holds 12 by then.
template <typename Number>
bool parse(std::string_view text, Number& n, int base = 10) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "fe:00:10969729": the device's numbers in hexadecimal, the inode in decimal.
bool parse_file(std::string_view text, locked_file& f) {
    // Without a first colon b becomes npos too, so one test covers both.
    std::size_t a = text.find(':'), b = a == std::string_view::npos ? a : text.find(':', a + 1);
    return b != std::string_view::npos && parse(text.substr(0, a), f.major, 16) &&
           parse(text.substr(a + 1, b - a - 1), f.minor, 16) && parse(text.substr(b + 1), f.inode);
}

bool parse_line(std::string_view line, file_lock& lock) {
    std::string_view id = next_word(line);
    if (id.empty() || id.back() != ':' || !parse(id.substr(0, id.size() - 1), lock.id)) return false;
    std::string_view kind = next_word(line);
    // A waiting line has one word more, the arrow, before its kind.
    lock.waiting = kind == "->";
    if (lock.waiting) kind = next_word(line);
    if (kind != "FLOCK") return false;
    next_word(line);  // ADVISORY
    next_word(line);  // WRITE or READ
    std::string_view process = next_word(line);
    long long pid = 0;
    if (!parse(process, pid)) return false;
    // Read as signed, so that a pid of -1 parses and the line is kept with process 0.
    lock.process = pid > 0 ? static_cast<std::uint64_t>(pid) : 0;
    return parse_file(next_word(line), lock.file);
}

bool among(const std::vector<std::uint64_t>& list, std::uint64_t process) {
    return process != 0 && std::find(list.begin(), list.end(), process) != list.end();
}

}  // namespace

std::vector<file_lock> flock_lines(std::string_view text) {
    std::vector<file_lock> locks;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Fresh for each line, since a line that fails may have filled some fields.
        file_lock lock;
        if (parse_line(line, lock)) locks.push_back(lock);
    }
    return locks;
}

refusal held_lock_refusal(const std::vector<file_lock>& locks, const locked_file& file,
                          const std::vector<std::uint64_t>& own, const ancestry& others) {
    std::vector<std::uint64_t> holders;
    for (const file_lock& l : locks)
        if (!l.waiting && l.file == file && l.process != 0) holders.push_back(l.process);
    for (std::uint64_t h : holders)
        if (among(own, h)) return refusal::started_by_holder;
    // The crossed case: own is {50}, 70 holds the file, and its child 71 waits for lock 3, held by
    // 50. The ancestors of 71 include 70, so the result is holder_waits_for_ours.
    for (const file_lock& w : locks) {
        if (!w.waiting || w.process == 0) continue;
        // What w waits for is held by the holders of the lock of its number.
        bool held_by_own = false;
        for (const file_lock& h : locks)
            if (!h.waiting && h.id == w.id && among(own, h.process)) held_by_own = true;
        if (!held_by_own) continue;
        if (among(holders, w.process)) return refusal::holder_waits_for_ours;
        auto up = others.find(w.process);
        // Unknown ancestors prove nothing, so this waiter causes no refusal.
        if (up == others.end()) continue;
        for (std::uint64_t a : up->second)
            if (among(holders, a)) return refusal::holder_waits_for_ours;
    }
    return refusal::none;
}

}  // namespace prjgen::dos
