#include "standins/dosbox/keeper.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "dos/supervise/supervise.h"
#include "standins/dosbox/digits.h"
#include "standins/dosbox/status.h"
#include "standins/dosbox/written_files.h"

namespace prjgen::dosbox {
namespace {

using clock = std::chrono::steady_clock;

// What ends a job between two looks at it: the MAKE.EXE, the run or this
// process gone, or a stop signal noted (gone: nobody waits for the output);
// 'S' from the MAKE.EXE (stopped); the time limit.
enum class interruption { none, gone, stopped, time_limit };

// Looks at what may end the job: the link without waiting, the run ten
// times a second at most (next_look_at_run), the job's deadline.
interruption interrupted(dos::session_link& link, const job_run& job, const std::string& run,
                         clock::time_point& next_look_at_run) {
    char kind = 0;
    std::string data;
    int got = dos::receive_message(link, 0, kind, data);
    bool run_gone = false;
    if (clock::now() >= next_look_at_run) {
        run_gone = !dos::run_alive(run);
        next_look_at_run = clock::now() + std::chrono::milliseconds(100);
    }
    if (got < 0 || run_gone || dos::stop_signal_noted()) return interruption::gone;
    if (got > 0 && kind == 'S') return interruption::stopped;
    return clock::now() >= job.deadline ? interruption::time_limit : interruption::none;
}

// Runs one job for the MAKE.EXE on link. True when the emulator can take the
// next job.
bool serve_job(emulator_session& s, const run_plan& plan, dos::session_link& link, const std::string& command_line,
               const std::string& run) {
    job_run job;
    auto send_output = [&](std::string& piece) {
        bool ok = piece.empty() || dos::send_message(link, 'O', piece);
        piece.clear();
        return ok;
    };
    auto finish = [&](const job_result& r) { dos::send_message(link, 'R', result_text(r)); };
    if (!start_job(s, plan, command_line, job)) {
        finish({job_result::failed, status_not_run, unwritable_folder(s)});
        return false;
    }
    auto next_look_at_run = clock::now();
    for (;;) {
        std::string piece;
        job_end end;
        int ended = 0;
        job_state state = poll_job(s, job, piece, end, ended);
        if (!send_output(piece)) {  // the MAKE.EXE has gone
            stop_session(s, job, piece);
            return false;
        }
        if (state == job_state::done) {
            const job_result r = result_of(end);
            finish(r);
            // A job that left DOS changed (a resident program, memory or
            // files not given back, a drive, a vector) spoils the emulator
            // for the next project, which gets a fresh one.
            return r.kind == job_result::level && end.changed.empty();
        }
        if (state == job_state::emulator_ended) {
            finish({job_result::emulator_ended, ended, emulator_log_tail(s)});
            return false;
        }
        wait_for_job(s, &link);
        const interruption why = interrupted(link, job, run, next_look_at_run);
        if (why == interruption::none) continue;
        stop_session(s, job, piece);
        if (why == interruption::gone) return false;  // nobody waits for the output now
        send_output(piece);
        finish({why == interruption::stopped ? job_result::stopped : job_result::time_limit, 0,
                files_message(files_to_check(s, plan, job))});
        return false;
    }
}

// The 64-bit FNV-1a hash; the product wraps modulo 2^64 by design. Reading the bytes as unsigned
// char gives the same hash whether or not char is signed.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The letter of each job_result::kind_t, in its order.
constexpr std::string_view result_kinds = "LTSXF";

}  // namespace

// A level of 3 without a message becomes "L3" and a newline. The message may hold newlines itself,
// since parse_result splits at the first one only.
std::string result_text(const job_result& r) {
    return std::string(1, result_kinds[r.kind]) + std::to_string(r.value) + "\n" + r.message;
}

std::string files_message(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += n + '\n';
    return text;
}

std::vector<std::string> message_files(const std::string& message) {
    std::vector<std::string> names;
    for (std::size_t at = 0, nl; (nl = message.find('\n', at)) != std::string::npos; at = nl + 1)
        if (nl > at) names.push_back(message.substr(at, nl - at));
    return names;
}

// For "L3" and a newline, nl is 2 and the one character between is parsed as the value. The limit
// of 7 allows the letter and six digits. r may be partly changed when the result is false.
bool parse_result(const std::string& text, job_result& r) {
    std::size_t nl = text.find('\n');
    if (text.empty() || nl == std::string::npos || result_kinds.find(text[0]) == std::string_view::npos) return false;
    r.kind = static_cast<job_result::kind_t>(result_kinds.find(text[0]));
    r.value = 0;  // no digits at all: 0
    if (nl > 7 || (nl > 1 && !parse_digits(std::string_view(text).substr(1, nl - 1), r.value))) return false;
    r.message = text.substr(nl + 1);
    return true;
}

job_result result_of(const job_end& end) {
    if (end.kind != job_end::shell_failed && end.kind != job_end::output_failed)
        return {job_result::level, job_level(end), ""};
    return {job_result::failed, status_emulator_failed,
            std::string(end.kind == job_end::shell_failed ? "the emulator's shell did not start"
                                                          : "the emulator could not make DOS MAKE's output file") +
                " (DOS error " + std::to_string(end.code) + ")"};
}

std::string session_key(const run_plan& plan, const dos::environment& env, const std::string& run) {
    std::string text = run + '\n' + plan.project + '\n' + plan.cfg.file + '\n' + plan.emulator + '\n' +
                       plan.cfg.make_command + '\n' + std::to_string(plan.cfg.time_limit) + '\n';
    for (const auto& d : plan.cfg.drives) text += d.folder + '\n';
    for (const auto& e : plan.cfg.dos_environment) text += e.text + '\n';
    for (const auto& s : plan.cfg.settings) text += s.section + '.' + s.name + '=' + s.value + '\n';
    text += '\n';
    for (const auto& e : env) text += e + '\n';
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(text)));
    return hex;
}

