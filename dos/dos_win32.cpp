// The Win32 host. Windows already speaks DOS names (no case, '\' or '/', real
// drive letters), so names go to Windows as they are; the DOS matching, text
// translation and completion word come from the shared files of dos/. The
// host calls come in the order of dos.h's sections; the host side of the
// commit has a section of its own after the text files.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/host.h"

namespace prjgen::dos {

// ---- Handles ---------------------------------------------------------------

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t from_handle(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }
constexpr std::intptr_t no_handle = -1;  // INVALID_HANDLE_VALUE

bool usable(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// A directory search handle, closed when it goes out of scope.
struct find_handle {
    HANDLE h;
    ~find_handle() {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

}  // namespace

// ---- Host paths ------------------------------------------------------------

// A path beginning with '/' is rooted on the current drive, as under DOS.
const bool host_paths_begin_with_slash = false;

std::string host_folder_of(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);  // a root
    return path.substr(0, cut);
}

std::string host_path_in(const std::string& folder, const std::string& name) {
    bool full = (!name.empty() && is_separator(name[0])) || (name.size() >= 2 && name[1] == ':');
    if (full || folder.empty()) return name;
    return is_separator(folder.back()) ? folder + name : folder + "\\" + name;
}

bool is_directory(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_program_file(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// ---- Start-up and console events -------------------------------------------

namespace {

// The temporary files of outputs not yet committed, in a list made before any
// console event can come, so that the handler can remove them from its own
// thread with DeleteFileA alone.
struct temp_entry {
    volatile LONG used;
    char path[1024];
};
constexpr int temp_slots = 8;
temp_entry temp_files[temp_slots];

int take_slot(const std::string& path) {
    if (path.size() >= sizeof temp_files[0].path) return -1;
    for (int i = 0; i < temp_slots; ++i) {
        if (temp_files[i].used) continue;
        std::memcpy(temp_files[i].path, path.c_str(), path.size() + 1);
        InterlockedExchange(&temp_files[i].used, 1);
        return i;
    }
    return -1;
}

void free_slot(int& slot) {
    if (slot >= 0) InterlockedExchange(&temp_files[slot].used, 0);
    slot = -1;
}

// The console input's mode while the pause has switched it to read one key,
// so that a console event ending the tool can put it back first.
volatile LONG console_switched = 0;
DWORD saved_console_mode = 0;

void put_console_back() {
    if (console_switched) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_console_mode);
}

// Set while the outputs are put in place: a console event waits for the end.
volatile LONG holding_events = 0;

// Ctrl-C, Ctrl-Break or the console closing while no started program runs:
// the temporary files are removed, then the event ends the tool as usual.
BOOL WINAPI remove_temp_files(DWORD) {
    put_console_back();
    while (InterlockedCompareExchange(&holding_events, 0, 0)) Sleep(1);
    for (const temp_entry& t : temp_files)
        if (t.used) DeleteFileA(t.path);
    return FALSE;
}

}  // namespace

void open_standard_streams() {
    // A stream the tool was started without is put on the null device; the
    // C runtime hands the new handle to Windows as the standard one.
    struct stream {
        DWORD id;
        FILE* file;
        const char* mode;
    } streams[] = {{STD_INPUT_HANDLE, stdin, "r"}, {STD_OUTPUT_HANDLE, stdout, "w"}, {STD_ERROR_HANDLE, stderr, "w"}};
    for (const stream& s : streams)
        if (!usable(GetStdHandle(s.id))) std::freopen("NUL", s.mode, s.file);
}

void set_up_signals() { SetConsoleCtrlHandler(remove_temp_files, TRUE); }

void hold_stop_signals() { InterlockedExchange(&holding_events, 1); }
void release_stop_signals() { InterlockedExchange(&holding_events, 0); }

// ---- Arguments and environment ---------------------------------------------

environment read_environment() {
    // The whole block, the "=D:=D:\DIR" entries of the drives' current
    // directories included, so that a started program gets them too.
    environment env;
    char* block = GetEnvironmentStringsA();
    if (!block) return env;
    for (const char* e = block; *e; e += std::strlen(e) + 1) env.emplace_back(e);
    FreeEnvironmentStringsA(block);
    return env;
}

// ---- Directory search ------------------------------------------------------

bool find_first(const std::string& pattern, find_state& state, std::string& name) {
    state = {};
    if (pattern.empty()) return false;
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string::npos && has_drive(pattern)) cut = 1;  // D:*.PRJ
    std::string dir = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);

    // Every entry is listed and matched here, on its long name: Windows's own
    // matching would let *.PRJ find notes.prjx through its short alias.
    WIN32_FIND_DATAA entry;
    find_handle search{FindFirstFileExA((dir + "*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                        nullptr, 0)};
    if (search.h == INVALID_HANDLE_VALUE) return false;
    constexpr DWORD passed_over = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_DEVICE;
    do {
        if (entry.dwFileAttributes & passed_over) continue;
        if (!dos_name_ok(entry.cFileName) || !dos_match(last, entry.cFileName)) continue;
        add_match(state, entry.cFileName);
    } while (FindNextFileA(search.h, &entry));
    return first_match(state, name);
}

// ---- Date and time ---------------------------------------------------------

date_time local_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// ---- Text files ------------------------------------------------------------

text_in::~text_in() {
    if (handle != no_handle) CloseHandle(as_handle(handle));
}

bool open_read(text_in& file, const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a device such as CON or NUL
        CloseHandle(h);
        return false;
    }
    file.handle = from_handle(h);
    return true;
}

bool read_all(text_in& file, std::string& text) {
    text.clear();
    HANDLE h = as_handle(file.handle);
    // Sized for the whole file and one byte more, so that a file of the size
    // Windows gave ends with a read of nothing.
    LARGE_INTEGER size;
    std::size_t expected = GetFileSizeEx(h, &size) && size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0;
    text.resize(expected + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) text.resize(2 * got);  // the file grew
        std::size_t room = text.size() - got;
        DWORD want = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room), n = 0;
        if (!ReadFile(h, &text[got], want, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    text.resize(got);
    decode_dos_text(text);
    return true;
}

bool write_block(std::intptr_t handle, const char* p, std::size_t n) {
    HANDLE h = as_handle(handle);
    while (n > 0) {
        DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}

bool close_handle(std::intptr_t handle) { return CloseHandle(as_handle(handle)) != 0; }

// A rename over an existing file waits for no data here.
void start_write_back(std::intptr_t) {}

bool read_head(const std::string& path, std::size_t size, std::string& head) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    head.assign(size, '\0');
    DWORD n = 0;
    bool ok = ReadFile(h, head.data(), static_cast<DWORD>(size), &n, nullptr) != 0;
    CloseHandle(h);
    head.resize(ok ? n : 0);
    return ok;
}

// ---- Text files: the commit ------------------------------------------------

namespace {

// The directory part of a name, with its separator ("" for the current
// directory, "D:" for a drive's).
std::string directory_part(const std::string& name) {
    std::size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos) return name.substr(0, cut + 1);
    return has_drive(name) ? name.substr(0, 2) : "";
}

// What names the directory of the output at path whatever way it is
// spelled: its full long path, upper-cased, with '/' for each separator
// and none at the end. False when Windows cannot give the full path.
bool directory_key(const std::string& path, std::string& key) {
    std::string dir = directory_part(path);
    if (dir.empty()) dir = ".";
    char full[MAX_PATH], long_name[MAX_PATH];
    DWORD n = GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    DWORD m = GetLongPathNameA(full, long_name, sizeof long_name);
    key = m > 0 && m < sizeof long_name ? long_name : full;
    while (key.size() > 3 && is_separator(key.back())) key.pop_back();
    for (char& c : key) c = is_separator(c) ? '/' : ascii_upper(c);  // '\' is no name character
    return true;
}

// A new name for a hidden file of this run beside the output in dir, varied
// by a fine clock reading.
std::string temp_beside(const std::string& dir, const std::string& output) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return dir + temp_name(output, own_process(), own_host(), static_cast<std::uint64_t>(now.QuadPart));
}

// Makes an entry under a new hidden name beside the output in dir with
// make(name), which makes it exclusively and is false with the last error
// set when it cannot; when the name is taken, another is tried. The name is
// put in the list a console event clears before the entry is made. The
// entry's slot in that list, with name set to it; -1 with the last error
// set, name untouched, on failure.
template <typename Make>
int make_beside(const std::string& dir, const std::string& output, std::string& name, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temp_beside(dir, output);
        int slot = take_slot(candidate);
        if (slot < 0) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return -1;
        }
        if (make(candidate)) {
            name = std::move(candidate);
            return slot;
        }
        const DWORD error = GetLastError();
        free_slot(slot);
        SetLastError(error);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return -1;
    }
    return -1;
}

// The attributes a replaced file keeps; a new output has none of them.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool open_write(text_out& out, const std::string& name) {
    discard(out);
    text_out_host& file = host_of(out);
    // Windows refuses to write a read-only file by itself; asking first keeps
    // that so where the caller's privileges would override it (Wine as root).
    DWORD attributes = GetFileAttributesA(name.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    out.refused = refusal::none;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return false;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        out.refused = refusal::read_only;
        return false;
    }
    // An existing output keeps its name as stored; a new one is made under
    // the name as spelled.
    std::string dir = directory_part(name), stored = name.substr(dir.size());
    if (exists) {
        WIN32_FIND_DATAA entry;
        find_handle found{FindFirstFileExA(name.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0)};
        if (found.h == INVALID_HANDLE_VALUE) return false;
        stored = entry.cFileName;
    }
    out.used = 0;
    file.failed = false;
    file.path = dir + stored;
    file.dos_name = name;
    file.replaces_file = exists && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    file.backup.clear();
    DWORD made_with = exists && (attributes & kept_attributes) ? attributes & kept_attributes : FILE_ATTRIBUTE_NORMAL;
    remove_ended_runs_files(file.path);
    HANDLE h = INVALID_HANDLE_VALUE;
    file.slot = make_beside(dir, stored, file.temp, [&](const std::string& temp) {
        // Shared for deleting, so that a console event can remove it while it is open.
        h = CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        made_with, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (file.slot >= 0) {
        file.handle = from_handle(h);
        return true;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED || !exists) return false;
    // A directory that takes no new file: the existing file is written in
    // place at commit, and not changed before.
    h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    file.in_place = from_handle(h);
    return true;
}

void remove_hidden(std::string& path, int& slot, std::intptr_t&) {
    if (!path.empty()) DeleteFileA(path.c_str());
    path.clear();
    free_slot(slot);
}

std::string machine_name() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) name[0] = '\0';
    return name;
}

