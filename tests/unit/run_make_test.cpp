/*
 * Checks that make_argument puts " -f" and the makefile name after the options, which bring their
 * own leading space, so empty options still give an argument that begins with one.
 */
#include "make/run_make.h"

#include <gtest/gtest.h>

namespace prjgen {
namespace {

TEST(run_make, make_argument) {
    struct row {
        const char* make_opts;
        const char* makefile_name;
        const char* argument;
    } rows[] = {
        {"", "MAKEFILE.MAK", " -fMAKEFILE.MAK"},
        {" -s", "MAKEFILE.MAK", " -s -fMAKEFILE.MAK"},
        {" -DDEBUG -s -a", "OUT.MK", " -DDEBUG -s -a -fOUT.MK"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.make_opts);
        EXPECT_EQ(make_argument(r.make_opts, r.makefile_name), r.argument);
    }
}

}  // namespace
}  // namespace prjgen
