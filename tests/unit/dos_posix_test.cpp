// The POSIX host layer on a real temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/host.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir_test;
using testing_support::write_file;

std::string upper(std::string s) {
    for (char& c : s) c = ascii_upper(c);
    return s;
}

using resolve_dos_path_test = temp_dir_test;

TEST_F(resolve_dos_path_test, picks_entries_the_dos_way) {
    for (const char* n : {"demo.PRJ", "Demo.prj", "DEMO.prj"}) write_file(n, n);
    fs::create_directories("Sub/Deep");
    write_file("Sub/Inner.txt", "inner");
    write_file("Sub/Deep/x.c", "x");

    struct row {
        const char* dos;
        const char* file;  // the host entry it must name
    } rows[] = {
        {"demo.PRJ", "demo.PRJ"},  // an exact match comes first
        {"Demo.prj", "Demo.prj"},
        {"DEMO.PRJ", "DEMO.prj"},  // else the first in byte order
        {"demo.prj", "DEMO.prj"},
        {"sub\\inner.TXT", "Sub/Inner.txt"},
        {"SUB/INNER.TXT", "Sub/Inner.txt"},
        {"sub\\deep/X.C", "Sub/Deep/x.c"},
        {".\\sub\\.\\deep\\..\\inner.txt", "Sub/Inner.txt"},
        {"sub\\deep\\..\\..\\sub\\Inner.txt", "Sub/Inner.txt"},
        {"sub\\\\inner.txt", "Sub/Inner.txt"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.dos);
        resolved_path p;
        ASSERT_TRUE(resolve_dos_path(r.dos, p));
        EXPECT_TRUE(p.exists);
        EXPECT_TRUE(fs::equivalent(p.host, r.file)) << p.host;
        EXPECT_EQ(read_file(p.host), read_file(r.file));
    }
}

TEST_F(resolve_dos_path_test, absolute_paths_fold_case_too) {
    resolved_path p;
    ASSERT_TRUE(resolve_dos_path("\\", p));
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.host, "/");
    ASSERT_TRUE(resolve_dos_path(upper(dir.string()) + "\\SUBDIR", p));
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(fs::path(p.host).filename(), "SUBDIR");
    EXPECT_TRUE(fs::equivalent(fs::path(p.host).parent_path(), dir));
}

TEST_F(resolve_dos_path_test, missing_last_component_keeps_its_spelling) {
    fs::create_directory("Sub");
    resolved_path p;
    ASSERT_TRUE(resolve_dos_path("SUB\\New.File", p));
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.host, "Sub/New.File");
    ASSERT_TRUE(resolve_dos_path("MAKEFILE.MAK", p));
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.host, "MAKEFILE.MAK");
}

TEST_F(resolve_dos_path_test, fails) {
    write_file("file.txt", "");
    fs::create_directory("sub");
    for (const char* bad : {"", "file.txt\\x", "FILE.TXT/sub/x", "nodir\\x", "nodir\\sub\\x", "C:\\sub",
                            "c:file.txt", "C:"}) {
        SCOPED_TRACE(bad);
        resolved_path p;
        EXPECT_FALSE(resolve_dos_path(bad, p));
    }
}

using find_test = temp_dir_test;

std::vector<std::string> find_all(const std::string& pattern) {
    std::vector<std::string> names;
    find_state state;
    std::string name;
    for (bool more = find_first(pattern, state, name); more; more = find_next(state, name))
        names.push_back(name);
    return names;
}

