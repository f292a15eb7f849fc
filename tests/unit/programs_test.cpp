// The command tail a program is started with, split into its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/host.h"

namespace prjgen::dos {
namespace {

TEST(command_tail, split_tail) {
    using args = std::vector<std::string>;
    struct row {
        const char* tail;
        args expected;
    } rows[] = {
        {"", {}},
        {"  -fMAKEFILE.MAK", {"-fMAKEFILE.MAK"}},
        {" -s\t -fMAKEFILE.MAK  ", {"-s", "-fMAKEFILE.MAK"}},
        {" \"a b\" c", {"a b", "c"}},
        {" x\"a b\"y", {"xa by"}},
        {" \"\" z", {"", "z"}},
        {" \"unclosed tail", {"unclosed tail"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tail);
        EXPECT_EQ(split_tail(r.tail), r.expected);
    }
}

}  // namespace
}  // namespace prjgen::dos
