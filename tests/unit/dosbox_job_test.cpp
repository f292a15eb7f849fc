// A job of the job server: its batch file, its environment, how it ended,
// and the server's bytes against its source.
#include "standins/dosbox/job.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "standins/dosbox/server_program.h"

namespace prjgen::dosbox {
namespace {

// Checks what goes into one job and what comes out of it. job_batch and job_environment turn a
// configuration into the text DOS reads, parse_done reads the record of how the job ended, and
// job_level turns that record into an exit level. The last test compares the program bytes held in
// the code with a fresh assembly of their source, and is skipped when none was built.
TEST(job, the_batch_puts_every_drive_back_at_its_root_then_runs_make_on_the_projects_drive) {
    config cfg;
    cfg.drives['C' - 'A'].folder = "/opt/dos";
    cfg.drives['A' - 'A'].folder = "/floppy";
    EXPECT_EQ(job_batch(cfg, {'D', 'E'}, "MAKE -DP=100% -fMAKEFILE.MAK"),
              "@ECHO OFF\r\nCD A:\\\r\nCD C:\\\r\nCD E:\\\r\nD:\r\nCD \\\r\nMAKE -DP=100%% -fMAKEFILE.MAK\r\n");
}

TEST(job, the_environment_is_dosbox_own_then_the_configured_entries) {
    config cfg;
    using namespace std::string_literals;
    EXPECT_EQ(job_environment(cfg), "PATH=Z:\\\0COMSPEC=Z:\\COMMAND.COM\0\0"s);
    cfg.dos_environment = {{"INCLUDE=C:\\TC\\INCLUDE", 1}, {"PATH=C:\\TC\\BIN", 2}, {"EMPTY=", 3}};
    EXPECT_EQ(job_environment(cfg), "COMSPEC=Z:\\COMMAND.COM\0INCLUDE=C:\\TC\\INCLUDE\0PATH=C:\\TC\\BIN\0EMPTY=\0\0"s);
}

// The job's environment block (PATH=Z:\ unless PATH is set, COMSPEC, then
// the entries, a NUL each and one more) must fit the limit; the line at
// which it passes is named.
TEST(job, set_entries_past_what_dos_holds_are_refused_at_their_line) {
    const std::size_t fixed = sizeof "PATH=Z:\\" + sizeof "COMSPEC=Z:\\COMMAND.COM" + 1;  // 33
    const std::size_t room = environment_limit - fixed - (2 + 100 + 1) - (2 + 1);  // for B's value
    const std::string a = "set A = " + std::string(100, 'a') + "\n";
    const std::string b = "set B = " + std::string(room, 'b');
    auto too_long = [](int line, int size) {
        return "DOSBOX.CFG:" + std::to_string(line) + ": the set entries come to " + std::to_string(size) +
               " bytes with this one, more than the 32000 a DOS environment holds";
    };
    struct row {
        std::string text, error;
    } rows[] = {
        {"# big\n" + a + b + "\n", ""},
        {"# big\n" + a + b + "b\n", too_long(3, 32001)},
        {"# big\n" + a + b + "bb\nset C =\n", too_long(3, 32002)},
        // A PATH of the user's own leaves out DOSBox's (9 bytes): the block
        // that is made is what counts.
        {a + b + "b\nset PATH = xy\n", ""},
        {a + b + "b\nset PATH = xyz\n", too_long(3, 32001)},
    };
    for (const auto& r : rows) {
        config cfg;
        std::string error;
        ASSERT_TRUE(parse_config(r.text, "DOSBOX.CFG", "base", cfg, error)) << error;
        const bool fits = environment_fits(cfg, error);
        EXPECT_EQ(fits, r.error.empty()) << r.text.substr(r.text.size() - 20);
        if (!fits) {
            EXPECT_EQ(error, r.error);
        }
    }
}

TEST(job, the_end_is_read_once_whole) {
    struct row {
        const char* text;
        bool ok;
        job_end::kind_t kind;
        int code, level;
        const char* changed = "";
    } rows[] = {
        {"L0\r\n", true, job_end::level, 0, 0},
        {"L3\r\n", true, job_end::level, 3, 3},
        {"L255\r\n", true, job_end::level, 255, 255},
        {"N\r\n", true, job_end::no_program, 0, 255},
        {"E2\r\n", true, job_end::shell_failed, 2, 255},
        {"O5\r\n", true, job_end::output_failed, 5, 255},
        {"L007\r\n", true, job_end::level, 7, 7},
        {"E99999\r\n", true, job_end::shell_failed, 99999, 255},
        {"E100000\r\n", false, job_end::level, 0, 0},
        {"E99999999999\r\n", false, job_end::level, 0, 0},
        {"L-1\r\n", false, job_end::level, 0, 0},
        {"L-0\r\n", false, job_end::level, 0, 0},
        {"L+1\r\n", false, job_end::level, 0, 0},
        {"L 1\r\n", false, job_end::level, 0, 0},
        {"L1 \r\n", false, job_end::level, 0, 0},
        {"L3", false, job_end::level, 0, 0},
        {"L3\r", false, job_end::level, 0, 0},
        {"", false, job_end::level, 0, 0},
        {"L256\r\n", false, job_end::level, 0, 0},
        {"L\r\n", false, job_end::level, 0, 0},
        {"Lx\r\n", false, job_end::level, 0, 0},
        {"N1\r\n", false, job_end::level, 0, 0},
        {"Q1\r\n", false, job_end::level, 0, 0},
        // What the job left changed in DOS, after the level.
        {"L7 M\r\n", true, job_end::level, 7, 7, "M"},
        {"L0 MFDV\r\n", true, job_end::level, 0, 0, "MFDV"},
        {"N FV\r\n", true, job_end::no_program, 0, 255, "FV"},
        {"L0 VM\r\n", false, job_end::level, 0, 0},
        {"L0 MM\r\n", false, job_end::level, 0, 0},
        {"L0 X\r\n", false, job_end::level, 0, 0},
        {"L0  M\r\n", false, job_end::level, 0, 0},
        {"E2 M\r\n", false, job_end::level, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        job_end end;
        ASSERT_EQ(parse_done(r.text, end), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(end.kind, r.kind);
        EXPECT_EQ(end.code, r.code);
        EXPECT_EQ(job_level(end), r.level);
        EXPECT_EQ(end.changed, r.changed);
    }
}

// server_program.cpp is written from server.asm by make_server_program.sh;
// the build assembles server.asm afresh where nasm is there.
TEST(job, the_server_bytes_are_those_of_its_source) {
#ifdef PRJGEN_ASSEMBLED_SERVER
    std::ifstream in(PRJGEN_ASSEMBLED_SERVER, std::ios::binary);
    ASSERT_TRUE(in) << PRJGEN_ASSEMBLED_SERVER;
    // Stream buffer iterators copy each byte, where formatted reading would skip those that count
    // as white space.
    const std::string assembled{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(assembled, std::string(server_program()))
        << "server.asm changed: run standins/dosbox/make_server_program.sh";
#else
    GTEST_SKIP() << "nasm was not found when the build was configured";
#endif
}

}  // namespace
}  // namespace prjgen::dosbox
