// Fuzz target: the project reader and the whole conversion, in process.
//
// The input is one byte of settings followed by the bytes of a project file;
// when the settings byte has its top bit set, the next byte limits the number
// of nodes the heap may hand out, so that running out of memory is tried at
// every point. The project bytes are written as FUZZ.PRJ in a private
// directory and converted there with convert_project. The result is checked
// two ways: against properties that hold for every input (CRLF line ends, the
// header, one rule block per node with dependencies, a ";" line ending each
// link specification), and byte for byte against the files that an
// independent model of the reader and the writers expects.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/convert_project.h"
#include "dos/dos.h"
#include "driver/settings.h"
#include "tests/fuzz/private_dir.h"
#include "tests/fuzz/report.h"
#include "tests/fuzz/words.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    prjgen::fuzz::fail("conversion_fuzz", what, detail);
}

std::string read_bytes(const char* name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- Settings chosen by the first input byte ------------------------------

const char* const option_sets[] = {"", " -O", " -DDEBUG -Iinc -a-", " /m /s -f87"};
const char* const dir_sets[][2] = {
    {"C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
    {"D:\\TC\\INCLUDE", "D:\\TC\\LIB2"},
    {"", ""},
    {"\\USR\\INCLUDE\\SOME\\VERY\\LONG\\DIRECTORY\\NAME\\THAT\\GOES\\ON\\AND\\ON\\AND\\ON",
     "\\USR\\LIB\\SOME\\VERY\\LONG\\DIRECTORY\\NAME\\THAT\\GOES\\ON\\AND\\ON\\AND\\ON\\AND\\ON"},
};

prjgen::convert_settings settings_from(std::uint8_t b) {
    prjgen::convert_settings s = prjgen::default_conversion();
    b &= 0x7f;
    s.model = "smlcht"[b % 6];
    b /= 6;
    s.fp_mode = "\0" "8-"[b % 3];
    b /= 3;  // 0..7; 0 keeps the defaults
    s.tcc_opts = option_sets[b % 4];
    s.tlink_opts = option_sets[(b / 2) % 4];
    s.include_dir = dir_sets[b * 3 % 4][0];
    s.lib_dir = dir_sets[b % 4][1];
    return s;
}

// ---- The independent model --------------------------------------------------

struct model_node {
    std::string name;
    std::vector<std::string> deps;
};

constexpr std::size_t longest_name = 79;

std::string ext_of(const std::string& n) {
    std::size_t dot = n.find('.');
    return dot == std::string::npos ? std::string() : n.substr(dot);
}

std::string base_of(const std::string& n) { return n.substr(0, n.find('.')); }

bool separates(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '\n'; }

// The target list the project text gives, or false when the conversion must
// refuse it (a NUL byte in the text, or a name longer than a node holds).
bool model_targets(const std::string& raw, std::vector<model_node>& nodes) {
    std::string text = raw.substr(0, raw.find('\x1a'));
    std::string kept;
    for (char c : text)
        if (c != '\r') kept += c;
    if (kept.find('\0') != std::string::npos) return false;
    // A byte-order mark at the start of the text is passed over.
    if (kept.compare(0, 3, "\xEF\xBB\xBF") == 0) kept.erase(0, 3);

    std::vector<std::vector<std::string>> lines;  // the words of each piece with words
    for (std::size_t pos = 0; pos < kept.size();) {
        std::size_t end = std::min(kept.size(), pos + 255);
        std::size_t lf = kept.find('\n', pos);
        if (lf != std::string::npos && lf < end) end = lf + 1;
        std::string piece = kept.substr(pos, end - pos);
        for (char& c : piece)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::vector<std::string> words = prjgen::fuzz::words_of(piece, separates);
        if (!words.empty()) lines.push_back(words);
        pos = end;
    }

    nodes.clear();
    nodes.push_back({"fuzz.exe", {}});
    for (const auto& words : lines) {
        for (const auto& w : words)
            if (w.size() > longest_name) return false;
        model_node t;
        t.name = words[0].find('.') == std::string::npos ? words[0] + ".c" : words[0];
        if (t.name.size() > longest_name) return false;
        bool c_target = ext_of(t.name) == ".c";
        if (c_target) t.deps.push_back(t.name);  // its own source, put in front on completion
        t.deps.insert(t.deps.end(), words.begin() + 1, words.end());
        // The executable's entry for this target.
        std::string entry = c_target ? base_of(t.name) + ".obj" : t.name;
        if (entry.size() > longest_name) return false;
        nodes[0].deps.push_back(entry);
        // A target of another kind with dependencies but no ".c" among them
        // compiles the source named after it.
        if (!c_target && !t.deps.empty()) {
            bool has_c = false;
            for (const auto& d : t.deps) has_c = has_c || ext_of(d) == ".c";
            if (!has_c) {
                std::string own = base_of(t.name) + ".c";
                if (own.size() > longest_name) return false;
                t.deps.insert(t.deps.begin(), own);
            }
        }
        nodes.push_back(t);
    }
    return true;
}

std::string model_response(const prjgen::convert_settings& s, const model_node& exe) {
    char lib_letter = s.model == 't' ? 's' : s.model;
    std::string r = s.lib_dir + "\\c0" + s.model;
    for (const auto& d : exe.deps)
        if (ext_of(d) == ".obj") r += "+\n" + d;
    r += ",+\n" + base_of(exe.name) + ", " + base_of(exe.name) + ",";
    if (s.fp_mode == '\0') r += "+\n" + s.lib_dir + "\\emu";
    else if (s.fp_mode != '-') r += "+\n" + s.lib_dir + "\\fp87";
    r += "+\n" + s.lib_dir + "\\math" + lib_letter;
    r += "+\n" + s.lib_dir + "\\c" + lib_letter;
    for (const auto& d : exe.deps)
        if (ext_of(d) == ".lib") r += "+\n" + s.lib_dir + "\\" + d;
    return r + ";\n";
}

std::string header(const prjgen::convert_settings& s) {
    // SOURCE_DATE_EPOCH=0 fixes the time shown.
    return "#\n#\t    P R J G E N - Version " + std::string(prjgen::version) + "\n#\t    Make/Project: FUZZ.PRJ\n"
           "#\tCreated on 01-01-1970 at 00:00:00\n#\nINC=" +
           s.include_dir + "\nLIB=" + s.lib_dir + "\n\n";
}

void model_files(const prjgen::convert_settings& s, const std::vector<model_node>& nodes, std::string& mk,
                 std::string& rsp) {
    mk = header(s);
    rsp.clear();
    for (const auto& n : nodes) {
        if (!n.deps.empty()) {
            std::string ext = ext_of(n.name);
            mk += ext == ".c" ? base_of(n.name) + ".obj:" : n.name + ":";
            std::size_t column = n.name.size() + 1;
            for (const auto& d : n.deps) {
                if (column + d.size() > 60) {
                    mk += " \\\n\t";
                    column = 8;
                }
                bool lib = ext_of(d) == ".lib";
                mk += (lib ? " $(LIB)\\" : " ") + d;
                column += (lib ? 8 : 1) + d.size();
            }
            mk += "\n";
            std::string compile = std::string("\ttcc -c -m") + s.model + " " + s.tcc_opts;
            if (ext == ".exe") {
                mk += "\ttlink " + s.tlink_opts + " @makefile.rsp\n";
                rsp += model_response(s, n);
            } else if (ext == ".c") {
                mk += compile + " " + n.name + "\n";
            } else if (ext == ".obj") {
                mk += compile;
                for (const auto& d : n.deps)
                    if (ext_of(d) == ".c") mk += " " + d;
                mk += "\n";
            }
        }
        mk += "\n";
    }
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// ---- Properties of every output -------------------------------------------

// Every line feed comes after a carriage return, and every carriage return
// comes before a line feed.
void check_crlf(const std::string& bytes, const char* file) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) fail("bare line feed", file);
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) fail("bare carriage return", file);
    }
}

