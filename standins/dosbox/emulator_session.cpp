#include "standins/dosbox/emulator_session.h"

#include <vector>

#include "standins/dosbox/server_program.h"
#include "standins/dosbox/status.h"

namespace prjgen::dosbox {
namespace {

// DOSBox 0.74 aborts on a host path of 239 characters or more; a folder past
// this length is mounted through a short link in the private folder, which
// leaves room for the DOS names below it.
constexpr std::size_t longest_mounted_path = 100;

// The emulator runs in the private folder and reaches every file of it by a
// path relative to that current directory, never by the folder's own path:
// so nobody who may rename the folder or one of its parents can put other
// files in its place, and the folder's path may be of any length.
constexpr const char* private_folder_reach = ".";

// What the emulator is started with: this program's environment, but its
// home in the private folder, its SDL drivers headless and silent, and the
// PATH resolved as it was searched (it reaches this program upper-cased).
dos::environment emulator_environment(const dos::environment& env) {
    const std::string home = private_folder_reach;
    const std::vector<std::string> own = {
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home,
        "XDG_DATA_HOME=" + home,
        "XDG_CACHE_HOME=" + home,
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=dummy",
        "PATH=" + dos::resolved_search_path(env),
    };
    // Names compare without regard to case, as Windows has them.
    auto same_name = [](const std::string& a, const std::string& b) {
        std::size_t n = b.find('=') + 1;
        if (a.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (dos::ascii_upper(a[i]) != b[i]) return false;
        return true;
    };
    dos::environment result;
    for (const auto& e : env) {
        bool replaced = false;
        for (const auto& o : own) replaced = replaced || same_name(e, o);
        if (!replaced) result.push_back(e);
    }
    result.insert(result.end(), own.begin(), own.end());
    return result;
}

// The host folder to mount for folder: itself, or a short link to it in the
// private folder, named relative to it.
std::string reachable(const dos::private_folder& pf, char letter, const std::string& folder) {
    if (folder.size() <= longest_mounted_path) return folder;
    const std::string name = std::string("DRIVE_") + letter;
    return dos::link_in(pf, name, folder) ? dos::host_path_in(private_folder_reach, name) : folder;
}

}  // namespace

std::string how_it_ended(int word) {
    if ((word >> 8) == 0) return "with exit status " + std::to_string(word & 0xff);
    return (word >> 8) == 1 ? "by an interrupt" : "by a signal or a crash";
}

bool open_session(const run_plan& plan, const dos::environment& env, emulator_session& s, std::string& error,
                  int& status) {
    status = status_not_run;
    if (!dos::open_private_folder(env, s.folder, error)) return false;
    dos::watch_folder(s.folder, s.watch);  // without it the waits look every millisecond
    config mounted = plan.cfg;
    for (std::size_t i = 0; i < mounted.drives.size(); ++i)
        if (!mounted.drives[i].folder.empty())
            mounted.drives[i].folder = reachable(s.folder, static_cast<char>('A' + i), mounted.drives[i].folder);
    const std::string drive(1, plan.drives.private_folder);
    std::string conf;
    if (!emulator_conf(mounted, plan.drives, reachable(s.folder, plan.drives.project, plan.project),
                       private_folder_reach, drive + ":\\" + server_name, conf, error))
        return false;
    if (!dos::create_in(s.folder, server_name, server_program()) || !dos::create_in(s.folder, "emulator.conf", conf)) {
        error = unwritable_folder(s);
        return false;
    }
    const std::vector<std::string> args = {plan.emulator, "-conf", "emulator.conf"};
    std::string why;
    if (!dos::start_bound_child(s.emulator, plan.emulator, args, emulator_environment(env), s.folder, "emulator.log",
                                why)) {
        error = "cannot start the emulator " + plan.emulator + ": " + why;
        status = status_emulator_failed;
        return false;
    }
    return true;
}

bool start_job(emulator_session& s, const run_plan& plan, const std::string& command_line, job_run& job) {
    job = job_run{};
    job.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(plan.cfg.time_limit);
    dos::remove_in(s.folder, job_output_name);
    dos::remove_in(s.folder, job_written_name);
    dos::remove_in(s.folder, job_done_name);
    // The environment goes in last, under its own name at once, so that the
    // job server never sees a job half written.
    dos::file_stamp batch;
    if (!dos::create_in(s.folder, job_batch_name, job_batch(plan.cfg, plan.drives, command_line)) ||
        !dos::stamp_in(s.folder, job_batch_name, batch))
        return false;
    job.started = batch.modified;
    return dos::create_in(s.folder, "JOB.NEW", job_environment(plan.cfg)) &&
           dos::rename_in(s.folder, "JOB.NEW", job_environment_name);
}

job_state poll_job(emulator_session& s, job_run& job, std::string& output, job_end& end, int& ended) {
    std::uint64_t at = 0;
    std::string done;
    const bool finished = dos::read_in(s.folder, job_done_name, at, done) && parse_done(done, end);
    const bool gone = !finished && dos::wait_child(s.emulator, 0, ended);
    dos::read_in(s.folder, job_output_name, job.offset, output);
    if (finished) return job_state::done;
    return gone ? job_state::emulator_ended : job_state::running;
}

void wait_for_job(emulator_session& s, dos::session_link* link) { dos::wait_for_change(s.watch, link, job_wait_ms); }

void stop_session(emulator_session& s, job_run& job, std::string& output) {
    int word = 0;
    dos::stop_child(s.emulator, stop_grace_ms, word);
    dos::read_in(s.folder, job_output_name, job.offset, output);
}

std::string unwritable_folder(const emulator_session& s) {
    return "cannot write to the temporary folder " + s.folder.path;
}

std::string emulator_log_tail(const emulator_session& s) {
    std::uint64_t offset = 0;
    std::string text;
    if (!dos::read_in(s.folder, "emulator.log", offset, text) || text.empty()) return {};
    if (text.back() != '\n') text += '\n';
    std::size_t start = text.size() - 1;
    for (int lines = 0; lines < 20 && start > 0; ++lines) {
        std::size_t nl = text.rfind('\n', start - 1);
        start = nl == std::string::npos ? 0 : nl;
    }
    if (text[start] == '\n') ++start;
    return "The emulator's last messages:\n" + text.substr(start);
}

}  // namespace prjgen::dosbox
