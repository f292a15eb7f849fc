// Fuzz target: DOS name matching, DOS path resolution and the directory
// search, against a small tree of files made at start-up.
//
// The input is split at NUL bytes into up to two texts. They are matched
// against each other with dos_match and compared with a reference matcher
// written here; each is resolved with resolve_dos_path and used as a search
// pattern with find_first/find_next, and both results are compared with a
// reference walk of the tree through std::filesystem.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/host.h"
#include "tests/fuzz/private_dir.h"
#include "tests/fuzz/report.h"
#include "tests/fuzz/words.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    prjgen::fuzz::fail("path_fuzz", what, detail);
}

// Set once by LLVMFuzzerInitialize and only read afterwards, when an input that begins with a
// separator is moved below it.
std::string tree_root;  // the private directory, as an absolute host path

// Folds ASCII letters only and ignores the locale, so the two bytes of the accented letter in
// caf\xc3\xa9.prj stay as they are.
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
    for (char& c : s) c = up(c);
    return s;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// One ASCII letter and a colon are enough: "c:" and "C:\X" count, "1:x" does not. Both the
// resolver and the search refuse such a path.
bool has_drive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && up(p[0]) >= 'A' && up(p[0]) <= 'Z';
}

// ---- Reference matcher ------------------------------------------------------

// One field: '*' ends the comparison with a match, '?' takes one character
// or, once the text is used up, nothing; other characters compare without
// regard to ASCII case.
bool ref_field(const std::string& pat, const std::string& text) {
    std::size_t j = 0;
    for (char p : pat) {
        if (p == '*') return true;
        if (p == '?') {
            if (j < text.size()) ++j;
            continue;
        }
        if (j >= text.size() || up(p) != up(text[j])) return false;
        ++j;
    }
    // Text left over is a mismatch: "DE" against "DEMO" ends with j at 2, not 4.
    return j == text.size();
}

