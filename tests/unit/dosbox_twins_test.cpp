// The case twins of a name in a folder, small (read whole) and large (the
// name's case variants looked up): the same entries a reading of the folder
// finds, in byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dos/supervise/supervise.h"
#include "temp_dir.h"

namespace prjgen::dosbox {
namespace {

using twins_in_dir = testing_support::temp_dir_test;

// The entries of the current directory that upper-case to upper, in byte order.
std::vector<std::string> listed_twins(const std::string& upper) {
    std::vector<std::string> names;
    for (const auto& name : testing_support::directory_entries())
        if (dos::ascii_upper(name) == upper) names.push_back(name);
    return names;
}

TEST_F(twins_in_dir, found_alike_in_a_small_and_a_large_folder) {
    // Where the file system folds case (Windows) the twins are one file.
    for (const char* name : {"MAKEFILE.MAK", "makefile.mak", "Makefile.Mak", "MAKEFILE.MAKX", "xMAKEFILE.MAK"})
        testing_support::write_file(name, "x");
    for (int size : {0, 3000}) {
        SCOPED_TRACE(size);
        for (int i = 0; i < size; ++i) testing_support::write_file("other" + std::to_string(i) + ".c", "");
        const std::vector<std::string> want = listed_twins("MAKEFILE.MAK");
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(dos::entries_named(dir.string(), "MAKEFILE.MAK"), want);
        EXPECT_EQ(dos::entries_named(dir.string(), "MAKEFILE.RSP"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace prjgen::dosbox
