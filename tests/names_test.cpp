/*
 * Checks that default_ext turns the bare name main into main.c.
 */
#include "convert/names.h"

#include <gtest/gtest.h>

namespace prjgen {
namespace {

TEST(names, placeholder) { std::string n = "main"; EXPECT_EQ(default_ext(n, "c"), "main.c"); }

}  // namespace
}  // namespace prjgen
