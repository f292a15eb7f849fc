// A fresh directory under /tmp that a test runs in; the old working
// directory is restored and the directory removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace prjgen::testing_support {

struct temp_dir_test : ::testing::Test {
    std::filesystem::path old_cwd, dir;

    void SetUp() override {
        old_cwd = std::filesystem::current_path();
        char name[] = "/tmp/prjgen_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(chdir(name), 0);
    }
    void TearDown() override {
        if (!old_cwd.empty()) std::filesystem::current_path(old_cwd);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

inline void write_file(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    chmod(name.c_str(), mode);
}

inline std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace prjgen::testing_support
