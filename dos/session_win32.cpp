// The Win32 host's calls of a shared emulator (see session.h). Windows has
// no keeper here: each MAKE.EXE runs its own emulator, held in a job object
// that ends it when MAKE.EXE ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "dos/dos.h"
#include "dos/host.h"
#include "dos/session.h"

namespace prjgen::dos {
namespace {

std::string in_folder(const private_folder& f, const std::string& name) { return host_path_in(f.path, name); }

std::vector<std::string> folder_entries(const std::string& folder, bool files_only) {
    std::vector<std::string> names;
    for (const folder_entry& entry : list_folder(folder))
        if (!files_only || !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

private_folder::~private_folder() {
    if (!path.empty()) remove_folder(path);
}

bool open_private_folder(const environment& env, private_folder& folder, std::string& error) {
    std::string path;
    if (!make_private_folder(env, path)) {
        error = "cannot make a temporary folder";
        return false;
    }
    folder.path = path;
    return true;
}

bool create_in(const private_folder& folder, const std::string& name, std::string_view bytes) {
    const std::string path = in_folder(folder, name);
    DeleteFileA(path.c_str());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
    return CloseHandle(h) && ok;
}

bool rename_in(const private_folder& folder, const std::string& from, const std::string& to) {
    return MoveFileExA(in_folder(folder, from).c_str(), in_folder(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void remove_in(const private_folder& folder, const std::string& name) { DeleteFileA(in_folder(folder, name).c_str()); }

bool read_in(const private_folder& folder, const std::string& name, std::uint64_t& offset, std::string& text) {
    return read_from(in_folder(folder, name), offset, text);
}

bool link_in(const private_folder&, const std::string&, const std::string&) { return false; }

std::vector<file_stamp> folder_stamps(const std::string& folder) {
    std::vector<file_stamp> stamps;
    for (const auto& name : folder_entries(folder, true)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(host_path_in(folder, name).c_str(), GetFileExInfoStandard, &data)) continue;
        std::int64_t t = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
        std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamps.push_back({name, t * 100, size});
    }
    return stamps;
}

std::vector<std::string> entries_named(const std::string& folder, const std::string& upper_name) {
    std::vector<std::string> names;
    for (const auto& name : folder_entries(folder, false)) {
        std::string upper = name;
        for (char& c : upper) c = ascii_upper(c);
        if (upper == upper_name) names.push_back(name);
    }
    return names;
}

bool find_file_on_path(const std::string& name, const environment& env, std::string& path) {
    return find_on_path(name, env, path);
}

std::string run_identity() { return {}; }
bool run_alive(const std::string&) { return false; }
int start_keeper() { return -1; }
void end_keeper(int status) { ExitProcess(static_cast<UINT>(status)); }

bool start_bound_child(child& c, const std::string& path, const std::vector<std::string>& args,
                       const environment& env, const private_folder& folder, const std::string& output,
                       std::string& error) {
    // The job object start_child puts the program in kills it when the last
    // handle to the job, this process's, is closed.
    return start_child(c, path, args, env, in_folder(folder, output), error);
}

void stop_child(child& c, int, int& status) {
    status = completion_word(ended_otherwise, 0);
    end_child(c);
}

session_link::~session_link() {}
bool listen_session(const std::string&, session_link&) { return false; }
bool connect_session(const std::string&, session_link&) { return false; }
bool accept_session(session_link&, int, session_link&) { return false; }
bool send_message(session_link&, char, std::string_view) { return false; }
int receive_message(session_link&, int, char&, std::string&) { return -1; }

void pause_for(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace prjgen::dos
