// A fresh directory under the system's temporary folder that a test runs in;
// the old working directory is restored and the directory removed afterwards.
// Built on std::filesystem alone, so the same tests run on every host.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace prjgen::testing_support {

struct temp_dir_test : ::testing::Test {
    std::filesystem::path old_cwd, dir;

    void SetUp() override {
        namespace fs = std::filesystem;
        old_cwd = fs::current_path();
        std::random_device random;
        for (int tries = 0; tries < 100 && dir.empty(); ++tries) {
            fs::path p = fs::temp_directory_path() / ("prjgen_test_" + std::to_string(random()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) dir = p;  // false when it was there already
        }
        ASSERT_FALSE(dir.empty());
        fs::current_path(dir);
    }
    void TearDown() override {
        if (!old_cwd.empty()) std::filesystem::current_path(old_cwd);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

inline void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The names of the current directory's entries, in byte order.
inline std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace prjgen::testing_support
