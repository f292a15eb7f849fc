// The demo project and what the tool makes of it with the default options
// at 2025-03-07 09:05:02 (SOURCE_DATE_EPOCH=1741338302), with LF line ends:
// the writers' texts as put, before the CR LF translation of the files.
#pragma once

#include <string>

#include "driver/settings.h"

namespace prjgen::testing_support {

inline const std::string demo_epoch = "1741338302";

inline const std::string demo_project = "main (defs.h, main.h)\nutil (util.h)\nio\nmylib.lib\nother.obj\n";

// The makefile's opening lines: comment header and directory macros.
inline const std::string demo_header =
    "#\n"
    "#\t    P R J G E N - Version " + std::string(version) + "\n"
    "#\t    Make/Project: DEMO.PRJ\n"
    "#\tCreated on 03-07-2025 at 09:05:02\n"
    "#\n"
    "INC=C:\\TC\\INCLUDE\n"
    "LIB=C:\\TC\\LIB\n"
    "\n";

inline const std::string demo_makefile = demo_header +
                                         "demo.exe: main.obj util.obj io.obj $(LIB)\\mylib.lib other.obj\n"
                                         "\ttlink  @makefile.rsp\n"
                                         "\n"
                                         "main.obj: main.c defs.h main.h\n"
                                         "\ttcc -c -ms  main.c\n"
                                         "\n"
                                         "util.obj: util.c util.h\n"
                                         "\ttcc -c -ms  util.c\n"
                                         "\n"
                                         "io.obj: io.c\n"
                                         "\ttcc -c -ms  io.c\n"
                                         "\n"
                                         "\n"
                                         "\n";

inline const std::string demo_response =
    "C:\\TC\\LIB\\c0s+\nmain.obj+\nutil.obj+\nio.obj+\nother.obj,+\ndemo, demo,+\n"
    "C:\\TC\\LIB\\emu+\nC:\\TC\\LIB\\maths+\nC:\\TC\\LIB\\cs+\nC:\\TC\\LIB\\mylib.lib;\n";

// A text with each line feed turned into CR LF, as the files hold it.
inline std::string crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace prjgen::testing_support
