// The host calls of a shared emulator on a real temporary folder: the
// private folder's files and the reads that go on where the last one ended,
// the stamps and names of a project's folder, and the link between a
// MAKE.EXE and the keeper, both ends in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos/supervise/supervise.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

struct session : testing_support::temp_dir_test {
    // A private folder made under the test's own directory.
    void open(private_folder& folder) {
        std::string error;
        ASSERT_TRUE(open_private_folder({"TMPDIR=" + dir.string()}, folder, error)) << error;
    }
};

void append(const private_folder& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path(folder.path) / name, std::ios::binary | std::ios::app) << bytes;
}

// The names in a private folder but the lock file the Windows host keeps
// open there while the folder lives.
std::vector<std::string> names_in(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path))
        if (e.path().filename() != "LOCK") names.push_back(e.path().filename().string());
    return names;
}

TEST_F(session, the_private_folder_goes_with_all_in_it) {
    std::string path;
    {
        private_folder folder;
        open(folder);
        path = folder.path;
        ASSERT_TRUE(fs::is_directory(path));
        ASSERT_TRUE(create_in(folder, "A.TXT", "first"));
        ASSERT_TRUE(create_in(folder, "A.TXT", "second"));  // replaces the first
        ASSERT_TRUE(create_in(folder, "B.NEW", "renamed"));
        ASSERT_TRUE(rename_in(folder, "B.NEW", "A.TXT"));
        EXPECT_EQ(read_file((fs::path(path) / "A.TXT").string()), "renamed");
        EXPECT_FALSE(fs::exists(fs::path(path) / "B.NEW"));
        remove_in(folder, "A.TXT");
        remove_in(folder, "NOT.THERE");
        EXPECT_TRUE(names_in(path).empty());
        ASSERT_TRUE(create_in(folder, "LEFT.TXT", "left behind"));
        fs::create_directory(fs::path(path) / "sub");
        write_file((fs::path(path) / "sub" / "DEEP.TXT").string(), "deep");
    }
    EXPECT_FALSE(fs::exists(path));
}

// Each read appends what was added since the last one ended and moves the
// offset past it, as the output of a DOS MAKE is followed while it runs.
TEST_F(session, a_read_takes_what_came_since_the_last_one) {
    private_folder folder;
    open(folder);
    const struct {
        const char* what;
        std::string added;  // appended to the file before the read
        bool there;         // the read finds the file
        std::string read;
    } rows[] = {
        {"not there yet", "", false, ""},
        {"the first bytes", "MAKE\r\n", true, "MAKE\r\n"},
        {"nothing new", "", true, ""},
        {"more, with a NUL and a Ctrl-Z", std::string("a\0b\x1a", 4), true, std::string("a\0b\x1a", 4)},
        {"more than one block of the host read", std::string(200000, 'x'), true, std::string(200000, 'x')},
    };
    std::uint64_t offset = 0, total = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.there) append(folder, "OUTPUT", r.added);
        total += r.added.size();
        std::string text = "kept ";
        EXPECT_EQ(read_in(folder, "OUTPUT", offset, text), r.there);
        EXPECT_EQ(text, "kept " + r.read);
        EXPECT_EQ(offset, total);
    }
    // A file made anew shorter than the offset gives nothing and keeps it.
    ASSERT_TRUE(create_in(folder, "OUTPUT", "short"));
    std::string text;
    EXPECT_TRUE(read_in(folder, "OUTPUT", offset, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(offset, total);
    std::uint64_t from_start = 2;
    EXPECT_TRUE(read_in(folder, "OUTPUT", from_start, text));
    EXPECT_EQ(text, "ort");
    EXPECT_EQ(from_start, 5u);
}

// The size and time of a regular file, and the entries a DOS name picks
// without regard to case.
TEST_F(session, the_stamps_of_a_folder) {
    const auto base = fs::last_write_time(dir);
    const struct {
        const char* name;
        std::string bytes;
        int seconds;  // after base
    } files[] = {
        {"b.obj", "12345", 30},
        {"A.C", "", 0},
        {"MAKEFILE.MAK", "all:\r\n", 2},
    };
    for (const auto& f : files) {
        write_file(f.name, f.bytes);
        fs::last_write_time(f.name, base + std::chrono::seconds(f.seconds));
    }
    fs::create_directory("SUB");  // not a regular file: no stamp

    file_stamp first;
    ASSERT_TRUE(stamp_of((dir / "A.C").string(), first));
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        file_stamp stamp;
        ASSERT_TRUE(stamp_of((dir / f.name).string(), stamp));
        EXPECT_EQ(stamp.size, f.bytes.size());
        EXPECT_EQ(stamp.modified - first.modified, std::int64_t{f.seconds} * 1000000000);
    }
    file_stamp none;
    EXPECT_FALSE(stamp_of((dir / "SUB").string(), none));
    EXPECT_FALSE(stamp_of((dir / "missing").string(), none));

    // Names that differ in case only are two files on POSIX, one on Windows.
#ifdef _WIN32
    const std::vector<std::string> twins = {"Make.Bat"};
#else
    const std::vector<std::string> twins = {"MAKE.BAT", "Make.Bat", "make.bat"};
#endif
    for (const auto& name : twins) write_file(name, "");
    write_file("MAKE.BAK", "");
    EXPECT_EQ(entries_named(dir.string(), "MAKE.BAT"), twins);
    EXPECT_EQ(entries_named(dir.string(), "SUB"), std::vector<std::string>{"SUB"});
    EXPECT_TRUE(entries_named(dir.string(), "NONE.EXE").empty());
}

// Both ends in this process: the connection waits in the listener until it
// is accepted, and every message comes out as it went in, either way.
TEST_F(session, the_link_carries_messages_both_ways) {
    const std::string key = "unit-" + std::to_string(std::random_device()());
    const environment env = {"TMPDIR=" + dir.string()};
    session_link listener, keeper;
    auto make = std::make_unique<session_link>();
    ASSERT_TRUE(listen_session(env, key, listener));
#ifndef _WIN32  // Wine does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE
    session_link second;
    EXPECT_FALSE(listen_session(env, key, second));  // one keeper per key
#endif
    ASSERT_TRUE(connect_session(env, key, *make));
    ASSERT_TRUE(accept_session(listener, 2000, keeper));

    const struct {
        char kind;
        std::string data;
    } rows[] = {
        {'J', "MAKE -f PROJECT.MAK"},
        {'A', ""},
        {'O', std::string("L\0\r\n\x1a\xff", 6)},
        {'R', std::string(3 << 20, 'o')},  // more than a pipe or socket buffer holds
    };
    char kind = 0;
    std::string data;
    EXPECT_EQ(receive_message(keeper, 0, kind, data), 0);  // nothing sent yet
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        session_link* const ends[2][2] = {{make.get(), &keeper}, {&keeper, make.get()}};
        for (auto [from, to] : ends) {
            // A large message is sent while nobody reads it yet, so the
            // receiver's side is filled first: sent from another thread.
            bool sent = false;
            std::thread sender([&] { sent = send_message(*from, r.kind, r.data); });
            ASSERT_EQ(receive_message(*to, 5000, kind, data), 1);
            sender.join();
            EXPECT_TRUE(sent);
            EXPECT_EQ(kind, r.kind);
            EXPECT_EQ(data, r.data);
        }
    }
    make.reset();
    EXPECT_EQ(receive_message(keeper, 2000, kind, data), -1);  // the other end has gone
}

}  // namespace
}  // namespace prjgen::dos
