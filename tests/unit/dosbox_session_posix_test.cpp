// The POSIX host's calls of a shared emulator that another user must not
// get in the way of: the check of a folder's parents, the private folder's
// removal, and the keeper's link in a folder of this user's alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos/supervise/inside.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using session_posix = testing_support::temp_dir_test;

TEST_F(session_posix, a_folder_is_safe_when_nobody_else_may_rename_it_or_a_parent) {
    const std::string top = dir.string();
    ASSERT_EQ(chmod(top.c_str(), 0700), 0);
    fs::create_directories(dir / "a" / "b");
    const std::string a = (dir / "a").string(), b = (dir / "a" / "b").string();
    const struct {
        mode_t a_mode, b_mode;
        bool safe;
        std::string named;
    } rows[] = {
        {0755, 0700, true, ""},
        {0755, 01777, true, ""},  // sticky: nobody may rename another's entries
        {0755, 0777, false, b},
        {0775, 0700, false, a},  // a parent a group may write
        {01777, 0700, true, ""},
        {0757, 0700, false, a},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.a_mode) + " " + std::to_string(r.b_mode));
        ASSERT_EQ(chmod(a.c_str(), r.a_mode), 0);
        ASSERT_EQ(chmod(b.c_str(), r.b_mode), 0);
        std::string error;
        EXPECT_EQ(safe_from_others(b, error), r.safe);
        if (!r.safe) {
            EXPECT_EQ(error, "the folder " + r.named + " may be written by others and has no sticky bit");
        }
    }
    ASSERT_EQ(chmod(a.c_str(), 0755), 0);
    ASSERT_EQ(chmod(b.c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(safe_from_others((dir / "missing").string(), error));
    if (geteuid() == 0) {  // only root can give a folder to another user
        ASSERT_EQ(chown(a.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(safe_from_others(b, error));
        EXPECT_EQ(error, "the folder " + a + " belongs to another user");
    }
}

TEST_F(session_posix, a_private_folder_renamed_aside_is_emptied_and_what_took_its_place_is_left) {
    const environment env = {"TMPDIR=" + dir.string()};
    std::string planted;
    {
        private_folder folder;
        std::string error;
        ASSERT_TRUE(open_private_folder(env, folder, error)) << error;
        ASSERT_TRUE(create_in(folder, "JOB.BAT", "@ECHO OFF\r\n"));
        ASSERT_TRUE(link_in(folder, "DRIVE_D", dir.string()));
        fs::rename(folder.path, dir / "aside");
        planted = folder.path;
        fs::create_directory(planted);
        std::ofstream(planted + "/JOB.BAT") << "another's";
    }
    EXPECT_TRUE(fs::is_empty(dir / "aside"));
    EXPECT_TRUE(fs::exists(fs::path(planted) / "JOB.BAT"));
    EXPECT_TRUE(fs::exists(dir / "aside"));  // its name now is not known
}

TEST_F(session_posix, the_keepers_link_takes_a_tmpdir_of_any_length_and_goes_with_the_keeper) {
    std::string deep = dir.string();
    while (deep.size() < 300) deep += "/a-rather-long-folder-name";
    fs::create_directories(deep);
    const environment env = {"TMPDIR=" + deep};
    const fs::path links = fs::path(deep) / ("prjgen-dosbox-" + std::to_string(geteuid()));
    {
        session_link listener, second, link, taken;
        ASSERT_TRUE(listen_session(env, "0123456789abcdef", listener));
        EXPECT_FALSE(listen_session(env, "0123456789abcdef", second));  // one keeper per key
        EXPECT_EQ(fs::status(links).permissions() & fs::perms::all, fs::perms::owner_all);
        ASSERT_TRUE(connect_session(env, "0123456789abcdef", link));
        ASSERT_TRUE(accept_session(listener, 1000, taken));
        ASSERT_TRUE(send_message(link, 'J', "MAKE"));
        char kind = 0;
        std::string data;
        EXPECT_EQ(receive_message(taken, 1000, kind, data), 1);
        EXPECT_EQ(kind, 'J');
        EXPECT_EQ(data, "MAKE");
        session_link none;
        EXPECT_FALSE(connect_session(env, "fedcba9876543210", none));
    }
    EXPECT_FALSE(fs::exists(links));  // the last keeper's end removes the folder
    session_link late;
    EXPECT_FALSE(connect_session(env, "0123456789abcdef", late));
}

TEST_F(session_posix, a_folder_of_links_open_to_others_is_not_used) {
    fs::path mine = dir / "tmp";
    fs::create_directory(mine);
    const environment env = {"TMPDIR=" + mine.string()};
    const fs::path links = mine / ("prjgen-dosbox-" + std::to_string(geteuid()));
    fs::create_directory(links);
    ASSERT_EQ(chmod(links.c_str(), 0755), 0);
    {
        session_link listener, link;
        ASSERT_TRUE(listen_session(env, "00000000000000aa", listener));  // in /tmp's instead
        EXPECT_TRUE(fs::is_empty(links));
        EXPECT_TRUE(connect_session(env, "00000000000000aa", link));
    }
    EXPECT_TRUE(fs::exists(links));  // not this run's to remove
}

}  // namespace
}  // namespace prjgen::dos
