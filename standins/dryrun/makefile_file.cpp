#include "standins/dryrun/makefile_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace prjgen::dryrun {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The file the DOS name stands for on this host, or an empty path.
fs::path resolve(const std::string& name) {
    std::string host = name;
    for (char& c : host)
        if (c == '\\') c = '/';
    const fs::path exact(host);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;  // the name picks the entry

    const fs::path dir = exact.has_parent_path() ? exact.parent_path() : fs::path(".");
    const std::string wanted = upper(exact.filename().string());
    if (wanted.empty()) return {};
    std::string best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (upper(entry) == wanted && (best.empty() || entry < best)) best = entry;
    }
    return best.empty() ? fs::path() : dir / best;
}

}  // namespace

bool read_makefile(const std::string& name, std::string& text, std::string& error) {
    const fs::path path = resolve(name);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        error = "cannot open makefile " + name;
        return false;
    }
    // stdio rather than a stream: ferror tells a failed read from the end.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "rb"), &std::fclose);
    if (!file) {
        error = "cannot open makefile " + name;
        return false;
    }
    text.clear();
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
    if (std::ferror(file.get())) {
        error = "cannot read makefile " + name;
        return false;
    }
    return true;
}

}  // namespace prjgen::dryrun