// The lines of a CRLF file whose every line is complete.
std::vector<std::string> lines_of(const std::string& bytes, const char* file) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) fail("last line without a line end", file);
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The makefile: its eight header lines, then one block per node of the
// target list, each ended by an empty line. No line of a rule block is empty
// (a rule head begins with a name, its continuations and its command with a
// tab), so the empty lines count the nodes and the non-empty blocks count the
// rule heads, whatever characters the names hold.
void check_makefile(const std::string& bytes, const prjgen::convert_settings& s, std::size_t node_count,
                    std::size_t rule_count) {
    check_crlf(bytes, "MAKEFILE.MAK");
    std::vector<std::string> lines = lines_of(bytes, "MAKEFILE.MAK");
    std::vector<std::string> want = lines_of(with_crlf(header(s)), "header");
    if (lines.size() < want.size()) fail("makefile shorter than its header");
    for (std::size_t i = 0; i < want.size(); ++i)
        if (lines[i] != want[i]) fail("header line differs", std::to_string(i + 1) + ": " + lines[i]);
    std::size_t empties = 0, blocks = 0;
    bool in_block = false;
    for (std::size_t i = want.size(); i < lines.size(); ++i) {
        if (lines[i].empty()) {
            ++empties;
            in_block = false;
        } else if (!in_block) {
            ++blocks;
            in_block = true;
        }
    }
    if (in_block) fail("makefile does not end with an empty line");
    if (empties != node_count) fail("node count", std::to_string(empties) + " != " + std::to_string(node_count));
    if (blocks != rule_count) fail("rule count", std::to_string(blocks) + " != " + std::to_string(rule_count));
}