namespace {

// Takes the run's jobs until the keeper is to end. When the emulator did not
// start, the first job is answered with not_opened, and that is the end.
void take_jobs(emulator_session& s, bool opened, const job_result& not_opened, const run_plan& plan,
               const std::string& run, dos::session_link& listener) {
    // Idle time counts from the start or from the end of the last job served. A link that brings
    // no job does not reset it.
    auto idle_since = clock::now();
    for (;;) {
        if (!dos::run_alive(run) || dos::stop_signal_noted()) return;
        int ended = 0;
        if (opened && dos::wait_child(s.emulator, 0, ended)) return;
        if (clock::now() - idle_since > std::chrono::seconds(idle_seconds)) return;
        dos::session_link link;
        if (!dos::accept_session(listener, 50, link)) continue;
        char kind = 0;
        std::string command_line;
        // A link that fails, stays silent too long or opens with another kind of message is
        // dropped, and the keeper goes on listening.
        if (dos::receive_message(link, 2000, kind, command_line) <= 0 || kind != 'J') continue;
        if (!opened) {
            dos::send_message(link, 'R', result_text(not_opened));
            return;
        }
        if (!dos::send_message(link, 'A', "")) continue;  // its MAKE.EXE has gone
        if (!serve_job(s, plan, link, command_line, run)) return;
        idle_since = clock::now();
    }
}

}  // namespace

void keep_emulator(const run_plan& plan, const dos::environment& env, const std::string& key, const std::string& run) {
    auto listener = std::make_unique<dos::session_link>();
    if (!dos::listen_session(env, key, *listener)) dos::end_keeper(0);  // another keeper has it
    {
        int status = 0;
        std::string error;
        emulator_session s;
        const bool opened = open_session(plan, env, s, error, status);
        take_jobs(s, opened, {job_result::failed, status, error}, plan, run, *listener);
        // Listening no more before the emulator is stopped: a MAKE.EXE that
        // comes now finds no keeper and starts one, rather than handing its
        // job to one that is ending.
        listener.reset();
        if (opened) {
            job_run job;
            std::string rest;
            stop_session(s, job, rest);
        }
    }
    dos::end_keeper(0);
}

}  // namespace prjgen::dosbox
