// The keeper's answer to a MAKE.EXE: how a job ended, made from the job
// server's record, written and read back.
#include "standins/dosbox/keeper.h"

#include <gtest/gtest.h>

#include "standins/dosbox/status.h"

namespace prjgen::dosbox {
namespace {

// The messages with line feeds of their own show that only the first line feed ends the head; all
// after it is message and must come back unchanged. The value is not held to a byte as a level is:
// 0x201 is 513, and 999999 is the largest that six digits can hold.
TEST(keeper, an_answer_reads_back_as_it_was_written) {
    const job_result rows[] = {
        {job_result::level, 0, ""},
        {job_result::level, 255, ""},
        {job_result::time_limit, 0, ""},
        {job_result::stopped, 0, ""},
        {job_result::stopped, 0, "OBJ\\SUB.OBJ\nC:\\TC\\A.OBJ\n"},
        {job_result::emulator_ended, 0x201, "the emulator's log\nover lines\n"},
        {job_result::failed, 999999, "cannot start the emulator"},
    };
    for (const job_result& r : rows) {
        SCOPED_TRACE(result_text(r));
        // Made anew for each row, so a field that parse_result failed to set could not pass on
        // what an earlier row left in it.
        job_result back;
        ASSERT_TRUE(parse_result(result_text(r), back));
        EXPECT_EQ(back.kind, r.kind);
        EXPECT_EQ(back.value, r.value);
        EXPECT_EQ(back.message, r.message);
    }
}

// Each name ends with its own line feed, the last one too, so an empty list and a single name both
// read back as they were.
TEST(keeper, the_files_to_check_travel_one_a_line) {
    const std::vector<std::string> rows[] = {{}, {"OBJ\\SUB.OBJ"}, {"OBJ\\SUB.OBJ", "C:\\TC\\A.OBJ", "DEMO.EXE"}};
    for (const auto& names : rows) {
        SCOPED_TRACE(files_message(names));
        EXPECT_EQ(message_files(files_message(names)), names);
    }
    // The empty line between the two names gives no name either, so the list holds A.OBJ alone and
    // not an empty string beside it.
    EXPECT_EQ(message_files("A.OBJ\n\nB.OBJ"), std::vector<std::string>{"A.OBJ"});  // a line cut short is no name
}

// A job whose program was not found still counts as a level, 255, and its code 2 is dropped. When
// the shell or the output file failed, the value is the fixed status_emulator_failed and the DOS
// error number appears in the message only.
TEST(keeper, a_recorded_end_gives_the_level_or_the_emulators_failure) {
    const struct {
        job_end end;
        job_result::kind_t kind;
        int value;
        const char* message;
    } rows[] = {
        {{job_end::level, 0, ""}, job_result::level, 0, ""},
        {{job_end::level, 255, ""}, job_result::level, 255, ""},
        {{job_end::level, 7, "MF"}, job_result::level, 7, ""},  // what it left ends the emulator, not the level
        {{job_end::no_program, 2, ""}, job_result::level, 255, ""},
        {{job_end::shell_failed, 8, ""}, job_result::failed, status_emulator_failed,
         "the emulator's shell did not start (DOS error 8)"},
        {{job_end::output_failed, 5, ""}, job_result::failed, status_emulator_failed,
         "the emulator could not make DOS MAKE's output file (DOS error 5)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        const job_result got = result_of(r.end);
        EXPECT_EQ(got.kind, r.kind);
        EXPECT_EQ(got.value, r.value);
        EXPECT_EQ(got.message, r.message);
    }
}

// The number is digits alone: a sign or a space is refused even where the value would be 0, as in
// "L-0". The limit on digits also keeps a number of twenty digits from overflowing an int. What
// follows the line feed, such as "why", is the message and does not affect the value.
TEST(keeper, an_answer_holds_a_kind_letter_then_at_most_six_digits_then_a_line_feed) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } rows[] = {
        {"L\n", true, 0},         // no digits: 0
        {"L007\n", true, 7},
        {"F123456\nwhy", true, 123456},
        {"F1234567\n", false, 0},
        {"F99999999999999999999\n", false, 0},
        {"L-1\n", false, 0},
        {"L-0\n", false, 0},
        {"L+1\n", false, 0},
        {"L 1\n", false, 0},
        {"L1x\n", false, 0},
        {"Q1\n", false, 0},
        {"L1", false, 0},
        {"", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        job_result back;
        ASSERT_EQ(parse_result(r.text, back), r.ok);
        // For a refused answer only the refusal is checked, not what parse_result left in back.
        if (!r.ok) continue;
        EXPECT_EQ(back.value, r.value);
    }
}

}  // namespace
}  // namespace prjgen::dosbox
