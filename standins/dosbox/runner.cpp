#include "standins/dosbox/runner.h"

#include <chrono>
#include <cstdint>

#include "standins/dosbox/batch.h"
#include "standins/dosbox/config.h"
#include "standins/dosbox/emulator_conf.h"
#include "standins/dosbox/line_ends.h"

namespace prjgen::dosbox {
namespace {

void say(const std::string& text) { dos::err("MAKE.EXE (DOSBox): " + text + "\n"); }

// The private folder of one run; removed with all in it when the run ends.
struct private_folder {
    std::string path;
    ~private_folder() { dos::remove_folder(path); }
};

// What the emulator is started with: this program's environment, but its
// home and its SDL drivers in the private folder, headless and silent, and
// the PATH resolved as it was searched (it reaches this program upper-cased).
dos::environment emulator_environment(const dos::environment& env, const std::string& home) {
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

// DOS MAKE's output, passed on as the emulator writes it.
struct relay {
    std::string file;
    std::uint64_t offset = 0;
    line_end_state ends;
};

void pass_on(relay& r) {
    std::string piece;
    if (!dos::read_from(r.file, r.offset, piece) || piece.empty()) return;
    dos::out(host_lines(r.ends, piece));
    dos::flush_out();
}

void pass_on_rest(relay& r) {
    pass_on(r);
    dos::out(host_lines_end(r.ends));
    dos::flush_out();
}

// The last lines of what the emulator said, shown with a failure.
void show_emulator_log(const std::string& log) {
    std::uint64_t offset = 0;
    std::string text;
    if (!dos::read_from(log, offset, text) || text.empty()) return;
    if (text.back() != '\n') text += '\n';
    std::size_t start = text.size() - 1;
    for (int lines = 0; lines < 20 && start > 0; ++lines) {
        std::size_t nl = text.rfind('\n', start - 1);
        start = nl == std::string::npos ? 0 : nl;
    }
    if (text[start] == '\n') ++start;
    dos::err("The emulator's last messages:\n" + text.substr(start));
}

// A completion word: the exit code in the low 8 bits, how the program ended
// in the next 8 (0 normally, 1 by Ctrl-C, 2 otherwise).
std::string how_it_ended(int word) {
    if ((word >> 8) == 0) return "with exit status " + std::to_string(word & 0xff);
    return (word >> 8) == 1 ? "by an interrupt" : "by a signal or a crash";
}

// What one run needs before anything is written: the configuration, the DOS
// command line, the emulator and the drive letters.
struct run_plan {
    config cfg;
    std::string command_line, emulator;
    run_drives drives;
};

// False, with the message said and status set, when there is nothing to run.
bool plan_run(const std::vector<std::string>& words, const dos::environment& env, run_plan& plan, int& status) {
    std::string error;
    status = status_not_run;
    if (!load_config(plan.cfg, error) || !dos_command_line(plan.cfg.make_command, words, plan.command_line, error)) {
        say(error);
        return false;
    }
    if (!dos::find_on_path(plan.cfg.emulator, env, plan.emulator)) {
        say("the emulator " + plan.cfg.emulator + " (" + plan.cfg.file + ") was not found");
        status = status_emulator_missing;
        return false;
    }
    if (!choose_drives(plan.cfg, plan.drives)) {
        say(plan.cfg.file +
            " leaves no two drive letters from D: to Y: free for the current directory and the temporary folder");
        return false;
    }
    return true;
}

// Writes the batch file, the preset program and the emulator's configuration
// into the private folder; false, with the message said, on failure.
bool write_run_files(const run_plan& plan, const std::string& project, const std::string& folder) {
    const std::string drive(1, plan.drives.private_folder);
    const batch_files files{plan.drives.project, drive + ":\\PRESET.COM", drive + ":\\MAKE.OUT",
                            drive + ":\\LEVEL.TXT"};
    std::string conf, error;
    if (!emulator_conf(plan.cfg, plan.drives, project, folder, drive + ":\\BUILD.BAT", conf, error)) {
        say(error);
        return false;
    }
    if (!dos::write_file(dos::host_path_in(folder, "BUILD.BAT"), batch_text(plan.cfg, files, plan.command_line)) ||
        !dos::write_file(dos::host_path_in(folder, "PRESET.COM"), preset_program()) ||
        !dos::write_file(dos::host_path_in(folder, "emulator.conf"), conf)) {
        say("cannot write to the temporary folder " + folder);
        return false;
    }
    return true;
}

// Passes DOS MAKE's output on while the emulator runs. True when it ended by
// itself (its completion word in ended); otherwise it has been ended, for a
// stop signal or the time limit, and the outcome is in result.
bool watch(dos::child& emulator, relay& output, int time_limit, int& ended, outcome& result) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit);
    while (!dos::wait_child(emulator, 50, ended)) {
        pass_on(output);
        if (int signal = dos::stop_signal_noted()) {
            dos::end_child(emulator);
            pass_on_rest(output);
            result = {0, signal};
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            dos::end_child(emulator);
            pass_on_rest(output);
            say("DOS MAKE did not end within the time limit of " + std::to_string(time_limit) +
                (time_limit == 1 ? " second" : " seconds") + "; the emulator was ended");
            result = {status_time_limit};
            return false;
        }
    }
    pass_on_rest(output);
    return true;
}

// The ERRORLEVEL the batch file recorded, or the failure of an emulator that
// ended without recording one.
outcome recorded_level(const std::string& folder, int ended) {
    std::uint64_t offset = 0;
    std::string text;
    int level = 0;
    if (dos::read_from(dos::host_path_in(folder, "LEVEL.TXT"), offset, text) && parse_level(text, level)) return {level};
    say("the emulator ended " + how_it_ended(ended) + " without recording the ERRORLEVEL of DOS MAKE");
    show_emulator_log(dos::host_path_in(folder, "emulator.log"));
    return {status_emulator_failed};
}

}  // namespace

outcome run_dos_make(const std::vector<std::string>& words, const dos::environment& env) {
    dos::note_stop_signals();
    run_plan plan;
    int status = 0;
    if (!plan_run(words, env, plan, status)) return {status};
    const std::string project = dos::current_directory();
    private_folder folder;
    if (project.empty() || !dos::make_private_folder(env, folder.path)) {
        say(project.empty() ? "cannot tell the current directory" : "cannot make a temporary folder");
        return {status_not_run};
    }
    if (!write_run_files(plan, project, folder.path)) return {status_not_run};
    if (int signal = dos::stop_signal_noted()) return {0, signal};

    dos::child emulator;
    std::string error;
    const std::vector<std::string> args = {plan.emulator, "-conf", dos::host_path_in(folder.path, "emulator.conf")};
    if (!dos::start_child(emulator, plan.emulator, args, emulator_environment(env, folder.path),
                          dos::host_path_in(folder.path, "emulator.log"), error)) {
        say("cannot start the emulator " + plan.emulator + ": " + error);
        return {status_emulator_failed};
    }
    relay output;
    output.file = dos::host_path_in(folder.path, "MAKE.OUT");
    int ended = 0;
    outcome stopped;
    if (!watch(emulator, output, plan.cfg.time_limit, ended, stopped)) return stopped;
    return recorded_level(folder.path, ended);
}

}  // namespace prjgen::dosbox
