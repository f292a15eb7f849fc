// The Win32 host's calls for supervising a program (see supervise.h). Windows
// matches names without regard to case itself, so names go to it as they are.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "dos/supervise/inside.h"

namespace prjgen::dos {

// ---- Host paths ------------------------------------------------------------

namespace {

// The colon counts too, so "C:prog" is taken as a place and not looked up on PATH.
bool has_folder_part(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

bool has_extension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    // A dot followed by a separator belongs to a folder: "a.b\prog" has no extension, "a\prog.exe"
    // has one.
    return dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos;
}

// The program at path, or at path.exe when path has no extension.
bool program_at(const std::string& path, std::string& found) {
    if (is_program_file(path)) {
        found = path;
        return true;
    }
    if (!has_extension(path) && is_program_file(path + ".exe")) {
        found = path + ".exe";
        return true;
    }
    return false;
}

}  // namespace

std::string own_executable() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off. The buffer then doubles,
        // from 260 to 520 and so on, until the path fits with its NUL.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string current_directory() {
    // Asked with no buffer, the call gives the size including the NUL; the second call gives the
    // length without it. For "C:\DOS" these are 7 and 6, and the resize drops the NUL.
    DWORD n = GetCurrentDirectoryA(0, nullptr);
    if (n == 0) return {};
    std::string dir(n, '\0');
    n = GetCurrentDirectoryA(n, dir.data());
    dir.resize(n);
    return dir;
}

bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path) {
    path = host_path_in(folder, dos_name);
    return is_program_file(path);
}

bool find_on_path(const std::string& name, const environment& env, std::string& path) {
    if (has_folder_part(name)) return program_at(name, path);
    for (const std::string& folder : path_elements(env, ';'))
        if (!folder.empty() && folder != "." && program_at(host_path_in(folder, name), path)) return true;
    return false;
}

std::string resolved_search_path(const environment& env) {
    std::string list;
    // Elements are joined without a check that the folder exists, and "." stays in, though
    // find_on_path passes over it.
    for (const std::string& folder : path_elements(env, ';')) list += (list.empty() ? "" : ";") + folder;
    return list;
}

// ---- Stop signals ----------------------------------------------------------

namespace {

// Atomic because Windows runs a console handler on a thread of its own.
std::atomic<int> noted_signal{0};
HANDLE stop_event = nullptr;

BOOL WINAPI note(DWORD event) {
    // FALSE hands any other event on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    noted_signal = SIGINT;
    // Set after the signal is stored, so that whoever the event wakes finds the signal noted.
    if (stop_event) SetEvent(stop_event);
    return TRUE;
}

}  // namespace

void note_stop_signals() {
    // A manual-reset event stays set, so after one stop each later wait_child returns at once
    // unless its program has ended. It is made before the handler is registered, and a second call
    // keeps it.
    if (!stop_event) stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note, TRUE);
}

int stop_signal_noted() { return noted_signal; }

// ---- A supervised program --------------------------------------------------

namespace {

void close_child(child& c) {
    if (c.group != -1) {
        TerminateJobObject(reinterpret_cast<HANDLE>(c.group), 1);
        CloseHandle(reinterpret_cast<HANDLE>(c.group));
    }
    CloseHandle(reinterpret_cast<HANDLE>(c.process));
    // Both fields go back to -1, which keeps the destructor from closing the handles a second
    // time.
    c.process = c.group = -1;
}

}  // namespace

child::~child() {
    if (process != -1) end_child(*this);
}

bool wait_child(child& c, int milliseconds, int& status) {
    if (c.process == -1) return false;
    HANDLE process = reinterpret_cast<HANDLE>(c.process);
    HANDLE waits[2] = {process, stop_event};
    DWORD count = stop_event ? 2 : 1;
    // When both handles are signalled the lower index is reported, so an ended program wins over a
    // stop. A timeout, a stop and a failed wait all give false and leave status alone.
    if (WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    // Has to be read before close_child, which closes the handle.
    GetExitCodeProcess(process, &code);
    close_child(c);  // what it left behind goes with it
    status = completion_of(code);
    return true;
}

void end_child(child& c) {
    if (c.process == -1) return;
    HANDLE process = reinterpret_cast<HANDLE>(c.process);
    if (c.group != -1) TerminateJobObject(reinterpret_cast<HANDLE>(c.group), 1);
    TerminateProcess(process, 1);
    // TerminateProcess only asks for the end and returns; the wait makes sure the program is gone
    // before its handles are closed.
    WaitForSingleObject(process, INFINITE);
    close_child(c);
}

}  // namespace prjgen::dos
