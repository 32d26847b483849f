// Test doubles of the engine's seams: a script host whose routines are C++
// functions, a host table of them, a platform that records what it is asked,
// and a surface that records every drawing call.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "scripting/host_table.h"
#include "scripting/script_host.h"

namespace gorvik::test {

class FakeHost : public ScriptHost {
public:
    using Routine = std::function<Value(std::span<const Value>)>;

    std::string lang = "VBScript";
    std::map<std::string, Routine> routines;  // by lower-case name
    ScriptObject* rba = nullptr;
    bool safe = true;
    int resets = 0;
    std::string code;
    bool failAddCode = false;
    ScriptError err;
    std::function<void()> onError;
    std::vector<std::string> executed;

    std::string_view language() const override { return lang; }
    void setSafeSubset(bool s) override { safe = s; }
    void reset() override {
        ++resets;
        rba = nullptr;
        routines.clear();
        code.clear();
    }
    void addObject(const std::string&, ScriptObject* o, bool) override { rba = o; }
    bool addCode(std::string_view text) override {
        code = text;
        if (failAddCode) {
            err = {1002, 3, "Syntax error", ""};
            return false;
        }
        return true;
    }
    bool run(std::string_view name, std::span<const Value> args, Value& result) override {
        std::string key(name);
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto it = routines.find(key);
        if (it == routines.end()) return false;
        result = it->second(args);
        return true;
    }
    bool executeStatement(std::string_view text) override {
        executed.emplace_back(text);
        return true;
    }
    bool eval(std::string_view text, Value& result) override {
        result = Value::text(std::string(text));
        return true;
    }
    const ScriptError& error() const override { return err; }
    void clearError() override { err = {}; }
    void setErrorHandler(std::function<void()> h) override { onError = std::move(h); }
    void setTimeout(int) override {}
    void setEnv(ScriptEnv) override {}

    // Raises a run-time error as an engine would.
    void raise(int line, const std::string& description) {
        err = {13, line, description, ""};
        if (onError) onError();
    }
    // Reads or writes a member of the added object by name.
    Value get(const std::string& member) {
        Value v;
        rba->get(rba->find(member), v);
        return v;
    }
    void set(const std::string& member, Value v) { rba->set(rba->find(member), v); }
    Value call(const std::string& member, std::vector<Value> args) {
        Value v;
        rba->call(rba->find(member), args, v);
        return v;
    }
};

class FakeHostTable : public ScriptHostTable {
public:
    std::map<int, std::unique_ptr<FakeHost>> hosts;
    FakeHostTable() { hosts[0] = std::make_unique<FakeHost>(); }
    bool create(int slot) override {
        if (hosts.count(slot)) return false;
        hosts[slot] = std::make_unique<FakeHost>();
        return true;
    }
    ScriptHost* host(int slot) override { return at(slot); }
    FakeHost* at(int slot) {
        auto it = hosts.find(slot);
        return it == hosts.end() ? nullptr : it->second.get();
    }
    void setLanguage(int slot, std::string_view language) override {
        if (auto* h = at(slot)) h->lang = language;
    }
};

class TestPlatform : public Platform {
public:
    struct Box {
        std::string text, title;
    };
    std::vector<Box> boxes;
    std::vector<std::string> log;
    std::vector<std::string> statuses;
    std::vector<std::pair<int, std::string>> sent;
    std::string commandText;
    double clock = 1234.5;
    bool isMinimised = false;
    int yields = 0;
    int pauses = 0;
    bool ended = false;
    std::function<void()> onYield;
    std::function<void()> onFillResults;

    void yield() override {
        ++yields;
        if (onYield) onYield();
    }
    void fillResults() override {
        if (onFillResults) onFillResults();
    }
    void messageBox(const std::string& text, const std::string& title) override { boxes.push_back({text, title}); }
    void setStatus(const std::string& s) override { statuses.push_back(s); }
    bool minimised() const override { return isMinimised; }
    void pause() override { ++pauses; }
    void endProgram() override { ended = true; }
    void audienceSend(int slot, const std::string& text) override { sent.emplace_back(slot, text); }
    void setCommandText(const std::string& s) override { commandText = s; }
    double secondsSinceMidnight() override { return clock; }
    void logLine(const std::string& s) override { log.push_back(s); }
};

class RecordingSurface : public Surface {
public:
    std::vector<std::string> calls;
    int32_t pen = 0;
    void clear() override { calls.push_back("clear"); }
    void setPenColor(int32_t c) override { pen = c; }
    void setLineWidth(int px) override { calls.push_back("width " + std::to_string(px)); }
    void line(int x1, int y1, int x2, int y2) override {
        calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
                        std::to_string(y2) + " " + std::to_string(pen));
    }
    void arc(int cx, int cy, double r, double a, double b) override {
        calls.push_back("arc " + std::to_string(cx) + "," + std::to_string(cy) + " r" + fmt(r) + " " + fmt(a) +
                        ".." + fmt(b) + " " + std::to_string(pen));
    }
    void circle(int cx, int cy, double r, int32_t color, bool filled) override {
        calls.push_back(std::string(filled ? "disc " : "circle ") + std::to_string(cx) + "," + std::to_string(cy) +
                        " r" + fmt(r) + " " + std::to_string(color));
    }
    static std::string fmt(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
};

}  // namespace gorvik::test
