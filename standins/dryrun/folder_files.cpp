/*
 * Builds the table of times that command_listing reads, keyed by upper-cased name, so that
 * spellings differing only in case share one lookup and one entry.
 */
#include "standins/dryrun/folder_files.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "dos/dos.h"
#include "dos/make_host.h"
#include "standins/dryrun/dos_names.h"

namespace prjgen::dryrun {

file_times look_up_files(const makefile_model& model) {
    file_times files;
    std::unordered_set<std::string> asked;  // upper-cased names already looked up
    const auto look_up = [&](const std::string& name) {
        std::string key = dos::ascii_upper(name);
        // asked also remembers names that gave no file, which files cannot show.
        if (!asked.insert(key).second) return;
        std::int64_t time = 0;
        // The lowest time is newer than nothing, so such a dependency alone never puts a target
        // out of date.
        if (outside_the_folder(name))
            files.emplace(std::move(key), std::numeric_limits<std::int64_t>::min());
        else if (dos::file_time(name, time))
            files.emplace(std::move(key), time);
    };
    for (const rule& r : model.rules) {
        look_up(r.target.name);
        for (const name_at& dep : r.deps) look_up(dep.name);
    }
    return files;
}

}  // namespace prjgen::dryrun