TEST_F(find_test, yields_normal_files_upper_cased_in_byte_order) {
    for (const char* n : {"demo.prj", "_x.prj", "b.prj", "B.PRJ", "a.prj", ".hidden.prj", "bad name.prj",
                          "x+y.prj", "tab\t.prj", "other.txt", "noext"})
        write_file(n, "");
    fs::create_directory("dir.prj");
    fs::create_symlink("b.prj", "link.prj");
    fs::create_symlink("missing", "dangle.prj");
    fs::create_symlink("dir.prj", "dirlink.prj");
    mkfifo("fifo.prj", 0644);

    using names = std::vector<std::string>;
    struct row {
        const char* pattern;
        names expected;
    } rows[] = {
        {"*.PRJ", {"A.PRJ", "B.PRJ", "DEMO.PRJ", "LINK.PRJ", "_X.PRJ"}},
        {"DEMO.PRJ", {"DEMO.PRJ"}},
        {"demo.prj", {"DEMO.PRJ"}},
        {"?.prj", {"A.PRJ", "B.PRJ"}},
        {"*", {"NOEXT"}},
        {"*.*", {"A.PRJ", "B.PRJ", "DEMO.PRJ", "LINK.PRJ", "NOEXT", "OTHER.TXT", "_X.PRJ"}},
        {"none.prj", {}},
        {"C:*.PRJ", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.pattern);
        EXPECT_EQ(find_all(r.pattern), r.expected);
    }
}

TEST_F(find_test, pattern_with_a_directory_part) {
    fs::create_directories("Src/Deeper");
    write_file("Src/demo.prj", "");
    write_file("Src/Deeper/x.prj", "");
    write_file("top.prj", "");
    EXPECT_EQ(find_all("SRC\\*.PRJ"), (std::vector<std::string>{"DEMO.PRJ"}));
    EXPECT_EQ(find_all("src/deeper/*.prj"), (std::vector<std::string>{"X.PRJ"}));
    EXPECT_EQ(find_all("src\\deeper\\..\\..\\*.PRJ"), (std::vector<std::string>{"TOP.PRJ"}));
    EXPECT_EQ(find_all(upper(dir.string()) + "\\SRC\\*.PRJ"), (std::vector<std::string>{"DEMO.PRJ"}));
    EXPECT_EQ(find_all("nodir\\*.prj"), (std::vector<std::string>{}));
    EXPECT_EQ(find_all("top.prj\\*.prj"), (std::vector<std::string>{}));
}

// The directory is read once: files made after the first match are not yielded.
TEST_F(find_test, reads_the_directory_once) {
    write_file("a.prj", "");
    write_file("c.prj", "");
    find_state state;
    std::string name;
    ASSERT_TRUE(find_first("*.PRJ", state, name));
    EXPECT_EQ(name, "A.PRJ");
    write_file("b.prj", "");
    std::remove("c.prj");
    ASSERT_TRUE(find_next(state, name));
    EXPECT_EQ(name, "C.PRJ");
    EXPECT_FALSE(find_next(state, name));
    EXPECT_FALSE(find_next(state, name));
}

using text_file_test = temp_dir_test;

TEST_F(text_file_test, open_write_refuses) {
    fs::create_directory("makefile.rsp");
    for (const char* bad : {"makefile.rsp", "MAKEFILE.RSP", "nodir\\x.mak", "C:\\x.mak", ""}) {
        SCOPED_TRACE(bad);
        text_out f;
        EXPECT_FALSE(open_write(f, bad));
        EXPECT_EQ(f.handle, -1);
    }
}

TEST_F(text_file_test, write_errors_fail_the_close) {
    text_out f;
    ASSERT_TRUE(open_write(f, "/dev/full"));
    put(f, "a line\n");
    EXPECT_FALSE(close(f));

    // A failure while the buffer is passed on in blocks is remembered too.
    text_out g;
    ASSERT_TRUE(open_write(g, "\\DEV\\FULL"));
    put(g, std::string(100000, 'y'));
    EXPECT_TRUE(g.failed);
    put(g, "more\n");
    EXPECT_FALSE(close(g));
}

TEST_F(text_file_test, open_read_refuses) {
    fs::create_directory("dir.prj");
    fs::create_symlink("missing", "dangle.prj");
    write_file("file", "");
    for (const char* bad : {"none.prj", "dir.prj", "DIR.PRJ", "dangle.prj", "file\\x", "C:\\file", ""}) {
        SCOPED_TRACE(bad);
        text_in f;
        EXPECT_FALSE(open_read(f, bad));
        EXPECT_EQ(f.handle, -1);
    }
}

// ---- Starting programs ---------------------------------------------------

using run_program_test = temp_dir_test;

void script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    write_file(name, "#!/bin/sh\n" + body);
    chmod(name.c_str(), mode);
}

