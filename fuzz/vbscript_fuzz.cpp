// libFuzzer target, two ways at once:
// - the input as the text of a robot program: it is compiled, its top level
//   runs, then the routines the game calls. A small host object offers
//   properties and methods, including re-entrant exec/eval;
// - the input as choices: a program generated from it hands values of every
//   kind (arrays without dimensions or elements, nested and big arrays,
//   objects, Null, text, dates) to members of every kind of a host object and
//   to a second program through requests, gets them back, and mixes them in
//   comparisons and logical operators.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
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


// Members of every kind: read-only, read-write and write-only properties,
// methods of fixed and of open arity, methods that hand back what they got
// or values made here, that call back into the program or into another
// one, and one that always refuses.
class KindsObject : public gorvik::ScriptObject {
public:
    enum { Energy, Speed, Colour, List, Ping, Fire, Say, Echo, Grab, Exec, Evaluate, Request, Refuse };
    gorvik::ScriptHost* host = nullptr;
    gorvik::ScriptHost* peer = nullptr;
    int depth = 0;
    Value stored;
    size_t heard = 0;

    const std::vector<MemberInfo>& members() const override {
        static const std::vector<MemberInfo> list = {
            {"Energy", MemberInfo::Kind::Property, true, false, 0, 0},
            {"Speed", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Colour", MemberInfo::Kind::Property, false, true, 0, 0},
            {"List", MemberInfo::Kind::Property, true, false, 0, 0},
            {"Ping", MemberInfo::Kind::Method, true, false, 0, 0},
            {"Fire", MemberInfo::Kind::Method, true, false, 2, 2},
            {"Say", MemberInfo::Kind::Method, true, false, 0, 8},
            {"Echo", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Grab", MemberInfo::Kind::Method, true, false, 0, 1},
            {"Exec", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Evaluate", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Request", MemberInfo::Kind::Method, true, false, 2, 2},
            {"Refuse", MemberInfo::Kind::Method, true, false, 0, 3},
        };
        return list;
    }
    static Value made(int32_t which) {
        switch (((which % 8) + 8) % 8) {
        case 0: return Value::array({});
        case 1: return Value::array({Value::array({}), Value::null(), Value::array({Value::text("x"), Value::object()})});
        case 2: return Value::null();
        case 3: return Value::object();
        case 4: {
            Value v = Value::integer(1);
            for (int k = 0; k < 70; ++k) v = Value::array({v});  // deeper than a crossing allows
            return v;
        }
        case 5: {
            // More elements in all than a crossing allows, from few shared parts.
            const Value row = Value::array(std::vector<Value>(300, Value::integer(2)));
            return Value::array(std::vector<Value>(300, row));
        }
        case 6: return Value::number(-1e308);
        default: return Value::text("#FALSE#");
        }
    }
    bool get(int m, Value& out) override {
        switch (m) {
        case Energy: out = Value::number(87.5); return true;
        case Speed: out = stored; return true;
        case List: out = made(1); return true;
        default: return false;
        }
    }
    bool set(int m, const Value& v) override {
        if (m != Speed && m != Colour) return false;
        (void)v.toText();
        (void)v.toInt32();
        if (m == Speed) stored = v;
        return true;
    }
    bool call(int m, std::span<const Value> args, Value& result) override {
        switch (m) {
        case Ping: result = Value::empty(); return true;
        case Fire:  // wraps, as a 32-bit register would (the sum itself is not under test)
            result = Value::integer(static_cast<int32_t>(static_cast<uint32_t>(args[0].toInt32()) + static_cast<uint32_t>(args[1].toInt32())));
            return true;
        case Say:
            for (const Value& a : args) heard += a.hasText() ? a.toText().size() : 1;
            result = Value::integer(int32_t(heard & 0xFFFF));
            return true;
        case Echo: result = args[0]; return true;
        case Grab: result = made(args.empty() ? 0 : args[0].toInt32()); return true;
        case Exec: case Evaluate: case Request: {
            if (depth > 3) { result = Value::empty(); return true; }
            ++depth;
            bool ok;
            if (m == Exec) ok = host->executeStatement(args[0].hasText() ? args[0].toText() : "x = 1");
            else if (m == Evaluate) ok = host->eval(args[0].hasText() ? args[0].toText() : "Empty", result);
            else {
                Value pass[2] = {args[0], args[1]};
                ok = peer->run("HandleRequest", pass, result);
            }
            --depth;
            if (!ok) result = Value::text("failed");
            return true;
        }
        default: return false;
        }
    }
};

// Reads choices from the input, a byte at a time; zeros once it runs out.
struct Choices {
    const uint8_t* at;
    const uint8_t* end;
    int pick(int n) { return at < end ? *at++ % n : 0; }
    bool more() const { return at < end; }
};

// The values a generated program works with, as expressions over the
// variables declared by kPrelude.
const char* const kValues[] = {
    "Empty", "Null", "Nothing", "rba", "True", "False", "-1", "0", "5", "-5", "32767", "-32768", "2147483647",
    "1.5E+308", "-1E-300", "\"\"", "\"abc\"", "\"5\"", "\"-5\"", "\"#FALSE#\"", "\"True\"", "String(300, \"x\")",
    "CDate(\"1/2/2003\")", "CCur(1.5)", "CByte(7)", "Array()", "Array(1, Array(2, Null), \"x\")", "never", "minus",
    "erased", "flat", "empties", "grid", "fixedErased", "obj", "ref", "re", "Err", "deep", "big", "List", "Energy",
    "Grab(0)", "Grab(1)", "Grab(4)", "Grab(5)", "Echo(never)", "Speed", "kept", "grid(1, 0)", "empties(1)",
    "Evaluate(\"never\")", "Request(1, never)", "Request(2, Array(never, minus))",
};
const char* const kOps[] = {"=", "<>", "<", ">=", "And", "Or", "Xor", "Imp", "&", "+", "Is"};

const char* const kPrelude =
    "Dim never(), minus, erased, flat, empties, grid, fixedErased(2), obj, ref, re, deep, big, row, kept, x\n"
    "ReDim minus(-1)\n"
    "ReDim erased(3)\nErase erased\n"
    "ReDim flat(2, -1)\n"
    "empties = Array(never, minus, erased, Array())\n"
    "ReDim grid(2, 1)\ngrid(1, 0) = never\n"
    "Erase fixedErased\n"
    "Class K\n Public v\n Public Default Function Value()\n  Value = never\n End Function\nEnd Class\n"
    "Set obj = New K\n"
    "Function Helper(a)\n Helper = a\nEnd Function\n"
    "Set ref = GetRef(\"Helper\")\n"
    "Set re = New RegExp\n"
    "deep = 1\nFor x = 1 To 70\n deep = Array(deep)\nNext\n"
    "ReDim big(299)\nReDim row(299)\nFor x = 0 To 299\n big(x) = row\nNext\n";

std::string value(Choices& c) { return kValues[c.pick(int(std::size(kValues)))]; }

std::string arguments(Choices& c, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += (k ? ", " : "") + value(c);
    return out;
}

// One statement that moves a value across the seam or through an operator.
std::string statement(Choices& c) {
    static const char* const methods[] = {"Ping", "Fire", "Say", "Echo", "Grab", "Exec", "Evaluate", "Request", "Refuse"};
    static const char* const properties[] = {"Energy", "Speed", "Colour", "List"};
    const std::string prefix = c.pick(3) == 0 ? "rba." : "";
    switch (c.pick(12)) {
    case 0: return prefix + properties[c.pick(4)] + " = " + value(c);
    case 1: return "Set " + prefix + properties[c.pick(4)] + " = " + value(c);
    case 2: return "kept = " + prefix + properties[c.pick(4)] + (c.pick(2) ? "(" + value(c) + ")" : "");
    case 3: return prefix + methods[c.pick(9)] + " " + arguments(c, c.pick(5));
    case 4: return "kept = " + prefix + methods[c.pick(9)] + "(" + arguments(c, c.pick(5)) + ")";
    case 5: return "Call " + prefix + methods[c.pick(9)] + "(" + arguments(c, c.pick(4)) + ")";
    case 6: return "kept = Evaluate(\"" + std::string(methods[c.pick(9)]) + "(never)\")";
    case 7: return "kept = (" + value(c) + " " + kOps[c.pick(int(std::size(kOps)))] + " " + value(c) + ")";
    case 8: return "kept = Not " + value(c);
    case 9: return "If " + value(c) + " Then kept = 1 Else kept = 2";
    case 10: return "MsgBox " + value(c);
    default: return "Set kept = Nothing : kept = " + value(c);
    }
}

void hostCalls(const uint8_t* data, size_t size) {
    Choices c{data, data + size};
    std::string core = "Sub Core\n On Error Resume Next\n";
    for (int k = 0; k < 40 && c.more(); ++k) core += " " + statement(c) + "\n";
    core += "End Sub\n";
    const std::string handler = "Function HandleRequest(slot, p)\n On Error Resume Next\n " + statement(c) +
                                "\n If slot = 1 Then HandleRequest = p Else HandleRequest = " + value(c) + "\nEnd Function\n";
    const std::string program = std::string(kPrelude) + core + handler;

    KindsObject self, other;
    gorvik::VBScriptHost host, peer;
    gorvik::ScriptEnv env;
    env.now = [] { return 45000.25; };
    env.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    for (auto [h, o] : {std::pair{&host, &self}, std::pair{&peer, &other}}) {
        h->setTimeout(1000);
        h->setEnv(env);
        h->addObject("rba", o, true);
    }
    self.host = &host;
    self.peer = &peer;
    other.host = &peer;
    other.peer = &host;
    for (gorvik::VBScriptHost* h : {&host, &peer})
        if (!h->addCode(program)) {
            // A generated program always compiles; on a busy machine its top
            // level may run out of time, which is no finding.
            if (h->error().source.find("compilation") != std::string::npos) std::abort();
            return;
        }
    Value result;
    host.run("Core", {}, result);
    Value args[2] = {Value::integer(2), KindsObject::made(c.pick(8))};
    host.run("HandleRequest", args, result);
    for (const char* name : {"kept", "never", "empties", "grid", "fixedErased", "Speed", "obj", "Array(never, kept)"})
        host.eval(name, result);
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
    hostCalls(data, size);
    return 0;
}
