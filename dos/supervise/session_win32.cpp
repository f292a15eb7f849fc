// The Win32 host's calls of a shared emulator (see supervise.h). The keeper
// is this program started anew, detached; MAKE.EXE reaches it through a
// named pipe that only this user may open and that it checks is this
// user's; the keeper watches the run's process through a handle; the
// emulator is held in a job object that ends it when the job's one handle,
// its starter's, is closed, however that process ends.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dos/supervise/inside.h"

namespace prjgen::dos {

// ---- Handles ---------------------------------------------------------------

namespace {

struct handle_closer {
    HANDLE h;
    ~handle_closer() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

}  // namespace

// ---- Stop signals ----------------------------------------------------------

void pause_for(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

// ---- The private folder ----------------------------------------------------

namespace {

std::string in_folder(const private_folder& f, const std::string& name) { return host_path_in(f.path, name); }

// An entry of a host folder, with its file attributes.
struct folder_entry {
    std::string name;
    DWORD attributes = 0;
};

// The entries of a folder but "." and "..", in the order the host gives them.
std::vector<folder_entry> list_folder(const std::string& folder) {
    std::vector<folder_entry> entries;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(host_path_in(folder, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::string name = entry.cFileName;
        if (name != "." && name != "..") entries.push_back({name, entry.dwFileAttributes});
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return entries;
}

// Removes a folder and everything in it; links inside are removed, never
// followed.
void remove_folder(const std::string& path) {
    if (path.empty()) return;
    for (const folder_entry& entry : list_folder(path)) {
        std::string full = host_path_in(path, entry.name);
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool link = entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!link) remove_folder(full);
            RemoveDirectoryA(full.c_str());
        } else {
            DeleteFileA(full.c_str());
        }
    }
    RemoveDirectoryA(path.c_str());
}

constexpr const char* folder_prefix = "prjgen-dosbox-";
// The file in a private folder that its run holds open, and lets nobody
// delete, while it lives: once that run has ended, however it ended, the
// file can be deleted, and the folder is an ended run's.
constexpr const char* lock_name = "LOCK";

// 100-nanosecond ticks since 1601.
std::uint64_t ticks(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The private folders of ended runs in base: those whose lock file can be
// deleted (or is not there). One made in the last two seconds may not hold
// its lock yet: left.
void remove_ended_folders(const std::string& base) {
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    const std::uint64_t now = ticks(now_time), two_seconds = 2 * 10000000ull;
    const std::string prefix = folder_prefix;
    for (const folder_entry& entry : list_folder(base)) {
        if (entry.name.compare(0, prefix.size(), prefix) != 0 || !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string path = host_path_in(base, entry.name);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
            now - ticks(data.ftCreationTime) < two_seconds)
            continue;
        if (DeleteFileA(host_path_in(path, lock_name).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
            remove_folder(path);
    }
}

}  // namespace

private_folder::~private_folder() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    if (!path.empty()) remove_folder(path);
}

bool open_private_folder(const environment&, private_folder& folder, std::string& error) {
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof base, base);
    if (n > 0 && n <= MAX_PATH) remove_ended_folders(base);
    for (unsigned attempt = 0; n > 0 && n <= MAX_PATH && attempt < 1000; ++attempt) {
        std::string name = host_path_in(base, folder_prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                                  std::to_string(GetTickCount() + attempt));
        if (CreateDirectoryA(name.c_str(), nullptr)) {
            folder.path = name;
            HANDLE lock = CreateFileA(host_path_in(name, lock_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (lock == INVALID_HANDLE_VALUE) break;
            folder.handle = reinterpret_cast<std::intptr_t>(lock);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = "cannot make a temporary folder";
    return false;
}

bool create_in(const private_folder& folder, const std::string& name, std::string_view bytes) {
    const std::string path = in_folder(folder, name);
    DeleteFileA(path.c_str());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_block(reinterpret_cast<std::intptr_t>(h), bytes.data(), bytes.size());
    return CloseHandle(h) && ok;
}

bool rename_in(const private_folder& folder, const std::string& from, const std::string& to) {
    return MoveFileExA(in_folder(folder, from).c_str(), in_folder(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void remove_in(const private_folder& folder, const std::string& name) { DeleteFileA(in_folder(folder, name).c_str()); }

bool read_in(const private_folder& folder, const std::string& name, std::uint64_t& offset, std::string& text) {
    handle_closer f{CreateFileA(in_folder(folder, name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(f.h, at, nullptr, FILE_BEGIN)) return false;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(f.h, buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) return true;
        text.append(buf, n);
        offset += n;
    }
}

bool link_in(const private_folder&, const std::string&, const std::string&) { return false; }

folder_watch::~folder_watch() {
    if (handle != -1) FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle));
}

bool watch_folder(const private_folder& folder, folder_watch& watch) {
    HANDLE h = FindFirstChangeNotificationA(
        folder.path.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (h == INVALID_HANDLE_VALUE) return false;
    watch.handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

// ---- A supervised program --------------------------------------------------

namespace {

// A file or device opened with a handle a started program inherits.
HANDLE inheritable(const char* name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What the last failed call of this thread says, in the host's words.
std::string last_error_text() {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(GetLastError());
}

constexpr const char* unbound = "it could not be bound to this process's lifetime";

// A job that kills all it holds when the last handle to it, this process's
// alone, is closed; nullptr, with error, when none can be made.
HANDLE lifetime_job(std::string& error) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) {
        error = last_error_text();
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        error = unbound;
        return nullptr;
    }
    return job;
}

// Puts the suspended process in job and lets it run. False, with the process
// ended and its handles closed, when it cannot be put there.
bool run_in_job(HANDLE job, std::intptr_t process, std::intptr_t thread) {
    if (!AssignProcessToJobObject(job, reinterpret_cast<HANDLE>(process))) {
        TerminateProcess(reinterpret_cast<HANDLE>(process), 1);
        WaitForSingleObject(reinterpret_cast<HANDLE>(process), INFINITE);  // its output file closed with it
        CloseHandle(reinterpret_cast<HANDLE>(thread));
        CloseHandle(reinterpret_cast<HANDLE>(process));
        return false;
    }
    ResumeThread(reinterpret_cast<HANDLE>(thread));
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

}  // namespace

bool start_bound_child(child& c, const std::string& path, const std::vector<std::string>& args,
                       const environment& env, const private_folder& folder, const std::string& output,
                       std::string& error) {
    handle_closer in{inheritable("NUL", GENERIC_READ, OPEN_EXISTING)};
    handle_closer out{inheritable(in_folder(folder, output).c_str(), GENERIC_WRITE, CREATE_ALWAYS)};
    if (in.h == INVALID_HANDLE_VALUE || out.h == INVALID_HANDLE_VALUE) {
        error = last_error_text();
        return false;
    }
    // A job holds the program and all it starts, so that ending it ends them
    // all, and kills them when this process ends. The program is started
    // suspended and runs only once it is in such a job: one outside it would
    // outlive this process.
    handle_closer job{lifetime_job(error)};  // closed on every failure below
    if (!job.h) return false;
    const std::intptr_t standard[3] = {reinterpret_cast<std::intptr_t>(in.h), reinterpret_cast<std::intptr_t>(out.h),
                                       reinterpret_cast<std::intptr_t>(out.h)};
    // No console of its own and no part in this one's Ctrl-C: the program is
    // ended through its job.
    DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    std::intptr_t process = 0, thread = 0;
    // In the private folder, which it reaches by names relative to it.
    if (!create_process(path, command_line(args), env, standard, flags, process, thread, folder.path.c_str())) {
        error = last_error_text();
        return false;
    }
    if (!run_in_job(job.h, process, thread)) {
        error = unbound;
        return false;
    }
    c.process = process;
    c.group = reinterpret_cast<std::intptr_t>(job.h);
    job.h = nullptr;  // the child's now
    return true;
}

void stop_child(child& c, int, int& status) {
    status = completion_word(ended_otherwise, 0);
    end_child(c);
}

// ---- The project's folder --------------------------------------------------

bool stamp_in(const private_folder& folder, const std::string& name, file_stamp& stamp) {
    return stamp_of(in_folder(folder, name), stamp);
}

bool stamp_of(const std::string& path, file_stamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // 100-nanosecond ticks since 1601, made nanoseconds since 1970 as on
    // POSIX (ticks since 1601 times 100 would not fit).
    std::int64_t t = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    stamp = {(t - 116444736000000000) * 100, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
    return true;
}

// The name as a search pattern matches the entries that Windows takes for it,
// without regard to case, so the folder is not read whatever it holds.
std::vector<std::string> entries_named(const std::string& folder, const std::string& upper_name) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(host_path_in(folder, upper_name).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (ascii_upper(entry.cFileName) == upper_name) names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The run and the keeper ------------------------------------------------

namespace {

// The process that started this one, from the system's list of processes.
bool parent_process(DWORD& parent) {
    handle_closer snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    if (snapshot.h == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(snapshot.h, &entry); more; more = Process32Next(snapshot.h, &entry))
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            return true;
        }
    return false;
}

bool start_time(HANDLE process, std::uint64_t& time) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return false;
    time = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

bool still_running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// A handle of the process an identity names, or nullptr when that process
// has ended (its id may be another's now: the start time tells).
HANDLE open_run(const std::string& identity) {
    const std::size_t colon = identity.find(':');
    if (colon == std::string::npos) return nullptr;
    const DWORD pid = static_cast<DWORD>(std::strtoul(identity.substr(0, colon).c_str(), nullptr, 10));
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    std::uint64_t started = 0;
    if (h && start_time(h, started) && std::to_string(started) == identity.substr(colon + 1) && still_running(h))
        return h;
    if (h) CloseHandle(h);
    return nullptr;
}

}  // namespace

std::string run_identity() {
    DWORD parent = 0;
    if (!parent_process(parent) || parent == 0) return {};  // started from outside Windows (Wine from a shell)
    handle_closer p{OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent)};
    std::uint64_t parent_start = 0, own_start = 0;
    if (!p.h || !start_time(p.h, parent_start) || !start_time(GetCurrentProcess(), own_start) || !still_running(p.h))
        return {};
    // A parent that started after this process holds an id taken again: the
    // real parent has ended.
    if (parent_start > own_start) return {};
    return std::to_string(parent) + ":" + std::to_string(parent_start);
}

bool run_alive(const std::string& identity) {
    // The keeper asks about one run again and again: its handle is kept.
    static std::string watched;
    static HANDLE run = nullptr;
    if (identity != watched) {
        if (run) CloseHandle(run);
        watched = identity;
        run = open_run(identity);
    }
    return run && still_running(run);
}

int start_keeper(const std::vector<std::string>& args, const environment& env) {
    const std::string self = own_executable();
    if (self.empty()) return -1;
    std::vector<std::string> argv = {self};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string line = command_line(argv);
    std::string block = environment_block(env);

    // Its standard streams on the null device, and no other handle of this
    // process inherited: an output pipe of the caller's held by the keeper
    // would keep whoever reads it waiting.
    handle_closer in{inheritable("NUL", GENERIC_READ, OPEN_EXISTING)};
    handle_closer out{inheritable("NUL", GENERIC_WRITE, OPEN_EXISTING)};
    if (in.h == INVALID_HANDLE_VALUE || out.h == INVALID_HANDLE_VALUE) return -1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return -1;
    HANDLE handles[2] = {in.h, out.h};
    const bool listed =
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr, nullptr);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.h;
    startup.StartupInfo.hStdOutput = out.h;
    startup.StartupInfo.hStdError = out.h;
    startup.lpAttributeList = list;
    std::fflush(stdout);
    std::fflush(stderr);
    // No console and no part in the caller's Ctrl-C; out of the caller's job
    // where the job allows it, else in it (the job then ends the keeper with
    // the caller's whole tree, which does no harm).
    DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    bool ok = false;
    if (listed) {
        ok = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, flags | CREATE_BREAKAWAY_FROM_JOB,
                            block.data(), nullptr, &startup.StartupInfo, &started);
        if (!ok && GetLastError() == ERROR_ACCESS_DENIED)
            ok = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, flags, block.data(), nullptr,
                                &startup.StartupInfo, &started);
    }
    DeleteProcThreadAttributeList(list);
    if (!ok) return -1;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 1;
}

void end_keeper(int status) { ExitProcess(static_cast<UINT>(status)); }

// ---- The link between MAKE.EXE and the keeper ------------------------------

namespace {

// A SID in its text form; "" when it cannot be converted.
std::string sid_text(PSID sid) {
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return {};
    std::string s = text;
    LocalFree(text);
    return s;
}

// The user a process runs as, as a SID in its text form; "" when that cannot
// be told (another user's process may not be looked into).
std::string user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    handle_closer t{token};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<char> buf(size);
    if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
    return sid_text(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
}

const std::string& this_user() {
    static const std::string sid = user_of(GetCurrentProcess());
    return sid;
}

bool runs_as_this_user(ULONG pid) {
    handle_closer p{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    return p.h && !this_user().empty() && user_of(p.h) == this_user();
}

// The owner of a kernel object, as a SID in its text form; "" when unknown.
std::string owner_of(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return {};
    std::string sid = sid_text(owner);
    LocalFree(sd);
    return sid;
}

// The pipe of a key: its name holds this user's SID, so that the keepers of
// two users never meet on one name.
std::string pipe_name(const std::string& key) { return "\\\\.\\pipe\\prjgen-dosbox-" + this_user() + "-" + key; }

// One instance of the pipe name: owned by this user, who alone may open it;
// first asks that no instance of the name exist yet, so that a pipe another
// user made first is never joined.
HANDLE make_pipe_instance(const std::string& name, bool first) {
    if (this_user().empty()) return INVALID_HANDLE_VALUE;
    const std::string sddl = "O:" + this_user() + "D:P(A;;GA;;;" + this_user() + ")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateNamedPipeA(name.c_str(),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, &sa);
    LocalFree(sd);
    return h;
}

// An overlapped operation on a pipe, waited for in full.
struct overlapped_op {
    OVERLAPPED ov{};
    overlapped_op() { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~overlapped_op() {
        if (ov.hEvent) CloseHandle(ov.hEvent);
    }
    overlapped_op(const overlapped_op&) = delete;
    overlapped_op& operator=(const overlapped_op&) = delete;
};

bool transfer_all(HANDLE h, char* p, std::size_t size, bool writing) {
    while (size > 0) {
        overlapped_op op;
        if (!op.ov.hEvent) return false;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        BOOL done = writing ? WriteFile(h, p, chunk, nullptr, &op.ov) : ReadFile(h, p, chunk, nullptr, &op.ov);
        DWORD n = 0;
        if (!done && GetLastError() != ERROR_IO_PENDING) return false;
        if (!GetOverlappedResult(h, &op.ov, &n, TRUE) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

}  // namespace

session_link::~session_link() {
    if (fd == -1) return;
    HANDLE h = reinterpret_cast<HANDLE>(fd);
    // Closing the keeper's end may drop what the MAKE.EXE has not read yet
    // (the result): wait until it has read all, or has gone.
    if (served) FlushFileBuffers(h);
    CloseHandle(h);
}

bool listen_session(const environment&, const std::string& key, session_link& listener) {
    const std::string name = pipe_name(key);
    HANDLE h = make_pipe_instance(name, true);
    if (h == INVALID_HANDLE_VALUE) return false;
    listener.fd = reinterpret_cast<std::intptr_t>(h);
    listener.name = name;
    return true;
}

bool connect_session(const environment&, const std::string& key, session_link& link) {
    if (this_user().empty()) return false;
    const std::string name = pipe_name(key);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 2 && h == INVALID_HANDLE_VALUE; ++tries) {
        // The keeper may identify this process but not act as it.
        h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (h == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeA(name.c_str(), 500)))
            return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    // Another user may have made the name first: only a pipe this user owns,
    // served by a process of this user's, is taken.
    ULONG server = 0;
    if (owner_of(h) != this_user() || !GetNamedPipeServerProcessId(h, &server) || !runs_as_this_user(server)) {
        CloseHandle(h);
        return false;
    }
    link.fd = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool accept_session(session_link& listener, int milliseconds, session_link& link) {
    if (listener.fd == -1) {
        HANDLE again = make_pipe_instance(listener.name, false);
        if (again == INVALID_HANDLE_VALUE) {
            Sleep(static_cast<DWORD>(milliseconds));
            return false;
        }
        listener.fd = reinterpret_cast<std::intptr_t>(again);
    }
    HANDLE h = reinterpret_cast<HANDLE>(listener.fd);
    overlapped_op op;
    if (!op.ov.hEvent) return false;
    DWORD n = 0;
    bool connected = ConnectNamedPipe(h, &op.ov);
    if (!connected) {
        const DWORD e = GetLastError();
        if (e == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (e == ERROR_IO_PENDING) {
            if (WaitForSingleObject(op.ov.hEvent, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0)
                CancelIoEx(h, &op.ov);
            // A MAKE.EXE may have come in while the wait was cancelled.
            connected = GetOverlappedResult(h, &op.ov, &n, TRUE);
            if (!connected && GetLastError() != ERROR_OPERATION_ABORTED) DisconnectNamedPipe(h);
        } else {
            DisconnectNamedPipe(h);  // one that came and went: the instance is free again
        }
    }
    if (!connected) return false;
    // The connected instance is the MAKE.EXE's; the next one listens.
    HANDLE next = make_pipe_instance(listener.name, false);
    listener.fd = next == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(next);
    link.fd = reinterpret_cast<std::intptr_t>(h);
    link.served = true;
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(h, &client) || !runs_as_this_user(client)) {
        CloseHandle(h);
        link.fd = -1;
        return false;
    }
    return true;
}

bool send_message(session_link& link, char kind, std::string_view data) {
    std::string frame = message_frame(kind, data);
    return transfer_all(reinterpret_cast<HANDLE>(link.fd), frame.data(), frame.size(), true);
}

int receive_message(session_link& link, int milliseconds, char& kind, std::string& data) {
    HANDLE h = reinterpret_cast<HANDLE>(link.fd);
    // A pipe has nothing to wait on for "data there" without taking it:
    // looked at every few milliseconds, which costs next to nothing.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return -1;  // the other end has gone
        if (available > 0) break;
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return 0;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(until - now, 2)));
    }
    char head[frame_head_size];
    if (!transfer_all(h, head, sizeof head, false) || !open_frame(head, kind, data)) return -1;
    return data.empty() || transfer_all(h, data.data(), data.size(), false) ? 1 : -1;
}

void wait_for_change(folder_watch& watch, session_link* link, int milliseconds) {
    // The pipe has nothing to wait on for "data there": it is looked at each
    // millisecond, between waits on the folder's change notification.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
    for (;;) {
        DWORD available = 0;
        if (link && (!PeekNamedPipe(reinterpret_cast<HANDLE>(link->fd), nullptr, 0, nullptr, &available, nullptr) ||
                     available > 0))
            return;
        if (watch.handle == -1) {
            Sleep(1);
            return;
        }
        HANDLE change = reinterpret_cast<HANDLE>(watch.handle);
        if (WaitForSingleObject(change, 1) == WAIT_OBJECT_0) {
            FindNextChangeNotification(change);
            return;
        }
        if (stop_signal_noted() || GetTickCount64() >= until) return;
    }
}

}  // namespace prjgen::dos
