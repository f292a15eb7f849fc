// The POSIX host layer on a real temporary directory, and a conversion whose
// writes meet a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert_project.h"
#include "convert/target_list.h"
#include "demo_fixture.h"
#include "driver/options.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "file_size_limit.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace prjgen::dos {
namespace {

namespace fs = std::filesystem;
using testing_support::directory_entries;
using testing_support::file_size_limit;
using testing_support::read_file;
using testing_support::temp_dir_test;
using testing_support::write_file;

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
    ASSERT_TRUE(resolve_dos_path(ascii_upper(dir.string()) + "\\SUBDIR", p));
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

// The case-variant lookup gives what reading the directory gives: the exact
// name first, else the first case-free match in byte order.
TEST_F(resolve_dos_path_test, case_variants_pick_as_the_listing_does) {
    for (const char* n : {"make.exe", "Make.Exe", "mAKE.EXE", "p0001.prj", "caf\xc3\xa9.c", "CAF\xc3\xa9.C",
                          "longname.prj", "LongName.Prj", "1234.567"})
        write_file(n, n);
    fs::create_directory("Dir");
    struct row {
        const char* name;
        const char* picked;  // "" when none
    } rows[] = {
        {"Make.Exe", "Make.Exe"},          // exact
        {"MAKE.EXE", "Make.Exe"},          // no exact entry: the first in byte order
        {"make.EXE", "Make.Exe"},
        {"P0001.PRJ", "p0001.prj"},
        {"caf\xc3\xa9.C", "CAF\xc3\xa9.C"},  // bytes above 127 fold not
        {"CAF\xc3\x89.C", ""},
        {"LONGNAME.PRJ", "LongName.Prj"},  // more letters than variants are tried for
        {"1234.567", "1234.567"},          // no letter at all
        {"dir", "Dir"},
        {"nothing.c", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string by_variants, by_listing;
        bool found = pick_entry("", r.name, by_variants);
        EXPECT_EQ(found, *r.picked != '\0');
        if (found) {
            EXPECT_EQ(by_variants, r.picked);
        }
        EXPECT_EQ(pick_entry_by_listing("", r.name, by_listing), found);
        if (found) {
            EXPECT_EQ(by_listing, by_variants);
        }
    }
}

// The same over random directories of case variants, names of 1 to 10
// letters, in a directory given by path too.
TEST_F(resolve_dos_path_test, case_variants_agree_with_the_listing_at_random) {
    std::mt19937 random(20);
    const std::vector<std::string> bases = {"a", "ab.c", "make.exe", "x1y2.z", "makefile.mak", "longer.names"};
    auto variant = [&](const std::string& base) {
        std::string v = base;
        for (char& c : v) c = random() % 2 ? ascii_upper(c) : ascii_lower(c);
        return v;
    };
    fs::create_directory("d");
    for (int round = 0; round < 60; ++round) {
        for (const auto& e : fs::directory_iterator("d")) fs::remove(e.path());
        for (const std::string& base : bases)
            for (int k = random() % 5; k > 0; --k) write_file("d/" + variant(base), "");
        for (int q = 0; q < 40; ++q) {
            std::string name = variant(bases[random() % bases.size()]);
            std::string a, b;
            bool found = pick_entry("d", name, a);
            ASSERT_EQ(pick_entry_by_listing("d", name, b), found) << name;
            if (found) {
                ASSERT_EQ(a, b) << name;
            }
        }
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
    EXPECT_EQ(find_all(ascii_upper(dir.string()) + "\\SRC\\*.PRJ"), (std::vector<std::string>{"DEMO.PRJ"}));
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

// A pattern without wildcards is found by looking its name up, not by
// reading the directory; the result must be the search's all the same,
// whatever else the directory holds under that name in other cases.
TEST_F(find_test, patterns_without_wildcards_give_the_search_result) {
    using names = std::vector<std::string>;
    struct row {
        const char* dir;
        std::vector<const char*> files, dirs;
        const char* pattern;
        names expected;
    } rows[] = {
        {"lower", {"hello.prj"}, {}, "HELLO.PRJ", {"HELLO.PRJ"}},
        {"exact", {"HELLO.PRJ", "hello.prj"}, {}, "Hello.Prj", {"HELLO.PRJ"}},
        {"mixed", {"Hello.Prj", "hello.prj"}, {}, "HELLO.PRJ", {"HELLO.PRJ"}},
        // The exact name is a directory, a case variant a file: the search yields it.
        {"dirfirst", {"hello.prj"}, {"HELLO.PRJ"}, "HELLO.PRJ", {"HELLO.PRJ"}},
        {"variantdir", {"hello.prj"}, {"Hello.prj"}, "HELLO.PRJ", {"HELLO.PRJ"}},
        {"dironly", {}, {"HELLO.PRJ"}, "HELLO.PRJ", {}},
        {"hidden", {".hello.prj"}, {}, ".HELLO.PRJ", {}},
        {"badname", {"he llo.prj"}, {}, "HE LLO.PRJ", {}},
        {"absent", {"other.prj"}, {}, "HELLO.PRJ", {}},
        // A name of more letters than the case variants cover.
        {"long", {"projectfile.prj"}, {}, "PROJECTFILE.PRJ", {"PROJECTFILE.PRJ"}},
        // An empty extension matches a name with a final '.' and one without.
        {"noext", {"noext", "noext."}, {}, "NOEXT.", {"NOEXT", "NOEXT."}},
        {"noext2", {"noext", "noext."}, {}, "NOEXT", {"NOEXT", "NOEXT."}},
        {"dots", {"a.b.prj", "a.b"}, {}, "A.B.PRJ", {"A.B.PRJ"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.dir);
        fs::create_directory(r.dir);
        for (const char* f : r.files) write_file(std::string(r.dir) + "/" + f, "");
        for (const char* d : r.dirs) fs::create_directory(std::string(r.dir) + "/" + d);
        EXPECT_EQ(find_all(std::string(r.dir) + "\\" + r.pattern), r.expected);
    }
    fs::create_directory("links");
    write_file("links/file", "");
    fs::create_directory("links/folder");
    fs::create_symlink("file", "links/tofile.prj");
    fs::create_symlink("folder", "links/tofolder.prj");
    fs::create_symlink("missing", "links/dangling.prj");
    mkfifo("links/fifo.prj", 0644);
    EXPECT_EQ(find_all("LINKS\\TOFILE.PRJ"), (names{"TOFILE.PRJ"}));
    for (const char* p : {"LINKS\\TOFOLDER.PRJ", "LINKS\\DANGLING.PRJ", "LINKS\\FIFO.PRJ"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(find_all(p), names{});
    }
}

using text_file_test = temp_dir_test;

// The temporary files left in the current directory.
std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const std::string& n : directory_entries())
        if (n.rfind(".prjgen-", 0) == 0) names.push_back(n);
    return names;
}

mode_t mode_of(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 ? st.st_mode : 0;
}

mode_t current_umask() {
    mode_t m = umask(022);
    umask(m);
    return m;
}

// Writes text to the output name and commits it alone.
bool write_output(const std::string& name, const std::string& text) {
    text_out f;
    if (!open_write(f, name)) return false;
    put(f, text);
    return close(f) && commit({&f}) == 1;
}

// A new output gets mode 0666 less the umask; a replaced file keeps its mode
// bits and, where root may give them, its owner and group.
TEST_F(text_file_test, modes_and_owners) {
    ASSERT_TRUE(write_output("MAKEFILE.MAK", "new\n"));
    EXPECT_EQ(mode_of("MAKEFILE.MAK"), S_IFREG | (0666 & ~current_umask()));

    write_file("makefile.rsp", "old\r\n");
    ASSERT_EQ(chmod("makefile.rsp", 0604), 0);
    ASSERT_TRUE(write_output("MAKEFILE.RSP", "new\n"));
    EXPECT_EQ(mode_of("makefile.rsp"), S_IFREG | 0604);
    EXPECT_EQ(read_file("makefile.rsp"), "new\r\n");

    if (geteuid() != 0) return;
    ASSERT_EQ(chown("makefile.rsp", 65534, 65534), 0);
    ASSERT_TRUE(write_output("MAKEFILE.RSP", "newer\n"));
    struct stat st;
    ASSERT_EQ(stat("makefile.rsp", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode, S_IFREG | 0604);
}

TEST_F(text_file_test, symbolic_link_is_replaced_not_followed) {
    fs::create_directory("outside");
    write_file("outside/victim", "keep me\n");
    fs::create_symlink("outside/victim", "MAKEFILE.MAK");
    fs::create_symlink("missing", "makefile.rsp");  // a dangling link too
    ASSERT_TRUE(write_output("makefile.mak", "new\n"));
    ASSERT_TRUE(write_output("MAKEFILE.RSP", "rsp\n"));
    EXPECT_EQ(read_file("outside/victim"), "keep me\n");
    EXPECT_EQ(mode_of("MAKEFILE.MAK"), S_IFREG | (0666 & ~current_umask()));
    EXPECT_EQ(read_file("MAKEFILE.MAK"), "new\r\n");
    EXPECT_EQ(read_file("makefile.rsp"), "rsp\r\n");
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(text_file_test, open_write_refuses) {
    fs::create_directory("makefile.rsp");
    mkfifo("fifo.mak", 0644);
    for (const char* bad : {"makefile.rsp", "MAKEFILE.RSP", "FIFO.MAK", "nodir\\x.mak", "C:\\x.mak", ""}) {
        SCOPED_TRACE(bad);
        text_out f;
        EXPECT_FALSE(open_write(f, bad));
        EXPECT_EQ(host_of(f).handle, -1);
    }
    EXPECT_TRUE(temp_files().empty());
}

// A file-size limit makes writes fail.
TEST_F(text_file_test, write_errors_fail_the_close) {
    write_file("out.mak", "old\r\n");
    {
        file_size_limit limit(1000);
        text_out f;
        ASSERT_TRUE(open_write(f, "out.mak"));
        put(f, std::string(5000, 'a'));
        EXPECT_FALSE(close(f));

        // A failure while the buffer is passed on in blocks is remembered too.
        text_out g;
        ASSERT_TRUE(open_write(g, "OUT.MAK"));
        put(g, std::string(100000, 'y'));
        EXPECT_TRUE(host_of(g).failed);
        put(g, "more\n");
        EXPECT_FALSE(close(g));
    }
    EXPECT_EQ(directory_entries(), std::vector<std::string>{"out.mak"});
    EXPECT_EQ(read_file("out.mak"), "old\r\n");
}

// A commit waits for the lock on the directory that another run holds.
TEST_F(text_file_test, commit_waits_for_the_directory_lock) {
    write_file("MAKEFILE.MAK", "old\r\n");
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    put(f, "new\n");
    ASSERT_TRUE(close(f));
    int other = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::thread committer([&] { EXPECT_EQ(commit({&f}), 1u); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_file("MAKEFILE.MAK"), "old\r\n");
    ::close(other);  // releases the lock
    committer.join();
    EXPECT_EQ(read_file("MAKEFILE.MAK"), "new\r\n");
}

// A commit given a lock keeps the directory locked until it is released;
// the lock is not handed to programs started meanwhile.
TEST_F(text_file_test, commit_keeps_the_lock_when_asked) {
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    put(f, "new\n");
    ASSERT_TRUE(close(f));
    output_lock lock;
    ASSERT_EQ(commit({&f}, lock), 1u);
    ASSERT_GE(lock.handle, 0);
    EXPECT_TRUE(fcntl(static_cast<int>(lock.handle), F_GETFD) & FD_CLOEXEC);
    int other = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    release(lock);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(directory_entries(), std::vector<std::string>{"MAKEFILE.MAK"});  // no hidden link left
}

// Opening an output removes what runs that have ended left, and leaves alone
// the files of a live run, which holds a lock on each, whatever machine or
// process namespace it runs on; a live process of this machine with the
// run's number keeps them too.
TEST_F(text_file_test, temporary_files_of_ended_runs_are_removed) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string here = host_tag(host);
    std::string ended = temp_name("MAKEFILE.MAK", static_cast<std::uint64_t>(gone), here, 1);
    std::string kept = temp_name("makefile.rsp~", static_cast<std::uint64_t>(gone), here, 4);
    std::string live = temp_name("makefile.rsp", static_cast<std::uint64_t>(getppid()), here, 2);
    std::string elsewhere = temp_name("MAKEFILE.MAK", static_cast<std::uint64_t>(gone), here + "-other", 3);
    std::string locked = temp_name("MAKEFILE.MAK", static_cast<std::uint64_t>(gone), here + "-other", 5);
    for (const std::string& n : {ended, kept, live, elsewhere, locked}) write_file(n, "left over");
    int lock = ::open(locked.c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    discard(f);
    ::close(lock);
    std::vector<std::string> left = directory_entries();
    EXPECT_EQ(std::count(left.begin(), left.end(), ended), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), elsewhere), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), live), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), locked), 1);
}

// The sweep takes its names from the run's listing of the folder, where the
// search read it: a leftover that appears after the listing is not seen,
// and one listed is removed.
TEST_F(text_file_test, the_sweep_takes_the_names_of_the_search_listing) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    std::string listed = temp_name("MAKEFILE.MAK", static_cast<std::uint64_t>(gone), own_host(), 1);
    std::string later = temp_name("makefile.rsp", static_cast<std::uint64_t>(gone), own_host(), 2);
    write_file(listed, "left over");
    write_file("demo.prj", "");
    std::vector<std::string> found = find_all("*.PRJ");
    EXPECT_EQ(found, (std::vector<std::string>{"DEMO.PRJ"}));
    write_file(later, "left over");
    text_out f;
    ASSERT_TRUE(open_write(f, "MAKEFILE.MAK"));
    discard(f);
    EXPECT_EQ(temp_files(), (std::vector<std::string>{later}));
}