// A name without a dot and one that ends in its only dot both give an empty extension, so "noext."
// matches "noext". With several dots the last one counts: "a.b.c" splits into "a.b" and "c".
void split_at_last_dot(const std::string& s, std::string& name, std::string& ext) {
    std::size_t dot = s.rfind('.');
    name = dot == std::string::npos ? s : s.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

bool ref_match(const std::string& pattern, const std::string& name) {
    std::string pn, pe, nn, ne;
    split_at_last_dot(pattern, pn, pe);
    split_at_last_dot(name, nn, ne);
    return ref_field(pn, nn) && ref_field(pe, ne);
}

bool ref_name_ok(const std::string& n) {
    // The leading-dot test refuses .hidden.prj as well as "." and "..".
    if (n.empty() || n[0] == '.') return false;
    // The bytes are taken as unsigned because a signed char would make those from 128 up negative,
    // and the test for c < 32 would then refuse them.
    for (unsigned char c : n)
        if (c < 32 || c == 127 || std::string(" \"*+,/:;<=>?[\\]|").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

// ---- Reference resolver -----------------------------------------------------

std::vector<std::string> components(const std::string& p) { return prjgen::fuzz::words_of(p, is_sep); }

// True when the path stays inside the tree: no ".." climbs above its start.
bool stays_inside(const std::string& p) {
    int depth = 0;
    for (const auto& c : components(p)) {
        if (c == "..") --depth;
        else if (c != ".") ++depth;
        // Tested after each component, not only at the end: "../Sub" comes back to depth 0 but has
        // already left the tree. Counting the text is enough even through dirlink, since the link
        // and its target lie at the same depth.
        if (depth < 0) return false;
    }
    return true;
}

// Looks at the entry itself and does not follow a link, so dangling.prj exists although its target
// does not.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// With ok set and exists false, every folder on the way was found and only the last component is
// missing; host then ends in that component as it was typed.
struct ref_result {
    bool ok = false;
    fs::path host;
    bool exists = false;
};

ref_result ref_resolve(const std::string& dos) {
    ref_result r;
    if (dos.empty() || has_drive(dos)) return r;
    fs::path dir = is_sep(dos[0]) ? fs::path("/") : fs::path();
    std::vector<std::string> parts = components(dos);
    // A text that is not empty but has no components consists of separators only, so dir is the
    // root here.
    if (parts.empty()) return {true, dir, true};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        fs::path next = dir / parts[k];
        // An exact name wins over every other spelling; the folder is listed only when there is
        // none. "." and ".." go through as they are.
        if (parts[k] != "." && parts[k] != ".." && !entry_exists(next)) {
            std::error_code ec;
            std::string best;
            bool found = false;
            for (const auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
                std::string n = e.path().filename().string();
                // Among spellings that differ only in case, the lowest in byte order wins,
                // whatever order the folder is listed in. "Demo.prj" fits both DEMO.PRJ and
                // demo.prj and gets DEMO.PRJ; "SUB" gets Sub, not sub.
                if (upper(n) == upper(parts[k]) && (!found || n < best)) {
                    best = n;
                    found = true;
                }
            }
            if (!found) {
                // Only the last component may be missing; a missing folder before it makes the
                // whole path unresolvable.
                if (!last) return r;
                return {true, next, false};
            }
            next = dir / best;
        }
        if (last) return {true, next, true};
        std::error_code ec;
        // is_directory follows links, so a path may lead through dirlink, while a file in the
        // middle of a path is refused.
        if (!fs::is_directory(next, ec)) return r;
        dir = next;
    }
    return r;
}

void check_resolve(const std::string& dos) {
    prjgen::dos::resolved_path got;
    bool ok = prjgen::dos::resolve_dos_path(dos, got);
    if (has_drive(dos) && ok) fail("a drive letter resolved", dos);
    ref_result want = ref_resolve(dos);
    if (ok != want.ok) fail(ok ? "resolved a path the reference refuses" : "refused a path the reference resolves", dos);
    if (!ok) return;
    if (got.exists != want.exists) fail("resolve: exists differs", dos + " -> " + got.host);
    // Both sides are normalized first, so that "./DEMO.PRJ" and "DEMO.PRJ" count as the same
    // place.
    if (fs::path(got.host).lexically_normal() != want.host.lexically_normal())
        fail("resolve: host path differs", dos + " -> " + got.host + ", not " + want.host.string());
    struct stat st;
    // lstat rather than stat, to agree with entry_exists about a link whose target is missing.
    bool there = lstat(got.host.c_str(), &st) == 0;
    if (got.exists && !there) fail("resolved path does not exist", got.host);
    if (!got.exists && there) fail("resolved path said missing exists", got.host);
}

// ---- Directory search -------------------------------------------------------

std::vector<std::string> ref_find(const std::string& pattern) {
    std::vector<std::string> out;
    if (pattern.empty() || has_drive(pattern)) return out;
    std::size_t cut = pattern.find_last_of("\\/");
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    fs::path dir = ".";
    if (cut != std::string::npos) {
        // The separator stays on the folder part: without it, a pattern whose only separator comes
        // first would leave an empty text, which ref_resolve refuses.
        ref_result r = ref_resolve(pattern.substr(0, cut + 1));
        std::error_code ec;
        if (!r.ok || !r.exists || !fs::is_directory(r.host, ec)) return out;
        dir = r.host;
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        std::error_code ec2;
        // is_regular_file follows links, so link.prj is found, while dangling.prj, fifo.prj and
        // the directory dir.prj are not.
        if (ref_name_ok(n) && ref_match(last, n) && fs::is_regular_file(e.path(), ec2)) out.push_back(upper(n));
    }
    std::sort(out.begin(), out.end());
    // DEMO.PRJ and demo.prj become the same name in upper case and must be reported once; unique
    // drops only neighbours, hence the sort before it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void check_find(const std::string& pattern) {
    prjgen::dos::find_state state;
    std::vector<std::string> got;
    std::string name;
    if (prjgen::dos::find_first(pattern, state, name)) {
        // find_first has already delivered a name, so it is stored before find_next is asked for
        // another.
        do got.push_back(name);
        while (prjgen::dos::find_next(state, name));
    }
    std::string last = pattern.substr(pattern.find_last_of("\\/") == std::string::npos
                                          ? 0
                                          : pattern.find_last_of("\\/") + 1);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (upper(got[i]) != got[i]) fail("match not upper-case", got[i]);
        // Strictly less than the name before it proves the order and the absence of duplicates in
        // one test.
        if (i > 0 && !(got[i - 1] < got[i])) fail("matches not sorted and unique", got[i - 1] + ", " + got[i]);
        if (!prjgen::dos::dos_name_ok(got[i])) fail("match is no DOS name", got[i]);
        if (!prjgen::dos::dos_match(last, got[i])) fail("match does not match its pattern", got[i]);
    }
    if (got != ref_find(pattern)) {
        std::string shown;
        for (const auto& g : got) shown += " " + g;
        fail("search differs from the reference", pattern + " ->" + shown);
    }
}

// ---- The tree ---------------------------------------------------------------

void make_file(const std::string& name) {
    std::ofstream(name, std::ios::binary) << "x\n";
}

// The names are relative, so the caller must have made the tree's root the current directory.
// Pairs such as Sub and sub need a file system that tells case apart.
void make_tree() {
    // CASE.PRJ, a directory, is the exact name of case.prj, a file: a search
    // for it yields the file's name all the same.
    for (const char* d : {"Sub", "Sub/deeper", "sub", "EMPTY", "dir.prj", "CASE.PRJ"}) fs::create_directory(d);
    for (const char* f : {"DEMO.PRJ", "demo.prj", "case.prj", "Other.Prj", "lower.c", "UPPER.C", "MiXeD.TxT", ".hidden.prj",
                          "noext", "a.b.c", "trail.", "sp ace.prj", "x+y.prj", "caf\xc3\xa9.prj", "Sub/Inner.PRJ",
                          "Sub/inner.prj", "Sub/deeper/File.TXT", "sub/only.prj"})
        make_file(f);
    fs::create_symlink("DEMO.PRJ", "link.prj");
    fs::create_symlink("missing.prj", "dangling.prj");
    fs::create_directory_symlink("Sub", "dirlink");
    mkfifo("fifo.prj", 0644);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (!prjgen::fuzz::make_private_dir(argc, argv, "prjgen_path_fuzz")) fail("cannot make a working directory");
    tree_root = prjgen::fuzz::private_dir().string();
    fs::path start = fs::current_path();
    fs::current_path(tree_root);
    make_tree();
    // Goes back to the starting directory, since the tree is to be entered only when the first
    // input runs.
    fs::current_path(start);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!prjgen::fuzz::enter_private_dir()) fail("cannot enter the tree");
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t nul = text.find('\0');
    // Without a NUL, nul is npos and substr takes the whole text; b is then empty.
    std::string a = text.substr(0, nul);
    std::string b = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    // Drops whatever follows a second NUL.
    b = b.substr(0, b.find('\0'));

    if (prjgen::dos::dos_match(a, b) != ref_match(a, b)) fail("dos_match differs from the reference", a + " vs " + b);
    // Matching is not symmetric, as wildcards count only in the pattern, so each text takes both
    // parts.
    if (prjgen::dos::dos_match(b, a) != ref_match(b, a)) fail("dos_match differs from the reference", b + " vs " + a);
    if (prjgen::dos::dos_name_ok(a) != ref_name_ok(a)) fail("dos_name_ok differs from the reference", a);

    for (const std::string* p : {&a, &b}) {
        // Outside the tree the result would depend on the machine's own files. The test looks at
        // the text as given, before tree_root is put in front.
        if (!stays_inside(*p)) continue;
        // An absolute path is taken inside the tree too.
        std::string dos = !p->empty() && is_sep((*p)[0]) ? tree_root + *p : *p;
        check_resolve(dos);
        check_find(dos);
    }
    return 0;
}