std::uint64_t own_process() { return GetCurrentProcessId(); }

// A process that cannot be opened only for want of access is alive.
bool process_ended(std::uint64_t process) {
    if (process > 0xFFFFFFFFu) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
    bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

namespace {

// True when the run that left a file has ended, told by the file's name
// alone: made on this machine by a process that is gone. A name of this very
// process is an earlier one's, since this run makes its temporary files
// after the sweep.
bool left_by_ended_run(const leftover& l) {
    return l.host == own_host() && (l.process == own_process() || process_ended(l.process));
}

// Whether two names are one file (the same volume and file index).
bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    auto info = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& i) {
        HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = GetFileInformationByHandle(h, &i) != 0;
        CloseHandle(h);
        return ok;
    };
    return info(a, x) && info(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Puts back, from the kept links of each ended run, the old file of a pair
// its kill left mixed, under the folder's lock (where a live run holds it,
// the links stay for a later sweep). Those left are marked in stays.
void put_back_mixed_pairs(const std::string& dir, const std::vector<std::string>& names,
                          const std::vector<leftover>& found, std::vector<bool>& stays) {
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i].kept || stays[i]) continue;
        std::vector<std::size_t> links;
        std::vector<bool> still;
        for (std::size_t j = i; j < found.size(); ++j) {
            if (!found[j].kept || found[j].process != found[i].process || found[j].host != found[i].host) continue;
            links.push_back(j);
            still.push_back(same_file(dir + names[j], dir + found[j].output));
        }
        std::vector<std::size_t> back = to_put_back(still);
        if (back.empty()) continue;
        std::intptr_t lock = open_directory_lock(dir + found[i].output);
        bool locked = wait_for_lock(lock, 0);
        for (std::size_t j : links) stays[j] = !locked;
        if (locked)
            for (std::size_t k : back)
                MoveFileExA((dir + names[links[k]]).c_str(), (dir + found[links[k]].output).c_str(),
                            MOVEFILE_REPLACE_EXISTING);
        unlock_directory(lock);
    }
}

}  // namespace

