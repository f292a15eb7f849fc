#include "standins/dosbox/written_files.h"

#include "standins/dosbox/job.h"

namespace prjgen::dosbox {

std::vector<std::string> recorded_names(std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t at = 0;;) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) break;
        std::string name(text.substr(at, end - at));
        at = end + 2;
        if (name.empty()) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || n == name;
        if (!seen) names.push_back(std::move(name));
    }
    return names;
}

bool host_place(const run_plan& plan, std::string_view dos_name, std::string& folder, std::string& below) {
    if (dos_name.size() < 3 || dos_name[1] != ':' || dos_name[2] != '\\') return false;
    const char letter = dos::ascii_upper(dos_name[0]);
    if (letter < 'A' || letter >= 'Z' || letter == plan.drives.private_folder) return false;
    if (letter == plan.drives.project) {
        folder = plan.project;
    } else {
        folder = plan.cfg.drives[static_cast<std::size_t>(letter - 'A')].folder;
        if (folder.empty()) return false;
    }
    below = std::string(dos_name.substr(3));
    return !below.empty();
}

std::string shown_name(const run_plan& plan, std::string_view dos_name) {
    if (dos_name.size() > 3 && dos::ascii_upper(dos_name[0]) == plan.drives.project && dos_name.substr(1, 2) == ":\\")
        return std::string(dos_name.substr(3));
    return std::string(dos_name);
}

// Some file systems keep a file's time in steps of up to two seconds (FAT),
// rounded down: a file written just after the job began may seem older. A
// file DOS opened for writing and left as it was, with a time that close to
// the start, is named too, which is the safe side.
constexpr std::int64_t coarsest_file_time_ns = 2'000'000'000;

std::vector<std::string> changed_since(const run_plan& plan, const std::vector<std::string>& names,
                                       std::int64_t since) {
    since -= coarsest_file_time_ns;
    std::vector<std::string> changed;
    for (const auto& name : names) {
        std::string folder, below, path;
        dos::file_stamp stamp;
        if (host_place(plan, name, folder, below) && dos::find_in_folder(folder, below, path) &&
            dos::stamp_of(path, stamp) && stamp.modified >= since)
            changed.push_back(shown_name(plan, name));
    }
    return changed;
}

std::vector<std::string> files_to_check(const emulator_session& s, const run_plan& plan, const job_run& job) {
    std::uint64_t offset = 0;
    std::string record;
    if (!dos::read_in(s.folder, job_written_name, offset, record)) return {};
    return changed_since(plan, recorded_names(record), job.started);
}

}  // namespace prjgen::dosbox