// The response file: every line of a link specification ends with '+' but
// its last, which ends with ';'.
void check_response(const std::string& bytes, std::size_t spec_count) {
    check_crlf(bytes, "makefile.rsp");
    if (!bytes.empty() && (bytes.size() < 3 || bytes.compare(bytes.size() - 3, 3, ";\r\n") != 0))
        fail("response file does not end with ;");
    std::size_t ends = 0;
    for (const std::string& line : lines_of(bytes, "makefile.rsp")) {
        if (!line.empty() && line.back() == '+') continue;
        if (line.empty() || line.back() != ';') fail("response line ends with neither + nor ;", line);
        ++ends;
    }
    if (ends != spec_count) fail("specification count", std::to_string(ends) + " != " + std::to_string(spec_count));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The progress line of every conversion is of no interest here.
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    if (!prjgen::fuzz::make_private_dir(argc, argv, "prjgen_conversion_fuzz")) fail("cannot make a working directory");
    return 0;
}

// No temporary file of an output is left in the working directory.
void check_no_temp_files() {
    DIR* d = opendir(".");
    if (!d) fail("cannot list the working directory");
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, ".prjgen-", 8) == 0) {
            std::string name = e->d_name;
            closedir(d);
            fail("a temporary file is left", name);
        }
    }
    closedir(d);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!prjgen::fuzz::enter_private_dir()) fail("cannot enter the working directory");
    if (size == 0) return 0;
    prjgen::convert_settings s = settings_from(data[0]);
    long heap_limit = -1;
    std::size_t skip = 1;
    if ((data[0] & 0x80) && size >= 2) {
        heap_limit = data[1];
        skip = 2;
    }
    std::string project(reinterpret_cast<const char*>(data) + skip, size - skip);
    {
        std::FILE* f = std::fopen("FUZZ.PRJ", "wb");
        if (!f) fail("cannot write FUZZ.PRJ");
        std::fwrite(project.data(), 1, project.size(), f);
        if (std::fclose(f) != 0) fail("cannot write FUZZ.PRJ");
    }

    // The files of the previous input: a conversion that fails leaves them.
    std::string old_mk = read_bytes("MAKEFILE.MAK"), old_rsp = read_bytes("makefile.rsp");
    prjgen::dos::set_heap_limit(heap_limit);
    int rc = prjgen::convert_project(s, "FUZZ.PRJ");
    prjgen::dos::set_heap_limit(-1);
    check_no_temp_files();
    if (rc != 0 && (read_bytes("MAKEFILE.MAK") != old_mk || read_bytes("makefile.rsp") != old_rsp))
        fail("a failed conversion changed the previous files", std::to_string(rc));
    std::vector<model_node> nodes;
    bool accepted = model_targets(project, nodes);
    if (rc < 0 || rc > 4) fail("result is not a conversion result", std::to_string(rc));
    if (!accepted) {
        // Without enough memory the conversion may stop before it meets the long name.
        if (rc != 3 && !(rc == 2 && heap_limit >= 0)) fail("a refused project gives result", std::to_string(rc));
        return 0;
    }
    // One node per name: the executable and its entries, each target and its dependencies.
    std::size_t needed = 0;
    for (const auto& n : nodes) needed += 1 + n.deps.size();
    bool enough = heap_limit < 0 || needed <= static_cast<std::size_t>(heap_limit);
    if (rc != (enough ? 0 : 2))
        fail("an acceptable project gives result", std::to_string(rc) + " with " + std::to_string(needed) +
                                                         " nodes and a limit of " + std::to_string(heap_limit));
    if (rc != 0) return 0;

    std::size_t rules = 0, specs = 0;
    for (const auto& n : nodes) {
        if (n.deps.empty()) continue;
        ++rules;
        if (ext_of(n.name) == ".exe") ++specs;
    }
    std::string mk = read_bytes("MAKEFILE.MAK"), rsp = read_bytes("makefile.rsp");
    check_makefile(mk, s, nodes.size(), rules);
    check_response(rsp, specs);

    std::string want_mk, want_rsp;
    model_files(s, nodes, want_mk, want_rsp);
    if (mk != with_crlf(want_mk)) fail("makefile differs from the model");
    if (rsp != with_crlf(want_rsp)) fail("response file differs from the model");
    return 0;
}
