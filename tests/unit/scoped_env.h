// Sets an environment variable of the test process for a scope. putenv is
// what both hosts' C libraries offer; the entries it is given are kept for
// the life of the process, as POSIX asks.
#pragma once

#include <cstdlib>
#include <deque>
#include <string>

namespace prjgen::testing_support {

struct scoped_env {
    std::string name, old;
    bool had = false;

    scoped_env(const std::string& n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n.c_str())) {
            had = true;
            old = v;
        }
        set(value);
    }
    // Where there was no entry, an empty one is left: the tool reads an
    // empty SOURCE_DATE_EPOCH as none.
    ~scoped_env() { set(had ? old : ""); }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

    void set(const std::string& value) {
        static std::deque<std::string> entries;
        entries.push_back(name + "=" + value);
        putenv(entries.back().data());
    }
};

}  // namespace prjgen::testing_support
