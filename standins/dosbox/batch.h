// The DOS side of a run: the command line that starts DOS MAKE, the batch
// file that runs it, and the record of its ERRORLEVEL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standins/dosbox/config.h"

namespace prjgen::dosbox {

// The DOS command line for make_command followed by the words MAKE.EXE was
// given, one space before each. False, with error naming the word, when a
// word cannot reach DOS MAKE unchanged: it is empty or holds a space, a tab,
// a control character, <, > or |, or the command tail would pass the 126
// characters DOS allows.
bool dos_command_line(const std::string& make_command, const std::vector<std::string>& words, std::string& line,
                      std::string& error);

// text with each % doubled, so that a batch file passes it on as written.
std::string batch_literal(std::string_view text);

// The batch lines that write the current ERRORLEVEL, 0 to 255, as a decimal
// number to level_file: DOS has only IF ERRORLEVEL n (true for n and above),
// so the test goes down from 255 and jumps to the line that writes the level.
std::string errorlevel_ladder(const std::string& level_file);

// Where the batch file finds and leaves things, as DOS names them.
struct batch_files {
    char project_drive = 'D';  // the current directory, mounted at its root
    std::string preset;        // a program that sets ERRORLEVEL 255
    std::string output;        // what DOS MAKE writes to its standard output
    std::string level;         // its ERRORLEVEL
};

// The batch file, with CR LF line ends: sets the configured environment
// entries, changes to the project's drive, sets ERRORLEVEL 255 (so that a DOS
// MAKE that is not found cannot pass for one that succeeded), runs
// command_line with its output sent to files.output, and records the
// ERRORLEVEL in files.level.
std::string batch_text(const config& cfg, const batch_files& files, const std::string& command_line);

// The bytes of the preset program: a DOS .COM file that ends with ERRORLEVEL 255.
std::string_view preset_program();

// The ERRORLEVEL that the ladder wrote; false when text holds none.
bool parse_level(std::string_view text, int& level);

}  // namespace prjgen::dosbox
