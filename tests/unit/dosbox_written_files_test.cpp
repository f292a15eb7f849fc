// The files a job wrote: the job server's record read, each name placed on
// the host and named as a message names it, and those that changed found.
#include "standins/dosbox/written_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace prjgen::dosbox {
namespace {

// Tests the path from the DOS names in a job's record to the list of changed files: names are
// read, placed on a host folder through the plan's drives, and their times compared with a start
// time. plan_in builds the shared plan, with the project on D: and /opt/dos on C:. The last test
// uses real files in a temporary folder.
run_plan plan_in(const std::string& project) {
    run_plan plan;
    plan.project = project;
    plan.drives = {'D', 'E'};
    plan.cfg.drives['C' - 'A'].folder = "/opt/dos";
    return plan;
}

TEST(written_files, the_record_gives_each_name_once_and_no_line_cut_short) {
    // SUB.OBJ is recorded twice but kept once, at its first place, and the empty line gives no
    // name. D:\HALF has no line end, so it counts as cut short and is left out.
    EXPECT_EQ(recorded_names("D:\\OBJ\\SUB.OBJ\r\nD:\\A.OBJ\r\nD:\\OBJ\\SUB.OBJ\r\n\r\nD:\\HALF"),
              (std::vector<std::string>{"D:\\OBJ\\SUB.OBJ", "D:\\A.OBJ"}));
    EXPECT_EQ(recorded_names(""), std::vector<std::string>{});
}

TEST(written_files, a_name_is_placed_on_its_drives_folder_and_shown_from_the_project) {
    const run_plan plan = plan_in("/work/proj");
    struct row {
        const char* name;
        bool placed;
        const char* folder;
        const char* below;
        const char* shown;
    } rows[] = {
        {"D:\\OBJ\\SUB.OBJ", true, "/work/proj", "OBJ\\SUB.OBJ", "OBJ\\SUB.OBJ"},
        {"D:\\DEMO.EXE", true, "/work/proj", "DEMO.EXE", "DEMO.EXE"},
        {"C:\\TC\\TURBOC.$LN", true, "/opt/dos", "TC\\TURBOC.$LN", "C:\\TC\\TURBOC.$LN"},
        {"E:\\MAKE.OUT", false, "", "", "E:\\MAKE.OUT"},      // the private folder's drive
        {"Z:\\AUTOEXEC.BAT", false, "", "", "Z:\\AUTOEXEC.BAT"},  // the emulator's own
        {"F:\\X.OBJ", false, "", "", "F:\\X.OBJ"},            // not mounted
        {"D:\\", false, "", "", "D:\\"},
        {"OBJ\\SUB.OBJ", false, "", "", "OBJ\\SUB.OBJ"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string folder, below;
        ASSERT_EQ(host_place(plan, r.name, folder, below), r.placed);
        if (r.placed) {
            EXPECT_EQ(folder, r.folder);
            EXPECT_EQ(below, r.below);
        }
        EXPECT_EQ(shown_name(plan, r.name), r.shown);
    }
}

using written_files_in_dir = testing_support::temp_dir_test;

TEST_F(written_files_in_dir, only_the_files_changed_since_the_start_are_to_be_checked) {
    namespace fs = std::filesystem;
    fs::create_directory("obj");
    for (const char* name : {"old.obj", "obj/sub.obj", "NEW.OBJ"}) testing_support::write_file(name, "x");
    const auto start = fs::last_write_time("NEW.OBJ");
    fs::last_write_time("old.obj", start - std::chrono::seconds(10));
    fs::last_write_time("NEW.OBJ", start);  // so that both have the host's rounding of it
    // sub.obj gets exactly the start time and must still be listed: a file as old as the start
    // counts as changed.
    fs::last_write_time("obj/sub.obj", start);
    dos::file_stamp stamp;
    ASSERT_TRUE(dos::stamp_of((dir / "NEW.OBJ").string(), stamp));
    // The result keeps the record's order. GONE.OBJ is not on disk and E: has no host place, so
    // both drop out.
    EXPECT_EQ(changed_since(plan_in(dir.string()),
                            {"D:\\OLD.OBJ", "D:\\OBJ\\SUB.OBJ", "D:\\GONE.OBJ", "D:\\NEW.OBJ", "E:\\NEW.OBJ"},
                            stamp.modified),
              (std::vector<std::string>{"OBJ\\SUB.OBJ", "NEW.OBJ"}));
}

}  // namespace
}  // namespace prjgen::dosbox
