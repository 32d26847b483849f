// libFuzzer target: arbitrary text as a robot program. It is compiled, its
// top level runs, then the routines the game calls. A small host object
// offers properties and methods, including re-entrant exec/eval.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scripting/vbscript/vbscript_host.h"

namespace {

using gorvik::MemberInfo;
using gorvik::Value;

class FuzzRobot : public gorvik::ScriptObject {
public:
    gorvik::ScriptHost* host = nullptr;
    int depth = 0;
    Value speed = Value::integer(0);
    std::string said;

    const std::vector<MemberInfo>& members() const override {
        static const std::vector<MemberInfo> list = {
            {"Energy", MemberInfo::Kind::Property, true, false, 0, 0},
            {"DesiredSpeed", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Name", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Fire", MemberInfo::Kind::Method, true, false, 1, 2},
            {"Exec", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Evaluate", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Say", MemberInfo::Kind::Method, true, false, 0, 3},
        };
        return list;
    }
    bool get(int m, Value& out) override {
        if (m == 0) out = Value::number(87.5);
        else if (m == 1) out = speed;
        else if (m == 2) out = Value::text(said);
        else return false;
        return true;
    }
    bool set(int m, const Value& v) override {
        if (m == 1) speed = v;
        else if (m == 2) said = v.toText().substr(0, 64);
        else return false;
        return true;
    }
    bool call(int m, std::span<const Value> args, Value& result) override {
        switch (m) {
        case 3: result = Value::integer(args.empty() ? 0 : args[0].toInt32()); return true;
        case 4: case 5: {
            // Re-entrant calls into the same host, with a bounded depth.
            if (depth > 3) { result = Value::empty(); return true; }
            ++depth;
            std::string text = args[0].toText();
            bool ok = m == 4 ? host->executeStatement(text) : host->eval(text, result);
            --depth;
            if (!ok) result = Value::empty();
            return true;
        }
        case 6: said.clear(); for (auto& a : args) said += a.toText().substr(0, 16); return true;
        default: return false;
        }
    }
};

// Many declarations at once, in a form chosen by the input: the resolver and
// parser once took the square of their number (200,000 Dims: 21 s). Every
// call must end within its time budget whatever it compiles, so a call that
// takes far longer than the budget is a finding.
void scaledDeclarations(const std::string& text) {
    std::string stem = "v";
    for (char c : text)
        if (stem.size() < 8 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) stem += c;
    const char* const forms[] = {"Dim %s%d\n", "Dim %s%d: ", "Const %s%d = 1\n", "%s%d = 1\n", "ReDim %s%d(1)\n"};
    const char* form = forms[text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 5];
    std::string program;
    char line[64];
    for (int k = 0; k < 100000; ++k) {
        std::snprintf(line, sizeof line, form, stem.c_str(), k);
        program += line;
    }
    gorvik::VBScriptHost host;
    host.setTimeout(40);
    const auto start = std::chrono::steady_clock::now();
    host.addCode(program);
    std::string inline_ = program.substr(0, 200000);
    for (char& c : inline_)
        if (c == '\n') c = ':';
    host.executeStatement("ExecuteGlobal \"" + inline_ + "\"");
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    FuzzRobot robot;
    gorvik::VBScriptHost host;
    robot.host = &host;
    host.setTimeout(40);
    gorvik::ScriptEnv env;
    env.now = [] { return 45000.25; };
    env.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    host.setEnv(env);
    int notified = 0;
    host.setErrorHandler([&] { ++notified; });
    host.addObject("rba", &robot, true);
    if (host.addCode(text)) {
        Value result;
        host.run("Init", {}, result);
        for (int turn = 0; turn < 3; ++turn) host.run("Core", {}, result);
        Value args[2] = {Value::integer(1), Value::text("hello")};
        host.run("HandleRequest", args, result);
        host.eval("x", result);
    }
    host.reset();
    host.addObject("rba", &robot, true);
    host.addCode("x = 1");
    if (size > 0 && data[0] == 'D') scaledDeclarations(text);
    return 0;
}
