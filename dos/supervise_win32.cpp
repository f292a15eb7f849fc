// The Win32 host's calls for supervising a program (see supervise.h). Windows
// matches names without regard to case itself, so names go to it as they are.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "dos/host.h"
#include "dos/supervise.h"

namespace prjgen::dos {
namespace {

// A drive counts as a folder part: "C:prog" goes straight to program_at and PATH is not searched.
bool has_folder_part(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

bool has_extension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    // Only a dot after the last separator starts an extension, so "a.b\prog" has none and ".exe"
    // may still be added to it.
    return dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos;
}

// The program at path, or at path.exe when path has no extension.
bool program_at(const std::string& path, std::string& found) {
    // The name as given is tried first; found is written only on success.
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

HANDLE inheritable(const char* name, DWORD access, DWORD disposition) {
    // The last member marks the handle as inheritable, which a handle must be to serve as a
    // child's standard input or output.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Sharing all three kinds of access lets read_from open the output file while the program
    // still has it open for writing.
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Closes its handle on every way out of a scope. Both failure values are passed over, since
// CreateFileA reports failure with INVALID_HANDLE_VALUE and other calls with null. A copy would
// close the same handle twice.
struct handle_closer {
    HANDLE h;
    ~handle_closer() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

// Call it straight after the call that failed, before another call can replace the last error. The
// system's line end and full stop are cut off: "Access is denied." becomes "Access is denied".
std::string last_error_text() {
    char text[512];
    // Without the ignore flag, a message with places for inserts would look for arguments, and
    // none are passed.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(GetLastError());
}

// The handler runs on a separate thread, hence an atomic.
std::atomic<int> noted_signal{0};
HANDLE stop_event = nullptr;

BOOL WINAPI note(DWORD event) {
    // Only Ctrl-C and Ctrl-Break are taken as a stop, and both are noted as SIGINT. Other events
    // go on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    noted_signal = SIGINT;
    if (stop_event) SetEvent(stop_event);
    return TRUE;
}

}  // namespace

std::string own_executable() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A full buffer means a cut-off path, so the loop doubles it and asks again.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string current_directory() {
    // The first call gives the size with the NUL, the second the length without it, so the resize
    // leaves just the path.
    DWORD n = GetCurrentDirectoryA(0, nullptr);
    if (n == 0) return {};
    std::string dir(n, '\0');
    n = GetCurrentDirectoryA(n, dir.data());
    dir.resize(n);
    return dir;
}

bool find_in_folder(const std::string& folder, const std::string& dos_name, std::string& path) {
    // path is set to the joined name whether or not a program is there.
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
    // Joined with no check against the disk, so folders that do not exist are kept.
    for (const std::string& folder : path_elements(env, ';')) list += (list.empty() ? "" : ";") + folder;
    return list;
}

bool read_from(const std::string& path, std::uint64_t& offset, std::string& text) {
    handle_closer f{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    // Reading starts where the last call stopped. A position past the end is no error here:
    // ReadFile then gives 0 bytes and the answer is true.
    if (!SetFilePointerEx(f.h, at, nullptr, FILE_BEGIN)) return false;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(f.h, buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) return true;
        text.append(buf, n);
        // Counts exactly the bytes appended, so text and offset agree even when a later ReadFile
        // fails.
        offset += n;
    }
}

bool make_private_folder(const environment&, std::string& path) {
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof base, base);
    // A result above the buffer's size is the length that would be needed, not a path that was
    // written.
    if (n == 0 || n > MAX_PATH) return false;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // The process id and tick count make a clash unlikely, and each attempt adds one: process
        // 42 at tick 1000 tries "prjgen-dosbox-42-1000", then "prjgen-dosbox-42-1001".
        std::string name = host_path_in(base, "prjgen-dosbox-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(GetTickCount() + attempt));
        if (CreateDirectoryA(name.c_str(), nullptr)) {
            path = name;
            return true;
        }
        // Only a name already taken is worth another attempt. CreateDirectoryA never takes over an
        // existing folder, so the one returned was made by this call.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// Gathers all entries before returning, so remove_folder deletes nothing while a search is still
// open. A folder that cannot be searched gives an empty list.
std::vector<folder_entry> list_folder(const std::string& folder) {
    std::vector<folder_entry> entries;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(host_path_in(folder, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::string name = entry.cFileName;
        // Were these two kept, remove_folder would go into the folder itself and into its parent.
        if (name != "." && name != "..") entries.push_back({name, entry.dwFileAttributes});
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return entries;
}

void remove_folder(const std::string& path) {
    if (path.empty()) return;
    for (const folder_entry& entry : list_folder(path)) {
        std::string full = host_path_in(path, entry.name);
        // A read-only file cannot be deleted until that attribute is cleared.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool link = entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link to a folder is not entered, as that would delete the contents of its target.
            // RemoveDirectoryA then takes away the link alone.
            if (!link) remove_folder(full);
            RemoveDirectoryA(full.c_str());
        } else {
            DeleteFileA(full.c_str());
        }
    }
    RemoveDirectoryA(path.c_str());
}

child::~child() {
    if (process != -1) end_child(*this);
}

bool start_child(child& c, const std::string& path, const std::vector<std::string>& args, const environment& env,
                 const std::string& output, std::string& error) {
    // Reading from NUL gives end of file at once, so the program cannot wait for input. Both
    // closers drop this process's handles on return; the program has its inherited ones.
    handle_closer in{inheritable("NUL", GENERIC_READ, OPEN_EXISTING)};
    handle_closer out{inheritable(output.c_str(), GENERIC_WRITE, CREATE_ALWAYS)};
    if (in.h == INVALID_HANDLE_VALUE || out.h == INVALID_HANDLE_VALUE) {
        error = last_error_text();
        return false;
    }
    // A job holds the program and all it starts, so that ending it ends them
    // all, and so that none outlives this process.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) {
        error = last_error_text();
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The job ends with its last handle, so even if this process dies without calling end_child,
    // the system closes the handle and ends the program.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    // Standard output and standard error share one handle and one file position, so neither
    // overwrites the other in the output file.
    const std::intptr_t standard[3] = {reinterpret_cast<std::intptr_t>(in.h), reinterpret_cast<std::intptr_t>(out.h),
                                       reinterpret_cast<std::intptr_t>(out.h)};
    // No console of its own and no part in this one's Ctrl-C: the program is
    // ended through its job.
    DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    std::intptr_t process = 0, thread = 0;
    if (!create_process(path, command_line(args), env, standard, flags, process, thread)) {
        // The text is taken before CloseHandle, which could change the last error.
        error = last_error_text();
        CloseHandle(job);
        return false;
    }
    // The program is still suspended here. Were it resumed first, it could start others before
    // joining the job, and those would escape it.
    AssignProcessToJobObject(job, reinterpret_cast<HANDLE>(process));
    ResumeThread(reinterpret_cast<HANDLE>(thread));
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    c.process = process;
    // From here on c owns the process and job handles, and close_child gives them back.
    c.group = reinterpret_cast<std::intptr_t>(job);
    return true;
}

namespace {
void close_child(child& c) {
    if (c.group != -1) {
        // Ends whatever the program started and left running, even when the program itself has
        // already ended.
        TerminateJobObject(reinterpret_cast<HANDLE>(c.group), 1);
        CloseHandle(reinterpret_cast<HANDLE>(c.group));
    }
    CloseHandle(reinterpret_cast<HANDLE>(c.process));
    c.process = c.group = -1;
}
}  // namespace

bool wait_child(child& c, int milliseconds, int& status) {
    if (c.process == -1) return false;
    HANDLE process = reinterpret_cast<HANDLE>(c.process);
    HANDLE waits[2] = {process, stop_event};
    DWORD count = stop_event ? 2 : 1;
    // The process comes first in waits, so its end is reported even if the stop event is set as
    // well. A milliseconds of -1 becomes INFINITE.
    if (WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    // Read while the handle is open, since close_child closes it.
    GetExitCodeProcess(process, &code);
    close_child(c);  // what it left behind goes with it
    status = completion_of(code);
    return true;
}

void end_child(child& c) {
    if (c.process == -1) return;
    HANDLE process = reinterpret_cast<HANDLE>(c.process);
    // The job takes the program and its descendants; TerminateProcess then covers a child that has
    // no job.
    if (c.group != -1) TerminateJobObject(reinterpret_cast<HANDLE>(c.group), 1);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    close_child(c);
}

void note_stop_signals() {
    // Made before the handler is registered, so the handler has an event to set. Being
    // manual-reset, it stays set after the first stop and cuts short later waits too.
    if (!stop_event) stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note, TRUE);
}

int stop_signal_noted() { return noted_signal; }

}  // namespace prjgen::dos
