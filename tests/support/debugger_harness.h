// What the debugger tests of both languages share: programs written as
// numbered lines, a listener that records every stop and goes on as told,
// and the table of stepping cases run against a host of either language.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "scripting/script_host.h"

namespace gorvik::test {

using Resume = ScriptDebugger::Resume;

inline const Resume Over = Resume::StepOver, Into = Resume::StepInto, Out = Resume::StepOut, Go = Resume::Continue;

// Program text from lines, so that a case names its lines by number.
inline std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    for (const char* l : text) out += std::string(l) + "\n";
    return out;
}

// A listener that notes every stop and goes on as its list of commands
// says (Continue once the list is used up).
struct Recorder : ScriptDebugger::Listener {
    std::vector<Resume> commands;
    std::vector<int> stops;
    std::function<void(ScriptDebugger&)> look;
    void stopped(ScriptDebugger& d) override {
        stops.push_back(d.line());
        if (look) look(d);
        const size_t k = stops.size() - 1;
        d.resume(k < commands.size() ? commands[k] : Resume::Continue);
    }
};

struct Call {
    const char* routine;
    std::vector<Value> args;
};

struct StepCase {
    const char* name;
    std::string program;
    std::vector<int> breakpoints;
    std::vector<Call> calls;
    std::vector<Resume> commands;
    std::vector<int> stops;
    bool breakBeforeLoad = false;
};

// Loads the case's program into a fresh Host with its breakpoints (set
// before loading, or after, where the debugger moves them to no other
// line), makes its calls and compares the lines it stopped at.
template <typename Host>
void expectStops(const StepCase& c) {
    Host host;
    ScriptDebugger* d = host.debugger();
    ASSERT_NE(d, nullptr);
    Recorder rec;
    rec.commands = c.commands;
    d->setListener(&rec);
    if (c.breakBeforeLoad)
        for (int line : c.breakpoints) d->setBreakpoint(line);
    ASSERT_TRUE(host.addCode(c.program)) << host.error().description;
    if (!c.breakBeforeLoad) {
        for (int line : c.breakpoints) ASSERT_EQ(d->setBreakpoint(line), line);
    }
    for (const Call& call : c.calls) {
        Value result;
        host.run(call.routine, call.args, result);
    }
    EXPECT_EQ(rec.stops, c.stops);
}

inline const DebugValue* find(const std::vector<DebugValue>& list, const std::string& name) {
    for (const DebugValue& v : list)
        if (v.name == name) return &v;
    return nullptr;
}

}  // namespace gorvik::test
