// What one call into a program may still use: its time and its stack. The
// interpreter holds one; the lexer and the parser, which have no
// interpreter at hand, are handed it, so a program of many megabytes (or an
// Execute of one) stops at its time-out like any loop, and deep nesting
// anywhere in the engine ends in "Out of stack space".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace gorvik::vbs {

// The engine's C++ recursion (calls, nested expressions, the parser) stays
// within kStackBudget bytes below the frame of the outermost call into the
// interpreter, and kStackReserve bytes clear of the end of the thread's
// stack: calls into other programs (requests) nest inside one another, each
// with a budget of its own, and together they must still fit. Where the
// thread's stack ends is looked up (at some cost) only once a call has gone
// kStackShallow bytes deep; the game nests at most 64 requests, so the
// calls that never look stay within a few megabytes together.
constexpr size_t kStackBudget = size_t(1) << 21;
constexpr size_t kStackReserve = size_t(1) << 19;
constexpr size_t kStackShallow = size_t(1) << 16;

class CallBudget {
public:
    using Clock = std::chrono::steady_clock;

    // time_point::max(): no deadline, nothing is checked. On ScriptClock's
    // time, which stands still while a debugger holds the program.
    Clock::time_point deadline = Clock::time_point::max();

    // Throws VbAbort once the deadline has passed; reads the clock on every
    // 1024th call only.
    void pace() {
        if ((++paces_ & 1023) == 0 && deadline != Clock::time_point::max()) checkDeadline();
    }
    // True when the caller's frame is past either stack limit.
    bool stackLow() const;

    // Marks a call into the interpreter; the outermost one sets the base.
    class Entry {
    public:
        explicit Entry(CallBudget& b);
        ~Entry() { --budget_.entries_; }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        CallBudget& budget_;
    };

private:
    void checkDeadline() const;
    unsigned paces_ = 0;
    int entries_ = 0;
    uintptr_t base_ = 0;
    // The lowest frame address allowed on thread_ (0: unknown), found when
    // first needed.
    mutable uintptr_t floor_ = 0;
    mutable std::thread::id thread_;
};

}  // namespace gorvik::vbs
