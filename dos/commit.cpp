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

bool leftover_of(std::string_view name, leftover& l) {
    if (!temp_owner(name, l.process, l.host)) return false;
    // ".prjgen-" output "." letters "." process "@" host
    std::size_t at = name.rfind('@'), dot = name.rfind('.', at);
    l.output.assign(name.substr(8, dot - 9 - 8));
    l.kept = !l.output.empty() && l.output.back() == kept_mark;
    if (l.kept) l.output.pop_back();
    return !l.output.empty();
}

std::vector<std::size_t> to_put_back(const std::vector<bool>& still) {
    std::vector<std::size_t> back;
    bool some_old = std::find(still.begin(), still.end(), true) != still.end();
    for (std::size_t i = 0; some_old && i < still.size(); ++i)
        if (!still[i]) back.push_back(i);
    return back;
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

output_lock::~output_lock() { release(*this); }

void release(output_lock& lock) {
    unlock_directory(lock.handle);
    lock.handle = -1;
}

namespace {

// Takes the lock on the directory of the output at host path, saying once
// in a run that it waits when another run has held it for a second. Looks
// again, every tenth of a second, whether the wait could ever end; when it
// could not, gives up with -1 and says why in refused.
std::intptr_t take_lock(const std::string& path, refusal& refused) {
    static bool said = false;
    std::intptr_t lock = open_directory_lock(path);
    for (int waited = 0; !wait_for_lock(lock, 100); waited += 100) {
        refused = wait_never_ends(lock);
        if (refused != refusal::none) {
            unlock_directory(lock);
            return -1;
        }
        if (waited >= 900 && !said) {
            err("Waiting for another PRJGEN run in this directory.\n");
            said = true;
        }
    }
    return lock;
}

// Keeps the replaced files on the disk and holds back the stop signals while
// the outputs are put in place, so that the outputs change as one step: a
// signal never comes between the renames, and no rename takes long.
// A replaced file the user wrote is kept under its backup name in the same
// step (a file that could not be kept is not replaced), and the kept links
// are gone before a held signal acts, so that none is left behind.
std::size_t put_all_in_place(std::initializer_list<text_out*> files) {
    std::vector<kept_file> kept(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) keep_old(host_of(*files.begin()[i]), kept[i]);
    std::size_t done = 0;
    hold_stop_signals();
    bool backed_up = true;
    for (text_out* f : files)
        if (!host_of(*f).backup.empty() && !make_backup(host_of(*f))) backed_up = false;
    for (text_out* f : files) {
        if (!backed_up || !put_in_place(*f)) break;
        ++done;
    }
    for (kept_file& k : kept) remove_hidden(k.path, k.slot, k.held);
    release_stop_signals();
    return done;
}

}  // namespace

std::size_t commit(std::initializer_list<text_out*> files, output_lock& lock) {
    release(lock);
    lock.refused = refusal::none;
    std::size_t done = 0;
    if (files.size() > 0) {
        lock.handle = take_lock(host_of(**files.begin()).path, lock.refused);
        if (lock.refused == refusal::none) done = put_all_in_place(files);
    }
    for (std::size_t i = done; i < files.size(); ++i) discard(*files.begin()[i]);
    return done;
}

std::size_t commit(std::initializer_list<text_out*> files) {
    output_lock lock;
    return commit(files, lock);
}

refusal lock_refusal(const std::string& path) {
    std::intptr_t lock = open_directory_lock(path);
    refusal refused = wait_for_lock(lock, 0) ? refusal::none : wait_never_ends(lock);
    unlock_directory(lock);
    return refused;
}

replaced_file replaced_by(const text_out& file, std::size_t size) {
    replaced_file r;
    if (!file.host || !file.host->replaces_file) return r;
    r.exists = true;
    r.readable = read_head(file.host->path, size, r.head);
    if (r.readable) decode_dos_text(r.head);
    return r;
}

keeping keep_replaced_as(text_out& file, const std::string& backup) {
    text_out_host& h = host_of(file);
    if (h.in_place != -1) return keeping::cannot_keep;
    std::string path;
    if (entry_beside(h.path, backup, path)) return keeping::backup_exists;
    h.backup = path;
    return keeping::kept;
}

void say_written_in_place(const text_out_host& file) {
    static std::vector<std::string> said;
    if (std::find(said.begin(), said.end(), file.dos_name) != said.end()) return;
    said.push_back(file.dos_name);
    err(file.dos_name + " is written in place: a stop now may leave it cut short.\n");
}

}  // namespace prjgen::dos
