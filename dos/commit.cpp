// The crash-safe commit, the same on every host: the names of the temporary
// files beside the outputs and of the runs that made them, the sweep of
// ended runs' leftovers, and the lock and the renames that put the outputs
// of a conversion in place together. The host file does each step.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/host.h"

namespace prjgen::dos {

std::string temp_name(std::string_view output, std::uint64_t process, std::string_view host, std::uint64_t clock) {
    static std::uint64_t calls = 0;
    std::uint64_t v = (process << 32) ^ clock ^ ++calls * 0x9E3779B97F4A7C15u;
    v ^= v >> 29;  // mixed, so that every bit of the inputs reaches the letters
    v *= 0xBF58476D1CE4E5B9u;
    v ^= v >> 32;
    std::string name = ".prjgen-";
    name += output;
    name += '.';
    for (int i = 0; i < 8; ++i, v /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    name += '.';
    name += std::to_string(process);
    name += '@';
    name += host;
    return name;
}

std::string host_tag(std::string_view host_name) {
    std::string tag(host_name.substr(0, 64));
    for (char& c : tag) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!kept) c = '_';
    }
    return tag.empty() ? "host" : tag;
}

bool temp_owner(std::string_view name, std::uint64_t& process, std::string& host) {
    constexpr std::string_view prefix = ".prjgen-";
    if (name.substr(0, prefix.size()) != prefix) return false;
    // The host is all after the last '@' (a tag holds none); before it come
    // the eight letters and the process number, each after a '.'.
    std::size_t at = name.rfind('@');
    if (at == std::string_view::npos || at + 1 == name.size()) return false;
    std::size_t dot = name.rfind('.', at);
    if (dot == std::string_view::npos || dot < prefix.size() + 10 || dot + 1 == at || at - dot > 20) return false;
    std::string_view letters = name.substr(dot - 8, 8), number = name.substr(dot + 1, at - dot - 1);
    if (name[dot - 9] != '.') return false;
    for (char c : letters)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    // An unsigned parse takes digits only; at most 19 of them always fit.
    std::uint64_t p = 0;
    const char* end = number.data() + number.size();
    auto [stop, error] = std::from_chars(number.data(), end, p);
    if (error != std::errc() || stop != end) return false;
    process = p;
    host.assign(name.substr(at + 1));
    return true;
}

const std::string& own_host() {
    static const std::string tag = host_tag(machine_name());
    return tag;
}

bool first_sweep_of(const std::string& key) {
    static std::vector<std::string> swept;
    if (std::find(swept.begin(), swept.end(), key) != swept.end()) return false;
    swept.push_back(key);
    return true;
}

bool left_by_ended_run(std::string_view name) {
    std::uint64_t process;
    std::string host;
    if (!temp_owner(name, process, host) || host != own_host()) return false;
    return process == own_process() || process_ended(process);
}

output_lock::~output_lock() { release(*this); }

void release(output_lock& lock) {
    unlock_directory(lock.handle);
    lock.handle = -1;
}

namespace {

// Takes the lock on the directory of the output at host path, saying once
// in a run that it waits when another run has held it for a second.
std::intptr_t take_lock(const std::string& path) {
    static bool said = false;
    std::intptr_t lock = open_directory_lock(path);
    if (!wait_for_lock(lock, 1000)) {
        if (!said) err("Waiting for another PRJGEN run in this directory.\n");
        said = true;
        wait_for_lock(lock, -1);
    }
    return lock;
}

// Keeps the replaced files on the disk and holds back the stop signals while
// the outputs are put in place, so that the outputs change as one step: a
// signal never comes between the renames, and no rename takes long.
std::size_t put_all_in_place(std::initializer_list<text_out*> files) {
    std::vector<kept_file> kept(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) keep_old(host_of(*files.begin()[i]), kept[i]);
    std::size_t done = 0;
    hold_stop_signals();
    for (text_out* f : files) {
        if (!put_in_place(*f)) break;
        ++done;
    }
    release_stop_signals();
    for (kept_file& k : kept) let_go(k);
    return done;
}

}  // namespace

std::size_t commit(std::initializer_list<text_out*> files, output_lock& lock) {
    release(lock);
    std::size_t done = 0;
    if (files.size() > 0) {
        lock.handle = take_lock(host_of(**files.begin()).path);
        done = put_all_in_place(files);
    }
    for (std::size_t i = done; i < files.size(); ++i) discard(*files.begin()[i]);
    return done;
}

std::size_t commit(std::initializer_list<text_out*> files) {
    output_lock lock;
    return commit(files, lock);
}

}  // namespace prjgen::dos
