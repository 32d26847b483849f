// Sets an environment variable for one test and puts the old value back.
#pragma once

#include <cstdlib>
#include <string>

namespace gorvik::test {

struct ScopedEnv {
    std::string name, old;
    bool had;
    // A null value unsets the variable.
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (o) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace gorvik::test
