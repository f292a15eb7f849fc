// The Win32 host layer on a real temporary directory (built for Windows only).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::write_file;

void set_attribute(const std::string& name, DWORD attribute) {
    ASSERT_TRUE(SetFileAttributesA(name.c_str(), GetFileAttributesA(name.c_str()) | attribute)) << name;
}

// Runs each test in a fresh directory of its own; the attributes a test set
// are cleared so that the directory can go.
struct win32_host : testing_support::temp_dir_test {
    void TearDown() override {
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(dir, ec); !ec && e != fs::recursive_directory_iterator();
             e.increment(ec))
            SetFileAttributesA(e->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        temp_dir_test::TearDown();
    }
};

std::vector<std::string> all_matches(const std::string& pattern) {
    std::vector<std::string> names;
    find_state state;
    std::string name;
    for (bool more = find_first(pattern, state, name); more; more = find_next(state, name)) names.push_back(name);
    return names;
}

TEST_F(win32_host, search_takes_normal_files_by_their_long_names) {
    for (const char* n : {"b.prj", "A.PRJ", "notes.prjx", "hidden.prj", "system.prj", "ro.prj", "x y.prj", "main.c"})
        write_file(n, "main\n");
    set_attribute("hidden.prj", FILE_ATTRIBUTE_HIDDEN);
    set_attribute("system.prj", FILE_ATTRIBUTE_SYSTEM);
    set_attribute("ro.prj", FILE_ATTRIBUTE_READONLY);
    fs::create_directory("dir.prj");
    fs::create_directories("Sub/Deeper");
    write_file("Sub/c.prj", "c\n");

    struct row {
        const char* pattern;
        std::vector<std::string> matches;
    } rows[] = {
        {"*.PRJ", {"A.PRJ", "B.PRJ", "RO.PRJ"}},
        {"*.prj", {"A.PRJ", "B.PRJ", "RO.PRJ"}},
        {"?.PRJ", {"A.PRJ", "B.PRJ"}},
        {"*", {}},  // no extension: only names without one
        {"NOTES.*", {"NOTES.PRJX"}},
        {"SUB\\*.PRJ", {"C.PRJ"}},
        {"sub/*.PRJ", {"C.PRJ"}},
        {".\\Sub\\..\\A.PRJ", {"A.PRJ"}},
        {"NONE\\*.PRJ", {}},
        {"", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.pattern);
        EXPECT_EQ(all_matches(r.pattern), r.matches);
    }
}

TEST_F(win32_host, files_that_cannot_be_written_or_read_fail_to_open) {
    write_file("ro.mak", "old\r\n");
    set_attribute("ro.mak", FILE_ATTRIBUTE_READONLY);
    fs::create_directory("dir.mak");
    for (const char* name : {"ro.mak", "dir.mak", "none\\x.mak"}) {
        SCOPED_TRACE(name);
        text_out out;
        EXPECT_FALSE(open_write(out, name));
    }
    EXPECT_EQ(read_file("ro.mak"), "old\r\n");

    for (const char* name : {"missing.prj", "dir.mak", "NUL"}) {
        SCOPED_TRACE(name);
        text_in in;
        EXPECT_FALSE(open_read(in, name));
    }
}

// A replaced file keeps its attributes; nothing but the output is left.
TEST_F(win32_host, replaced_file_keeps_its_attributes) {
    write_file("old.mak", std::string(1000, 'x'));
    set_attribute("old.mak", FILE_ATTRIBUTE_HIDDEN);
    text_out out;
    ASSERT_TRUE(open_write(out, "OLD.MAK"));
    put(out, "y\n");
    ASSERT_TRUE(close(out));
    EXPECT_EQ(read_file("old.mak"), std::string(1000, 'x'));
    ASSERT_EQ(commit({&out}), 1u);
    EXPECT_EQ(read_file("old.mak"), "y\r\n");
    EXPECT_TRUE(GetFileAttributesA("old.mak") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(testing_support::directory_entries(), std::vector<std::string>{"old.mak"});
}

TEST_F(win32_host, programs_that_cannot_start) {
    // No MAKE.EXE anywhere, a directory of that name, and a tail too long.
    fs::create_directories("tools/MAKE.EXE");
    environment env{"PATH=" + (dir / "tools").string() + ";;NONE"};
    EXPECT_EQ(run_program("MAKE.EXE", "  -fMAKEFILE.MAK", env), start_failed);
    EXPECT_EQ(run_program("MAKE.EXE", "  -fMAKEFILE.MAK", {}), start_failed);
    write_file("MAKE.EXE", "not a program");
    EXPECT_EQ(run_program("MAKE.EXE", std::string(127, 'x'), env), start_failed);
    EXPECT_EQ(run_program("MAKE.EXE", "  -fMAKEFILE.MAK", env), start_failed);
}

// A path beginning with '/' is rooted on the current drive here, as under
// DOS; lists of folders and names with spaces (a Visual Studio prompt's LIB)
// are not DOS directories.
TEST(win32_host_names, dos_directories) {
    struct row {
        const char* value;
        bool ok;
    } rows[] = {{"/TC/LIB", true},
                {"C:\\TC\\LIB", true},
                {"C:\\PROGRAM FILES\\VC\\LIB", false},
                {"C:\\A;C:\\B", false}};
    for (const row& r : rows) EXPECT_EQ(could_be_dos_directory(r.value), r.ok) << r.value;
}

}  // namespace
}  // namespace prjgen::dos