TEST_F(run_program_test, completion_word) {
    struct row {
        const char* body;
        int expected;
    } rows[] = {
        {"exit 0\n", 0},
        {"exit 1\n", 1},
        {"exit 255\n", 255},
        {"kill -INT $$\nexit 0\n", 0x100},
        {"kill -KILL $$\nexit 0\n", 0x200},
        {"kill -TERM $$\nexit 0\n", 0x200},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        script("MAKE.EXE", r.body);
        EXPECT_EQ(run_program("MAKE.EXE", "  -fMAKEFILE.MAK", {}), r.expected);
    }
}

TEST_F(run_program_test, failed_starts) {
    EXPECT_EQ(run_program("MAKE.EXE", "", {}), start_failed);  // nowhere

    script("MAKE.EXE", "exit 0\n", 0644);
    EXPECT_EQ(run_program("MAKE.EXE", "", {}), start_failed);  // not executable

    script("MAKE.EXE", "exit 0\n");
    std::string tail(126, 'a');
    tail[0] = ' ';
    EXPECT_EQ(run_program("MAKE.EXE", tail, {}), 0);
    EXPECT_EQ(run_program("MAKE.EXE", tail + "a", {}), start_failed);
}

TEST_F(run_program_test, searches_the_current_directory_then_the_path) {
    fs::create_directories("Tools/Bin");
    fs::create_directory("empty");
    script("Tools/Bin/make.exe", "exit 7\n");
    // The PATH reaches the program upper-cased; its elements are resolved the DOS way.
    std::string bin = upper(dir.string()) + "/TOOLS/BIN";
    environment env = {"OTHER=1", "PATH=/NOWHERE:" + upper(dir.string()) + "/EMPTY:" + bin};
    EXPECT_EQ(run_program("MAKE.EXE", "", env), 7);
    EXPECT_EQ(run_program("MAKE.EXE", "", {"PATH=TOOLS/BIN"}), 7);  // relative to the current directory
    EXPECT_EQ(run_program("MAKE.EXE", "", {"MYPATH=TOOLS/BIN"}), start_failed);

    // The current directory comes first.
    script("Make.Exe", "exit 3\n");
    EXPECT_EQ(run_program("MAKE.EXE", "", env), 3);

    // The entry the name picks decides: a directory of the exact name is not
    // a program, and Make.Exe beside it is not tried; the search goes on.
    fs::create_directory("MAKE.EXE");
    EXPECT_EQ(run_program("MAKE.EXE", "", env), 7);
}

TEST_F(run_program_test, arguments_are_the_words_of_the_tail) {
    script("MAKE.EXE", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\n");
    ASSERT_EQ(run_program("MAKE.EXE", "  -fMAKEFILE.MAK", {}), 0);
    EXPECT_EQ(read_file("args.txt"), "[-fMAKEFILE.MAK]");
    ASSERT_EQ(run_program("MAKE.EXE", " -s\t-DX=1 \"a b\" -fMAKEFILE.MAK", {}), 0);
    EXPECT_EQ(read_file("args.txt"), "[-s][-DX=1][a b][-fMAKEFILE.MAK]");
    ASSERT_EQ(run_program("MAKE.EXE", "", {}), 0);
    EXPECT_EQ(read_file("args.txt"), "");
}

// The environment is exactly the list given, in its order. /usr/bin/env
// prints what it received; a shell would add entries of its own.
TEST_F(run_program_test, environment_passed_exactly) {
    if (!fs::exists("/usr/bin/env")) GTEST_SKIP() << "/usr/bin/env is needed to print the environment";
    fs::create_symlink("/usr/bin/env", "MAKE.EXE");
    environment env = {"Z=last?", "INCLUDE=C:\\TC\\INCLUDE", "A=", "PATH=/USR/BIN:/BIN", "SPACE=a b"};

    std::fflush(stdout);
    int saved = dup(1);
    int fd = ::open("env.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    ::close(fd);
    int rc = run_program("MAKE.EXE", "", env);
    dup2(saved, 1);
    ::close(saved);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file("env.txt"), "Z=last?\nINCLUDE=C:\\TC\\INCLUDE\nA=\nPATH=/USR/BIN:/BIN\nSPACE=a b\n");
}

}  // namespace
}  // namespace prjgen::dos
