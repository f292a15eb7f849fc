// Whole conversions on a real temporary directory, files compared byte for byte.
#include "convert/convert_project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/target_list.h"
#include "demo_fixture.h"
#include "dos/dos.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace prjgen {
namespace {

namespace fs = std::filesystem;
using testing_support::crlf;
using testing_support::read_file;
using testing_support::write_file;

// The epoch member is set before the test body runs and fixes the "Created on" line at 03-07-2025
// 09:05:02; with the real time there, no makefile could be compared byte for byte.
struct convert_project_test : testing_support::temp_dir_test {
    testing_support::scoped_env epoch{"SOURCE_DATE_EPOCH", testing_support::demo_epoch};

    void TearDown() override {
        // The limit outlives a single conversion, so a test that stops early must not hand it on
        // to the next one; -1 means no limit.
        dos::set_heap_limit(-1);
        temp_dir_test::TearDown();
    }

    struct result {
        int rc;
        std::string out, err;
    };
    // Runs one conversion with both streams captured. gtest allows one capture per stream at a
    // time, so both are ended here before a test can call this again.
    result convert(const std::string& project, const convert_settings& s = default_conversion()) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int rc = convert_project(s, project);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {rc, out, ::testing::internal::GetCapturedStderr()};
    }
};

const std::string demo_prj = crlf(testing_support::demo_project);
const std::string demo_header = crlf(testing_support::demo_header);
const std::string demo_mak = crlf(testing_support::demo_makefile);
const std::string demo_rsp = crlf(testing_support::demo_response);

// Expected on the standard output when a conversion gets as far as announcing the project; some
// failures come before that.
const std::string progress = "\nPRJGEN \"DEMO.PRJ\"\n\n";

TEST_F(convert_project_test, demo_project) {
    // The byte 1A is the DOS end-of-file mark. Were the text after it read, a module named ignored
    // would turn up in both outputs. The name also differs in case from the one passed to convert.
    write_file("demo.prj", demo_prj + "\x1a" "ignored (x.h)\r\n");
    result r = convert("DEMO.PRJ");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, progress);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("MAKEFILE.MAK"), demo_mak);
    EXPECT_EQ(read_file("makefile.rsp"), demo_rsp);
    EXPECT_EQ(read_file("demo.prj"), demo_prj + "\x1a" "ignored (x.h)\r\n");
}

// Existing output files, found without regard to case, are replaced under
// their own names; no second file is left beside them.
TEST_F(convert_project_test, replaces_existing_files) {
    write_file("DEMO.PRJ", demo_prj);
    write_file("Makefile.Mak", "#\r\n#\t    P R J G E N - Version 1.0\r\n" + std::string(5000, 'x'));
    write_file("MAKEFILE.RSP", std::string(5000, 'y'));
    ASSERT_EQ(convert("DEMO.PRJ").rc, 0);
    EXPECT_EQ(read_file("Makefile.Mak"), demo_mak);
    EXPECT_EQ(read_file("MAKEFILE.RSP"), demo_rsp);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// Each setting shows up in the expected texts: model l gives -ml, c0l, mathl and cl, fp_mode 8
// puts fp87 where the default has emu, and OUT.MK also names the response file out.rsp. The
// options carry their own leading space, hence the two spaces after -ml and tlink.
TEST_F(convert_project_test, settings_reach_both_files) {
    write_file("DEMO.PRJ", "main\r\n");
    convert_settings s = default_conversion();
    s.makefile_name = "OUT.MK";
    s.model = 'l';
    s.fp_mode = '8';
    s.tcc_opts = " -DDEBUG -O";
    s.tlink_opts = " /m";
    s.include_dir = "D:\\TC\\INCLUDE";
    s.lib_dir = "D:\\TC\\LIB";
    ASSERT_EQ(convert("DEMO.PRJ", s).rc, 0);
    EXPECT_EQ(read_file("OUT.MK"),
              "#\r\n#\t    P R J G E N - Version " + std::string(version) + "\r\n#\t    Make/Project: DEMO.PRJ\r\n"
              "#\tCreated on 03-07-2025 at 09:05:02\r\n#\r\nINC=D:\\TC\\INCLUDE\r\nLIB=D:\\TC\\LIB\r\n\r\n"
              "demo.exe: main.obj\r\n\ttlink  /m @out.rsp\r\n\r\n"
              "main.obj: main.c\r\n\ttcc -c -ml  -DDEBUG -O main.c\r\n\r\n");
    EXPECT_EQ(read_file("out.rsp"),
              "D:\\TC\\LIB\\c0l+\r\nmain.obj,+\r\ndemo, demo,+\r\n"
              "D:\\TC\\LIB\\fp87+\r\nD:\\TC\\LIB\\mathl+\r\nD:\\TC\\LIB\\cl;\r\n");
}

// Output far larger than one write block arrives in full.
TEST_F(convert_project_test, large_project) {
    std::string prj, tail, rsp = "C:\\TC\\LIB\\c0s";
    for (int i = 0; i < 3000; ++i) {
        std::string m = "module" + std::to_string(i);
        prj += m + "\r\n";
        tail += m + ".obj: " + m + ".c\r\n\ttcc -c -ms  " + m + ".c\r\n\r\n";
        // The separator goes in front of each object, so the last one is left open for the ",+"
        // that ends the list.
        rsp += "+\r\n" + m + ".obj";
    }
    rsp += ",+\r\ndemo, demo,+\r\nC:\\TC\\LIB\\emu+\r\nC:\\TC\\LIB\\maths+\r\nC:\\TC\\LIB\\cs;\r\n";
    write_file("DEMO.PRJ", prj);
    ASSERT_EQ(convert("DEMO.PRJ").rc, 0);
    std::string mak = read_file("MAKEFILE.MAK");
    // A rule for a four-digit module takes 59 bytes, and the 3000 rules together about 174,000,
    // which is above the 131,072 asked for here.
    ASSERT_GT(mak.size(), 2 * 65536u);
    EXPECT_EQ(mak.compare(0, demo_header.size(), demo_header), 0);
    // Guards the unsigned subtraction below, which would wrap round if the makefile were shorter
    // than the expected tail.
    ASSERT_GE(mak.size(), tail.size());
    EXPECT_EQ(mak.substr(mak.size() - tail.size()), tail);
    EXPECT_EQ(read_file("makefile.rsp"), rsp);
}

// The project is read in full before an output changes: a makefile can be
// its own project. Not written by the tool, it is kept as MAKEFILE.BAK
// beside it.
TEST_F(convert_project_test, project_that_is_the_makefile) {
    write_file("makefile.mak", "main\r\n");
    result r = convert("MAKEFILE.MAK");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "MAKEFILE.MAK was not written by PRJGEN: kept as MAKEFILE.BAK.\n");
    std::string mak = read_file("makefile.mak");
    EXPECT_NE(mak.find("makefile.exe: main.obj\r\n"), std::string::npos) << mak;
    EXPECT_EQ(read_file("MAKEFILE.BAK"), "main\r\n");
}