void remove_ended_runs_files(const std::string& path) {
    std::string dir = directory_part(path), key;
    if (!directory_key(path, key)) key = dir;
    if (!first_sweep_of(key)) return;
    std::vector<std::string> names;
    std::vector<leftover> found;
    {
        WIN32_FIND_DATAA entry;
        find_handle listed{FindFirstFileExA((dir + ".prjgen-*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0)};
        if (listed.h == INVALID_HANDLE_VALUE) return;
        do {
            leftover l;
            if (leftover_of(entry.cFileName, l) && left_by_ended_run(l)) {
                names.emplace_back(entry.cFileName);
                found.push_back(std::move(l));
            }
        } while (FindNextFileA(listed.h, &entry));
    }
    std::vector<bool> stays(found.size(), false);
    put_back_mixed_pairs(dir, names, found, stays);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!stays[i]) DeleteFileA((dir + names[i]).c_str());
}

refusal wait_never_ends(std::intptr_t) { return refusal::none; }

bool entry_beside(const std::string& output, const std::string& dos_name, std::string& path) {
    path = directory_part(output) + dos_name;
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_backup(const text_out_host& file) {
    return CreateHardLinkA(file.backup.c_str(), file.path.c_str(), nullptr) ||
           (GetLastError() != ERROR_ALREADY_EXISTS && CopyFileA(file.path.c_str(), file.backup.c_str(), TRUE));
}

// The lock is a mutex named after the directory's key, in the machine's
// global name space where that is allowed.
std::intptr_t open_directory_lock(const std::string& path) {
    std::string key;
    if (!directory_key(path, key)) return no_handle;
    if (key.size() > MAX_PATH - 32) {
        unsigned long long h = 14695981039346656037ull;  // FNV-1a: a key short enough for a name
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", h);
        key = hex;
    }
    // Not inheritable (no security attributes): MAKE.EXE does not get it.
    HANDLE mutex = nullptr;
    for (const char* space : {"Global\\prjgen-", "Local\\prjgen-"}) {
        mutex = CreateMutexA(nullptr, FALSE, (space + key).c_str());
        if (mutex) break;
    }
    return mutex ? from_handle(mutex) : no_handle;  // refused: the commit goes ahead unlocked
}

bool wait_for_lock(std::intptr_t& lock, int milliseconds) {
    if (lock == no_handle) return true;
    DWORD waited = WaitForSingleObject(as_handle(lock), milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    if (waited == WAIT_TIMEOUT) return false;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(as_handle(lock));
        lock = no_handle;
    }
    return true;
}

void unlock_directory(std::intptr_t lock) {
    if (lock == no_handle) return;
    ReleaseMutex(as_handle(lock));
    CloseHandle(as_handle(lock));
}

void keep_old(const text_out_host& file, kept_file& kept) {
    kept = {};
    if (file.temp.empty()) return;  // written in place: nothing is moved over it
    DWORD a = GetFileAttributesA(file.path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return;
    const std::string dir = directory_part(file.path), output = file.path.substr(dir.size()) + kept_mark;
    kept.slot = make_beside(dir, output, kept.path, [&file](const std::string& link) {
        return CreateHardLinkA(link.c_str(), file.path.c_str(), nullptr) != 0;
    });
}

bool put_in_place(text_out& out) {
    text_out_host& file = host_of(out);
    if (file.handle != no_handle) return false;  // not closed
    if (!file.temp.empty()) {
        if (!MoveFileExA(file.temp.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
        file.temp.clear();
        free_slot(file.slot);
        return true;
    }
    if (file.in_place == no_handle) return false;
    HANDLE h = as_handle(file.in_place);
    file.in_place = no_handle;
    say_written_in_place(file);
    LARGE_INTEGER start{};
    bool ok = SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
              write_text(from_handle(h), text_of(out), file.dos_text);
    return close_handle(from_handle(h)) && ok;
}

// ---- Console ---------------------------------------------------------------

namespace {

// The console input switched, for one read, to deliver each key as it is
// typed: no line editing, no echo, and Ctrl-C read as the byte 3 rather than
// handled by the system. Put back as it was when this ends.
struct key_mode {
    HANDLE in;
    bool on = false;
    explicit key_mode(HANDLE h) : in(h) {
        DWORD mode = 0;
        if (!usable(in) || !GetConsoleMode(in, &mode)) return;  // not a console
        saved_console_mode = mode;
        InterlockedExchange(&console_switched, 1);
        on = true;
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    }
    ~key_mode() {
        if (!on) return;
        SetConsoleMode(in, saved_console_mode);
        InterlockedExchange(&console_switched, 0);
    }
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;
};

}  // namespace

int read_key() {
    // Straight from the handle, one byte, so nothing is read ahead of a
    // program started later on the same input. The console is switched
    // before the prompt goes out, so that a key typed as soon as it shows is
    // read as typed.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    key_mode mode(in);
    std::fflush(stdout);
    unsigned char c;
    DWORD n = 0;
    if (!usable(in) || !ReadFile(in, &c, 1, &n, nullptr) || n != 1) return -1;
    // Ctrl-C typed at the console shows as DOS showed it, ending the
    // prompt's line.
    if (c == 3 && mode.on) {
        out("^C\n");
        std::fflush(stdout);
    }
    return c;
}

// ---- Programs --------------------------------------------------------------

namespace {

// The DOS search: the current directory, then each element of PATH. An
// element may begin with a drive; Windows takes a directory that does not
// begin with '\' or '/' relative to that drive's current directory, and the
// '\' put after an empty directory (D: alone, or nothing) makes it the root.
bool find_program(const std::string& name, const environment& env, std::string& path) {
    // A DOS program found is passed over: 64-bit Windows cannot start it, and
    // a DOS MAKE kept in the project's folder is left to the emulator's DOS.
    auto usable = [&](std::string_view folder) {
        if (!is_program_file(path)) return false;
        if (!is_dos_program(path)) return true;
        say_dos_program_passed_over(folder);
        return false;
    };
    path = name;
    if (usable("")) return true;
    for (std::string dir : path_elements(env, ';')) {
        path = dir;
        if (path.empty() || !is_separator(path.back())) path += '\\';
        path += name;
        if (usable(dir.empty() ? "\\" : dir)) return true;  // an empty element is the drive's root
    }
    return false;
}

// The handles of a started program, closed when it goes out of scope.
struct process {
    std::intptr_t handle = 0, thread = 0;
    ~process() {
        if (thread) CloseHandle(as_handle(thread));
        if (handle) CloseHandle(as_handle(handle));
    }
};

// While a started program runs, Ctrl-C and Ctrl-Break end only it, as under
// DOS: the tool carries on with the next project. (A handler routine, unlike
// ignoring the keys outright, is not passed on to the program.)
BOOL WINAPI keep_running(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

struct ignore_interrupts {
    ignore_interrupts() { SetConsoleCtrlHandler(keep_running, TRUE); }
    ~ignore_interrupts() { SetConsoleCtrlHandler(keep_running, FALSE); }
};

HANDLE inherited(DWORD id) {
    HANDLE h = GetStdHandle(id);
    if (usable(h)) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

std::string environment_block(const environment& env) {
    std::string block;
    for (const auto& e : env) {
        if (e.empty()) continue;  // would end the block early
        block += e;
        block += '\0';
    }
    block += '\0';
    if (block.size() == 1) block += '\0';  // an empty block is two NULs
    return block;
}

std::string command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

bool create_process(const std::string& path, std::string line, const environment& env,
                    const std::intptr_t (&standard)[3], unsigned long flags, std::intptr_t& process,
                    std::intptr_t& thread, const char* directory) {
    std::string block = environment_block(env);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = as_handle(standard[0]);
    startup.hStdOutput = as_handle(standard[1]);
    startup.hStdError = as_handle(standard[2]);
    PROCESS_INFORMATION info{};
    std::fflush(stdout);
    std::fflush(stderr);
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, flags, block.data(), directory, &startup,
                        &info))
        return false;
    process = from_handle(info.hProcess);
    thread = from_handle(info.hThread);
    return true;
}

bool is_dos_program(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    auto read_at = [h](LONG offset, char* p, DWORD n) {
        DWORD got = 0;
        return SetFilePointer(h, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(h, p, n, &got, nullptr) && got == n;
    };
    char mz[2], pe[4];
    unsigned char at[4];
    bool dos = read_at(0, mz, 2) && mz[0] == 'M' && mz[1] == 'Z';
    if (dos && read_at(0x3C, reinterpret_cast<char*>(at), 4)) {
        // The Windows header ("PE" and two NULs) where the DOS header points.
        LONG offset = static_cast<LONG>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<unsigned>(at[3] & 0x7f) << 24);
        dos = !(read_at(offset, pe, 4) && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0);
    }
    CloseHandle(h);
    return dos;
}

int completion_of(unsigned long code) {
    if (code <= 255) return completion_word(ended_normally, static_cast<int>(code));
    if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) return completion_word(ended_by_ctrl_c, 0);
    return completion_word(ended_otherwise, 0);
}

int run_program(const std::string& name, const std::string& tail, const environment& env) {
    if (tail.size() > max_tail) return start_failed;
    std::string path;
    if (!find_program(name, env, path)) return start_failed;

    // The program splits its command line itself, as a DOS program reads
    // its command tail.
    const std::intptr_t standard[3] = {from_handle(inherited(STD_INPUT_HANDLE)), from_handle(inherited(STD_OUTPUT_HANDLE)),
                                       from_handle(inherited(STD_ERROR_HANDLE))};
    // Keys typed ahead on the console are dropped, as DOS drops them when it
    // starts a program: they do not answer a later pause.
    DWORD console_mode = 0;
    HANDLE input = as_handle(standard[0]);
    if (usable(input) && GetConsoleMode(input, &console_mode)) FlushConsoleInputBuffer(input);
    ignore_interrupts guard;
    process child;
    if (!create_process(path, name + tail, env, standard, 0, child.handle, child.thread)) return start_failed;
    DWORD code = 0;
    if (WaitForSingleObject(as_handle(child.handle), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(as_handle(child.handle), &code))
        return start_failed;
    return completion_of(code);
}

// ---- Exit ------------------------------------------------------------------

void end_by_signal(int) {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// ---- Heap ------------------------------------------------------------------

void* new_heap_block(std::size_t size) { return std::malloc(size); }

}  // namespace prjgen::dos