// A whole conversion whose writes fail leaves the previous files as they
// were, with one message for each file that could not be written.
TEST_F(text_file_test, conversion_write_errors_keep_the_previous_files) {
    testing_support::scoped_env epoch{"SOURCE_DATE_EPOCH", testing_support::demo_epoch};
    struct row {
        rlim_t limit;
        std::string err;
    } rows[] = {
        {200, "Can not write MAKEFILE.MAK\n"},  // the response file fits
        {100, "Can not write MAKEFILE.MAK\nCan not write makefile.rsp\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.limit);
        write_file("DEMO.PRJ", testing_support::crlf(testing_support::demo_project));
        write_file("MAKEFILE.MAK", "old mak\r\n");
        write_file("makefile.rsp", "old rsp\r\n");
        ::testing::internal::CaptureStderr();
        int rc;
        {
            file_size_limit limit(r.limit);
            rc = convert_project(default_conversion(), "DEMO.PRJ");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.err);
        EXPECT_EQ(rc, convert_write_failed);
        EXPECT_EQ(read_file("MAKEFILE.MAK"), "old mak\r\n");
        EXPECT_EQ(read_file("makefile.rsp"), "old rsp\r\n");
        EXPECT_TRUE(temp_files().empty());
    }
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
    std::string bin = ascii_upper(dir.string()) + "/TOOLS/BIN";
    environment env = {"OTHER=1", "PATH=/NOWHERE:" + ascii_upper(dir.string()) + "/EMPTY:" + bin};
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

// The PATH's elements are resolved once in a run and then checked by a
// stat of the folder found: a program added, removed or replaced there, or
// the folder itself replaced, is seen by the next start, however soon.
TEST_F(run_program_test, path_folders_that_change_are_seen) {
    fs::create_directories("First/Bin");
    fs::create_directories("Second/Bin");
    script("Second/Bin/make.exe", "exit 3\n");
    const std::string up = ascii_upper(dir.string());
    environment env = {"PATH=" + up + "/FIRST/BIN:" + up + "/SECOND/BIN"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(run_program("MAKE.EXE", "", env), 3);
        script("First/Bin/Make.exe", "exit 7\n");
        EXPECT_EQ(run_program("MAKE.EXE", "", env), 7);
        // An exact name beside it now comes first.
        script("First/Bin/MAKE.EXE", "exit 9\n");
        EXPECT_EQ(run_program("MAKE.EXE", "", env), 9);
        fs::remove("First/Bin/MAKE.EXE");
        EXPECT_EQ(run_program("MAKE.EXE", "", env), 7);
        fs::remove("First/Bin/Make.exe");
        EXPECT_EQ(run_program("MAKE.EXE", "", env), 3);
    }
    // Folders that have not changed for a while are remembered: a change
    // after that is seen all the same, and so is a folder replaced by another
    // of the same name.
    fs::create_directories("Third/Bin");
    script("Third/Bin/make.exe", "exit 4\n");
    environment settled = {"PATH=" + up + "/EMPTY:" + up + "/THIRD/BIN"};
    fs::create_directory("Empty");
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    EXPECT_EQ(run_program("MAKE.EXE", "", settled), 4);
    EXPECT_EQ(run_program("MAKE.EXE", "", settled), 4);
    script("Empty/MAKE.exe", "exit 6\n");
    EXPECT_EQ(run_program("MAKE.EXE", "", settled), 6);
    fs::remove("Empty/MAKE.exe");
    EXPECT_EQ(run_program("MAKE.EXE", "", settled), 4);
    fs::rename("Third/Bin", "Third/Old");
    fs::create_directory("Third/Bin");
    script("Third/Bin/Make.Exe", "exit 8\n");
    EXPECT_EQ(run_program("MAKE.EXE", "", settled), 8);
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

// A path of the host itself (LIBRARY_PATH holds one) is not a DOS directory,
// so the prefix tests pass it over whichever order the entries come in.
TEST(posix_host, host_paths_are_not_dos_directories) {
    struct row {
        const char* value;
        bool ok;
    } rows[] = {{"/usr/lib/x86_64-linux-gnu", false}, {"/", false},  {"C:\\TC\\LIB", true},
                {"\\TC\\LIB", true},               {"LIB/X", true}, {"", true}};
    for (const row& r : rows) EXPECT_EQ(could_be_dos_directory(r.value), r.ok) << r.value;

    for (environment env : {environment{"LIBRARY_PATH=/usr/lib", "LIB=C:\\TC\\LIB2"},
                            environment{"LIB=C:\\TC\\LIB2", "LIBRARY_PATH=/usr/lib"}}) {
        settings s;
        scan_environment(env, s);
        EXPECT_EQ(s.conversion.lib_dir, "C:\\TC\\LIB2");
        EXPECT_NE(std::find(env.begin(), env.end(), "LIBRARY_PATH=/USR/LIB"), env.end());  // still handed on
    }
}

}  // namespace
}  // namespace prjgen::dos
