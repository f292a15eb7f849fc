/*
 * Checks how command-line arguments and environment entries become settings. parse_options sends
 * each argument to the make, tcc or tlink option string, to the model or to the project name, and
 * reports a bad model through its result. scan_environment takes the include and library
 * directories from the environment and changes the entries it is given. The tests start from fresh
 * settings, so the expected values also show the defaults.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prjgen {
namespace {

// Where one argument goes, each option string starting from empty.
struct route_row {
    const char* arg;
    // An option is stored with a space in front, so strings can be joined to a command as they
    // are.
    const char* make_opts;
    const char* tcc_opts;
    const char* tlink_opts;
    // Only the letter after -m counts, so -mlarge gives l. A model argument is not copied to any
    // option string.
    char model;
    // The character after -f, so -f87 gives 8 and a bare -f gives the null character.
    char fp_mode;
    const char* project;
};

TEST(options, routes_each_form) {
    // The forms -D, -I and -U go to both make and tcc. Anything beginning with -s goes to make,
    // but -a and -n do so only when they stand alone: -a- and -nOBJ go to tcc. Case matters, so
    // -ML and -S are plain tcc options and leave the model at s.
    const route_row rows[] = {
        {"-DDEBUG", " -DDEBUG", " -DDEBUG", "", 's', '\0', ""},
        {"-Iinc", " -Iinc", " -Iinc", "", 's', '\0', ""},
        {"-UFOO", " -UFOO", " -UFOO", "", 's', '\0', ""},
        {"-D", " -D", " -D", "", 's', '\0', ""},
        {"-s", " -s", "", "", 's', '\0', ""},
        {"-sx", " -sx", "", "", 's', '\0', ""},
        {"-a", " -a", "", "", 's', '\0', ""},
        {"-n", " -n", "", "", 's', '\0', ""},
        {"-a-", "", " -a-", "", 's', '\0', ""},
        {"-nOBJ", "", " -nOBJ", "", 's', '\0', ""},
        {"-f", "", " -f", "", 's', '\0', ""},
        {"-f87", "", " -f87", "", 's', '8', ""},
        {"-f-", "", " -f-", "", 's', '-', ""},
        {"-mc", "", "", "", 'c', '\0', ""},
        {"-mh", "", "", "", 'h', '\0', ""},
        {"-ml", "", "", "", 'l', '\0', ""},
        {"-mm", "", "", "", 'm', '\0', ""},
        {"-ms", "", "", "", 's', '\0', ""},
        {"-mt", "", "", "", 't', '\0', ""},
        {"-mlarge", "", "", "", 'l', '\0', ""},
        {"-ML", "", " -ML", "", 's', '\0', ""},
        {"-d", "", " -d", "", 's', '\0', ""},
        {"-S", "", " -S", "", 's', '\0', ""},
        {"-M", "", " -M", "", 's', '\0', ""},
        {"-A", "", " -A", "", 's', '\0', ""},
        {"-", "", " -", "", 's', '\0', ""},
        {"/m", "", "", " /m", 's', '\0', ""},
        {"/", "", "", " /", 's', '\0', ""},
        {"demo", "", "", "", 's', '\0', "demo"},
        {"*", "", "", "", 's', '\0', "*"},
        {"..\\src\\demo.prj", "", "", "", 's', '\0', "..\\src\\demo.prj"},
    };
    for (const route_row& r : rows) {
        SCOPED_TRACE(r.arg);
        settings s;
        std::string project;
        ASSERT_EQ(parse_options({r.arg}, s, project), parse_result::ok);
        EXPECT_EQ(s.make_opts, r.make_opts);
        EXPECT_EQ(s.conversion.tcc_opts, r.tcc_opts);
        EXPECT_EQ(s.conversion.tlink_opts, r.tlink_opts);
        EXPECT_EQ(s.conversion.model, r.model);
        EXPECT_EQ(s.conversion.fp_mode, r.fp_mode);
        EXPECT_EQ(project, r.project);
        // None of these arguments changes the makefile name.
        EXPECT_EQ(s.conversion.makefile_name, "MAKEFILE.MAK");
    }
}

TEST(options, long_command_line) {
    settings s;
    std::string project;
    std::vector<std::string> args = {"-ml", "-DDEBUG", "-Iinc", "-O", "/m", "/s", "-f87", "-s",
                                     "-a",  "-a-",     "-nOBJ", "-n", "-UFOO", "demo"};
    ASSERT_EQ(parse_options(args, s, project), parse_result::ok);
    EXPECT_EQ(s.conversion.model, 'l');
    EXPECT_EQ(s.conversion.fp_mode, '8');
    EXPECT_EQ(project, "demo");
    // Each string keeps the order of the command line, and the model is missing because it is held
    // apart.
    EXPECT_EQ(s.conversion.tcc_opts, " -DDEBUG -Iinc -O -f87 -a- -nOBJ -UFOO");
    EXPECT_EQ(s.make_opts, " -DDEBUG -Iinc -s -a -n -UFOO");
    EXPECT_EQ(s.conversion.tlink_opts, " /m /s");
}

TEST(options, later_project_name_and_fp_mode_win) {
    settings s;
    std::string project;
    ASSERT_EQ(parse_options({"first", "-f87", "second", "-f"}, s, project), parse_result::ok);
    EXPECT_EQ(project, "second");
    EXPECT_EQ(s.conversion.fp_mode, '\0');
    // Both -f options stay in the text, although the mode reflects only the last one.
    EXPECT_EQ(s.conversion.tcc_opts, " -f87 -f");
}

TEST(options, bad_model_after_valid_options) {
    // A missing letter, an unknown one and a capital are all refused, and the valid -ml before
    // them does not hide the error.
    for (const char* bad : {"-mx", "-m", "-mL", "-m-"}) {
        SCOPED_TRACE(bad);
        settings s;
        std::string project;
        EXPECT_EQ(parse_options({"-ml", "-O", "demo", bad}, s, project), parse_result::bad_model);
    }
}

TEST(options, scan_environment) {
    // Names match by their beginning, so LIBRARY and LIBPATH count as LIB, but XLIB does not. The
    // last usable entry wins, whichever spelling it has. The value starts after the first equals
    // sign, so LIB=a=b gives A=B; an entry without the sign is ignored, while LIB= sets an empty
    // directory. A value with a semicolon or a space is passed over whole, not cut at that
    // character.
    struct row {
        std::vector<std::string> env;
        const char* include_dir;
        const char* lib_dir;
    } rows[] = {
        {{}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"INCLUDEDIR=x:\\inc"}, "X:\\INC", "C:\\TC\\LIB"},
        {{"LIBRARY=x"}, "C:\\TC\\INCLUDE", "X"},
        {{"LIBPATH=x:\\lib"}, "C:\\TC\\INCLUDE", "X:\\LIB"},
        {{"LIB=D:\\TC\\LIB2", "LIBRARY=X"}, "C:\\TC\\INCLUDE", "X"},
        {{"include=d:\\tc\\include"}, "D:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"INCLUDE=A", "INCLUDE"}, "A", "C:\\TC\\LIB"},
        {{"LIB"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"LIB=a=b"}, "C:\\TC\\INCLUDE", "A=B"},
        {{"LIB="}, "C:\\TC\\INCLUDE", ""},
        {{"INCLUD=X", "LI=Y", "XLIB=Z", "MYINCLUDE=W"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        // Values that cannot be a DOS directory on any host are passed over,
        // so an earlier good entry, or the default, stands.
        {{"LIB=C:\\A;C:\\B"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"LIB=C:\\TC\\LIB2", "LIBPATH=C:\\A;C:\\B"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB2"},
        {{"LIBPATH=C:\\A;C:\\B", "LIB=C:\\TC\\LIB2"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB2"},
        {{"INCLUDE=D:\\INC", "INCLUDE_X=C:\\PROGRAM FILES\\INC"}, "D:\\INC", "C:\\TC\\LIB"},
        {{"LIB=;"}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"LIB= "}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
        {{"INCLUDE=C:\\INC;", "LIB=C:\\LIB "}, "C:\\TC\\INCLUDE", "C:\\TC\\LIB"},
    };
    // The rows are not const because scan_environment writes to the entries.
    for (row& r : rows) {
        // The first row has no entries, so front may not be called on it.
        SCOPED_TRACE(r.env.empty() ? "(empty)" : r.env.front());
        settings s;
        scan_environment(r.env, s);
        EXPECT_EQ(s.conversion.include_dir, r.include_dir);
        EXPECT_EQ(s.conversion.lib_dir, r.lib_dir);
    }
}

TEST(options, scan_environment_upper_cases_every_entry_in_place) {
    // Covers an entry that is used, two with unrelated names and one whose value is refused: all
    // are upper-cased. The bytes above 0x7f stay as they are, since only ASCII letters change.
    dos::environment env = {"include=d:\\tc\\include", "path=/usr/bin:/bin", "x=\xe4\xf6", "lib=c:\\a;c:\\b"};
    settings s;
    scan_environment(env, s);
    EXPECT_EQ(env, (dos::environment{"INCLUDE=D:\\TC\\INCLUDE", "PATH=/USR/BIN:/BIN", "X=\xe4\xf6", "LIB=C:\\A;C:\\B"}));
}

}  // namespace
}  // namespace prjgen