// Each row makes the conversion fail at a different point and expects the exit code, the message
// and, above all, that earlier outputs survive and no temporary file remains.
TEST_F(convert_project_test, failures) {
    using setup = std::function<void()>;
    const std::string no_memory = "Can not allocate memory";
    // The limit -1 leaves memory free; 0, 1 and 12 make it run out at ever later points. The
    // 80-character name is one over the maximum, and its message quotes the first 60. The last row
    // gives its length of 8 because the text holds a zero byte, at which a plain string would end
    // after "main".
    struct row {
        const char* what;
        setup prepare;
        long heap_limit;
        int rc;
        std::string err;
        bool progress_line;
    } rows[] = {
        {"missing project", [] {}, -1, convert_open_failed, "Can not open DEMO.PRJ\n", false},
        {"project is a directory", [] { fs::create_directory("demo.prj"); }, -1, convert_open_failed,
         "Can not open DEMO.PRJ\n", false},
        {"makefile is a directory",
         [] {
             write_file("DEMO.PRJ", demo_prj);
             fs::create_directory("makefile.mak");
         },
         -1, convert_open_failed, "Can not create MAKEFILE.MAK\n", false},
        {"response file is a directory",
         [] {
             write_file("DEMO.PRJ", demo_prj);
             fs::create_directory("makefile.rsp");
         },
         -1, convert_open_failed, "Can not create response file makefile.rsp\n", false},
        {"no memory for the executable node", [] { write_file("DEMO.PRJ", demo_prj); }, 0, convert_no_memory,
         no_memory, false},
        {"no memory for a word", [] { write_file("DEMO.PRJ", demo_prj); }, 1, convert_no_memory, "", true},
        {"no memory for the executable's objects", [] { write_file("DEMO.PRJ", demo_prj); }, 12, convert_no_memory,
         no_memory, true},
        {"a name too long", [] { write_file("DEMO.PRJ", std::string(80, 'x') + "\r\n"); }, -1,
         convert_bad_name,
         "Name too long in DEMO.PRJ: " + std::string(60, 'x') + "... (a name holds at most 79 characters)\n",
         true},
        {"not a text file", [] { write_file("DEMO.PRJ", std::string("main\0x\r\n", 8)); }, -1, convert_bad_name,
         "Can not read DEMO.PRJ: it is not a text file\n", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one directory, so a folder named makefile.mak left by one row would spoil
        // the next.
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        // Must come before the old outputs are written, since those are added only where the row
        // has not put a directory under the name.
        r.prepare();
        // Previous outputs, where the row leaves room for them, stay as they were.
        for (const char* name : {"makefile.mak", "makefile.rsp"})
            if (!fs::exists(name)) write_file(name, std::string("old ") + name + "\r\n");
        // Set after the files are prepared and lifted straight after the call, so that the limit
        // applies to the conversion alone.
        dos::set_heap_limit(r.heap_limit);
        result res = convert("DEMO.PRJ");
        dos::set_heap_limit(-1);
        EXPECT_EQ(res.rc, r.rc);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, r.progress_line ? progress : "");
        for (const char* name : {"makefile.mak", "makefile.rsp"}) {
            // A name that the row made a directory has no old text to compare; the other output
            // must still be unchanged, even when only its partner could not be created.
            if (fs::is_regular_file(name)) {
                EXPECT_EQ(read_file(name), std::string("old ") + name + "\r\n");
            }
        }
        for (const std::string& name : testing_support::directory_entries())
            EXPECT_NE(name.rfind(".prjgen-", 0), 0u) << name;
    }
}

}  // namespace
}  // namespace prjgen
