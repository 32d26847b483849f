// A last line of defence against native recursion in the JavaScript engine.
// Some of its built-ins recurse in C++ without looking at any limit (joining
// arrays nested 100,000 deep, a chain of proxies, bound functions of bound
// functions): a program can run the thread's stack out and the process would
// die of SIGSEGV with the whole match. Inside StackGuard::run, a fault on the
// thread's own stack instead jumps back to run(), which returns false. The
// engine that overflowed is then in an unknown state and must never be used
// or destroyed again (see JScriptHost::abandonEngine).
#pragma once

#include <csetjmp>

namespace gorvik {

class StackGuard {
public:
    // Calls fn(arg); false when it ran the stack out. Guards nest: the
    // innermost one catches the fault.
    static bool run(void (*fn)(void*), void* arg);

    // From the code that a false run() returned to: the overflow goes on to
    // the next guard out (that code's own callers ran on the same engine).
    [[noreturn]] static void rethrow();

    template <class F>
    static bool run(F& f) {
        return run([](void* p) { (*static_cast<F*>(p))(); }, &f);
    }
};

}  // namespace gorvik
