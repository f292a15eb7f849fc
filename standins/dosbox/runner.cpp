#include "standins/dosbox/runner.h"

#include <algorithm>
#include <chrono>

#include "dos/supervise/supervise.h"
#include "standins/dosbox/batch.h"
#include "standins/dosbox/config.h"
#include "standins/dosbox/emulator_session.h"
#include "standins/dosbox/job.h"
#include "standins/dosbox/keeper.h"
#include "standins/dosbox/line_ends.h"
#include "standins/dosbox/written_files.h"

namespace prjgen::dosbox {
namespace {

void say(const std::string& text) { dos::err("MAKE.EXE (DOSBox): " + text + "\n"); }

void pass_on(line_end_state& ends, const std::string& piece) {
    if (piece.empty()) return;
    dos::out(host_lines(ends, piece));
    dos::flush_out();
}

void pass_on_end(line_end_state& ends) {
    dos::out(host_lines_end(ends));
    dos::flush_out();
}

std::string listed(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return s;
}

// False, with the message said, when DOS would see two entries of the
// project's folder as the makefile or the response file, and so might read
// one PRJGEN did not write.
bool one_entry_each(const std::string& project, const std::vector<std::string>& words) {
    std::vector<std::string> names = {"MAKEFILE.MAK", "MAKEFILE.RSP"};
    for (const auto& w : words) {
        if (w.size() < 3 || w[0] != '-' || (w[1] != 'f' && w[1] != 'F') || w.find_first_of("\\/:") != std::string::npos)
            continue;
        // Each name once: in a large folder a look costs up to 2^letters lookups.
        std::string name = dos::ascii_upper(std::string_view(w).substr(2));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (const auto& name : names) {
        std::vector<std::string> twins = dos::entries_named(project, name);
        if (twins.size() > 1) {
            say("DOS would see " + listed(twins) + " in the current directory as one file, " + name +
                ", and might read any of them; remove the ones not wanted");
            return false;
        }
    }
    return true;
}

// After a stop: the files DOS MAKE wrote that changed while it ran, since a
// stop may have cut them short.
void tell_files_to_check(const std::vector<std::string>& names) {
    if (!names.empty())
        say("DOS MAKE was stopped; check " + listed(names) + ", which it wrote and a stop may have cut short");
}

std::string time_limit_text(int seconds) {
    return "DOS MAKE did not end within the time limit of " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds") + "; the emulator was ended";
}

// How this MAKE.EXE ends after its job ended with r: the message said and,
// after a stop or the time limit, the files told that may be cut short. A
// stop signal noted (signal) is how it ends, even past the time limit.
outcome ended_with(const job_result& r, const run_plan& plan, int signal) {
    switch (r.kind) {
        case job_result::level: return {r.value};
        case job_result::time_limit:
            say(time_limit_text(plan.cfg.time_limit));
            tell_files_to_check(message_files(r.message));
            return signal ? outcome{0, signal} : outcome{status_time_limit};
        case job_result::stopped:
            tell_files_to_check(message_files(r.message));
            return {0, signal ? signal : dos::stop_signal_noted()};
        case job_result::emulator_ended:
            say("the emulator ended " + how_it_ended(r.value) + " without recording the ERRORLEVEL of DOS MAKE");
            dos::err(r.message);
            return {status_emulator_failed};
        case job_result::failed:
            say(r.message);
            return {r.value};
    }
    return {status_emulator_failed};
}

// The plan and the DOS command line of a run; false, with the message said
// and status set, when there is nothing to run.
bool plan_run(const std::vector<std::string>& words, const dos::environment& env, run_plan& plan,
              std::string& command_line, int& status) {
    std::string error;
    status = status_not_run;
    if (!load_config(plan.cfg, error) || !environment_fits(plan.cfg, error) ||
        !dos_command_line(plan.cfg.make_command, words, command_line, error)) {
        say(error);
        return false;
    }
    const std::vector<std::string> folders = dos::search_folders(env);
    if (!dos::find_file(plan.cfg.emulator, folders, dos::wanted::program, plan.emulator)) {
        std::string file;
        if (dos::find_file(plan.cfg.emulator, folders, dos::wanted::any_file, file)) {
            say("the emulator " + file + " (" + plan.cfg.file + ") is not a program this user may run");
            status = status_emulator_failed;
        } else {
            say("the emulator " + plan.cfg.emulator + " (" + plan.cfg.file + ") was not found");
            status = status_emulator_missing;
        }
        return false;
    }
    if (!choose_drives(plan.cfg, plan.drives)) {
        say(plan.cfg.file +
            " leaves no two drive letters from D: to Y: free for the current directory and the temporary folder");
        return false;
    }
    plan.project = dos::current_directory();
    if (plan.project.empty()) {
        say("cannot tell the current directory");
        return false;
    }
    return one_entry_each(plan.project, words);
}

// One emulator for this MAKE.EXE alone, ended when the job has ended.
outcome run_alone(const run_plan& plan, const std::string& command_line, const dos::environment& env) {
    emulator_session s;
    std::string error;
    int status = 0;
    if (!open_session(plan, env, s, error, status)) {
        say(error);
        return {status};
    }
    if (int signal = dos::stop_signal_noted()) return {0, signal};
    job_run job;
    if (!start_job(s, plan, command_line, job)) {
        say(unwritable_folder(s));
        return {status_not_run};
    }
    line_end_state ends;
    for (;;) {
        std::string piece;
        job_end end;
        int ended = 0;
        job_state state = poll_job(s, job, piece, end, ended);
        pass_on(ends, piece);
        if (state == job_state::done) {
            pass_on_end(ends);
            return ended_with(result_of(end), plan, 0);
        }
        if (state == job_state::emulator_ended) {
            pass_on_end(ends);
            return ended_with({job_result::emulator_ended, ended, emulator_log_tail(s)}, plan, 0);
        }
        const int signal = dos::stop_signal_noted();
        const bool late = std::chrono::steady_clock::now() >= job.deadline;
        if (signal || late) {
            piece.clear();
            stop_session(s, job, piece);
            pass_on(ends, piece);
            pass_on_end(ends);
            return ended_with({late ? job_result::time_limit : job_result::stopped, 0,
                               files_message(files_to_check(s, plan, job))},
                              plan, signal);
        }
        wait_for_job(s, nullptr);
    }
}

// This program started anew as the keeper of a run (see keeper_argument):
// the plan is made again from the same words in the same folder, and one
// that no longer gives the key (the configuration changed meanwhile) keeps
// nothing; the MAKE.EXE that started it then runs its emulator alone.
[[noreturn]] void keep_as_started(const std::vector<std::string>& words, const dos::environment& env) {
    run_plan plan;
    std::string command_line;  // each job brings its own
    int status = status_not_run;
    if (words.size() < 3) dos::end_keeper(status);
    const std::string& run = words[1];
    const std::string& key = words[2];
    if (!plan_run({words.begin() + 3, words.end()}, env, plan, command_line, status) ||
        session_key(plan, env, run) != key)
        dos::end_keeper(status);
    keep_emulator(plan, env, key, run);
}

// A link to the keeper of key, started here when there is none yet; false
// when none can be had.
bool reach_keeper(const std::vector<std::string>& words, const run_plan& plan, const dos::environment& env,
                  const std::string& run, const std::string& key, dos::session_link& link) {
    if (dos::connect_session(env, key, link)) return true;
    std::vector<std::string> keeper_args = {keeper_argument, run, key};
    keeper_args.insert(keeper_args.end(), words.begin(), words.end());
    int started = dos::start_keeper(keeper_args, env);
    if (started == 0) keep_emulator(plan, env, key, run);
    if (started < 0) return false;
    for (int tries = 0; tries < 400 && !dos::stop_signal_noted() && !dos::connect_session(env, key, link); ++tries)
        dos::pause_for(5);
    return link.fd >= 0;
}

using clock = std::chrono::steady_clock;

// How long a MAKE.EXE waits for the keeper. A keeper serves one job at a
// time, so this one may wait for another MAKE.EXE's job of the run to end,
// at most its time limit; the keeper ends a job at its time limit, and one
// stopped has a second to end its emulator. Past that, nothing more is
// waited for: take, for the job to be taken; answer, for a word about a job
// taken; stop, for the end of a job told to stop.
struct keeper_waits {
    clock::duration take, answer, stop;
};

keeper_waits waits_for(const run_plan& plan) {
    const auto take = std::chrono::seconds(plan.cfg.time_limit) + std::chrono::seconds(5);
    return {take, take + std::chrono::milliseconds(stop_grace_ms),
            std::chrono::milliseconds(stop_grace_ms) + std::chrono::seconds(2)};
}

// How the job ended, from the link's last word: got and kind as
// receive_message gave them, with data; silent when the keeper has said
// nothing for waits.answer; signal the stop signal passed on, if any.
job_result keeper_answer(int got, char kind, const std::string& data, bool silent, int signal,
                         const keeper_waits& waits) {
    job_result r;
    if (silent)
        return {job_result::failed, status_emulator_failed,
                "the emulator's keeper gave no answer for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waits.answer).count()) +
                    " seconds"};
    if (got < 0 || kind != 'R')
        return signal ? job_result{job_result::stopped, 0, ""}
                      : job_result{job_result::failed, status_emulator_failed,
                                   "the emulator's keeper ended before DOS MAKE did"};
    if (!parse_result(data, r))
        return {job_result::failed, status_emulator_failed, "a garbled answer from the emulator's keeper"};
    return r;
}

// Hands the job to the keeper and passes on what comes back. False when no
// keeper took the job (it never said 'A'): a keeper that was ending as the
// job came drops it unrun, and the job can be handed again.
bool hand_job(const std::vector<std::string>& words, const run_plan& plan, const std::string& command_line,
              const dos::environment& env, const std::string& run, const std::string& key, outcome& result) {
    dos::session_link link;
    if (!reach_keeper(words, plan, env, run, key, link) || !dos::send_message(link, 'J', command_line))
        return false;
    line_end_state ends;
    bool taken = false, stop_sent = false;
    int signal = 0;
    const keeper_waits waits = waits_for(plan);
    const auto handed = clock::now();
    auto stop_sent_at = handed, taken_at = handed;
    for (;;) {
        char kind = 0;
        std::string data;
        int got = dos::receive_message(link, 50, kind, data);
        if (got > 0 && (kind == 'A' || kind == 'O')) {
            if (!taken) taken_at = clock::now();
            taken = true;
            pass_on(ends, data);
            continue;
        }
        if (got < 0 && !taken && !signal) return false;
        if (got == 0 && !taken && (signal = dos::stop_signal_noted()) != 0) {
            result = {0, signal};  // the job never ran
            return true;
        }
        if (got == 0 && !taken && clock::now() - handed > waits.take) return false;
        if (got == 0 && stop_sent && clock::now() - stop_sent_at > waits.stop)
            got = -1;  // the keeper does not answer: as if it had gone
        const bool silent = got == 0 && taken && !stop_sent && clock::now() - taken_at > waits.answer;
        if (got != 0 || silent) {
            pass_on_end(ends);
            result = ended_with(keeper_answer(got, kind, data, silent, signal, waits), plan, signal);
            return true;
        }
        if (!stop_sent && (signal = dos::stop_signal_noted()) != 0) {
            stop_sent = true;
            stop_sent_at = clock::now();
            if (!dos::send_message(link, 'S', "")) {
                result = {0, signal};
                return true;
            }
        }
    }
}

// The emulator of this run, through its keeper. False when no keeper took
// the job: then the MAKE.EXE runs an emulator alone.
bool run_shared(const std::vector<std::string>& words, const run_plan& plan, const std::string& command_line,
                const dos::environment& env, outcome& result) {
    const std::string run = dos::run_identity();
    if (run.empty()) return false;
    const std::string key = session_key(plan, env, run);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (hand_job(words, plan, command_line, env, run, key, result)) return true;
        if (int signal = dos::stop_signal_noted()) {
            result = {0, signal};
            return true;
        }
        dos::pause_for(20);
    }
    return false;
}

}  // namespace

outcome run_dos_make(const std::vector<std::string>& words, const dos::environment& env) {
    dos::note_stop_signals();
    if (!words.empty() && words[0] == keeper_argument) keep_as_started(words, env);
    run_plan plan;
    std::string command_line;
    int status = 0;
    if (!plan_run(words, env, plan, command_line, status)) return {status};
    outcome result;
    if (plan.cfg.share && run_shared(words, plan, command_line, env, result)) return result;
    return run_alone(plan, command_line, env);
}

}  // namespace prjgen::dosbox
