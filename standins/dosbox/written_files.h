// The files a job wrote, as the job server records them in WROTE.TXT, and
// those of them that a stop may have cut short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standins/dosbox/emulator_session.h"

namespace prjgen::dosbox {

// The full DOS names (D:\OBJ\SUB.OBJ) of WROTE.TXT's text, each once, in the
// order first recorded; a last line without its CR LF is left out.
std::vector<std::string> recorded_names(std::string_view text);

// Where a full DOS name lies on the host: the host folder of its drive (the
// project's folder, or a configured drive's) and the DOS path below it.
// False for a drive no host folder of the run's stands behind (the private
// folder's, Z:) and for a name that is not a full one.
bool host_place(const run_plan& plan, std::string_view dos_name, std::string& folder, std::string& below);

// How a message names a file DOS wrote: by its path in the project's folder
// (OBJ\SUB.OBJ) on the project's drive, else by its full DOS name.
std::string shown_name(const run_plan& plan, std::string_view dos_name);

// The recorded files, as shown_name names them, that are there and were
// modified at or after since (nanoseconds, as file_stamp has them; less the
// two seconds of the coarsest file times): those a stop may have cut short.
std::vector<std::string> changed_since(const run_plan& plan, const std::vector<std::string>& names,
                                       std::int64_t since);

// The same for the job that ran in the session: WROTE.TXT read from the
// private folder, the job's start taken from its batch file's stamp.
std::vector<std::string> files_to_check(const emulator_session& s, const run_plan& plan, const job_run& job);

}  // namespace prjgen::dosbox
