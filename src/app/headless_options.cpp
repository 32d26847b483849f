#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/headless.h"

namespace gorvik {

namespace {

template <typename T>
bool number(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && !s.empty();
}

const char* const ruleNames[] = {"force-lock-all", "no-recharge", "no-shields", "no-comm",
                                 "no-transfer",    "no-firing",   "front-armor", "file-restrict"};

bool arenaSize(const std::string& s, HeadlessOptions& o) {
    const size_t x = s.find_first_of("xX");
    int32_t wd = 0, ht = 0;
    if (x == std::string::npos) {
        if (!number(s, wd)) return false;
        ht = wd;
    } else if (!number(s.substr(0, x), wd) || !number(s.substr(x + 1), ht)) {
        return false;
    }
    if (wd < 100 || wd > 30000 || ht < 100 || ht > 30000) return false;
    o.arenaWidth = wd;
    o.arenaHeight = ht;
    return true;
}

// A value given to an output option that names a robot program (or another
// option) is almost always a forgotten value: the next argument was taken in
// its place, and writing there would overwrite an input.
bool looksLikeInput(const std::string& v) {
    if (v.size() > 1 && v[0] == '-') return true;
    const size_t dot = v.find_last_of('.');
    const size_t slash = v.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = v.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "vbs" || ext == "vbr" || ext == "js" || ext == "jsr" || ext == "rba" || ext == "txt";
}

}  // namespace

namespace {
const char* const usageTemplate =
           "Usage: gorvik --headless [options] [--] ROBOT...\n"
           "Plays one match of the robot program files, in order, without a window and as fast\n"
           "as the machine allows. Every log line is printed as it happens; the results follow.\n"
           "Settings come from gorvik.ini in the program's folder; options override them for\n"
           "this run only (gorvik.ini is never written).\n"
           "\n"
           "Options:\n"
           "  --folder DIR          the program's folder (gorvik.ini, gorvik.log, results.txt,\n"
           "                        robot files); default $GORVIK_HOME, else the user's data folder\n"
           "  --games N             games in the match\n"
           "  --arena N | WxH       arena size in arena units, 100..30000 each\n"
           "  --seed N              fixed seed: the same command prints the same output\n"
           "  --team T              team of the robot files that follow (default -1, no team)\n"
           "  --scoring 0|1|2       0 kills+survival, 1 survival only, 2 kills only\n"
           "  --rule NAME           switch a rule on (repeatable): force-lock-all, no-recharge,\n"
           "                        no-shields, no-comm, no-transfer, no-firing, front-armor,\n"
           "                        file-restrict\n"
           "  --record FILE         record the match into FILE (.rec)\n"
           "  --log                 write gorvik.log in the program's folder\n"
           "  --json FILE           also write the results as JSON\n"
           "  --listen              serve the audience during the match (TCP, all interfaces):\n"
           "                        clients get the log, chat, fetch files and may send the\n"
           "                        remote commands unless \"Block telnet cmds\" is on\n"
           "  --port N              the audience's port (default 12232; 0: no audience)\n"
           "%WEB%"
           "  --script-timeout MS   longest run of one robot routine call (default 10000)\n"
           "  --quiet               do not print log lines\n"
           "  --check               only compile the robot files and report their errors\n"
           "  --help                this text\n"
           "  --version             the program's version\n"
           "Options take their value as the next argument or after '=' (--games=3); after --\n"
           "every argument is a robot file, also one whose name starts with '-'.\n"
           "\n"
           "While the match runs, gorvik-link (same user) reaches its remote command channel.\n"
           "\n"
           "Exit status: 0 done, 1 --check found errors, 2 bad command line, robot file or output\n"
           "file, 3 the match could not be played (a robot did not fit into the arena, or a remote\n"
           "EXIT ended it), 4 the match was played but the recording, results.txt or the JSON file\n"
           "could not be written.\n";
}  // namespace

const char* headlessUsage() {
    static const std::string text = [] {
        std::string t = usageTemplate;
        t.replace(t.find("%WEB%"), 5, web::webUsage());
        return t;
    }();
    return text.c_str();
}

const char* gorvikVersion() { return "0.1.0"; }

bool parseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& o, std::string& error) {
    int32_t team = -1;
    bool filesOnly = false;  // after "--" every argument is a robot file
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // --name=value is the same as --name value.
        std::optional<std::string> given;
        if (!filesOnly && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (const size_t eq = a.find('='); eq != std::string::npos) {
                given = a.substr(eq + 1);
                a.resize(eq);
            }
        }
        auto value = [&](std::string& v) {
            if (given) {
                v = *given;
                given.reset();
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (filesOnly) {
            o.robots.push_back({a, team});
        } else if (a == "--") {
            filesOnly = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--check") {
            o.check = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--listen") {
            o.listen = true;
        } else if (a == "--port") {
            int32_t n = 0;
            if (!value(v)) return false;
            if (!number(v, n) || n < 0 || n > 65535) return error = "--port wants a port 0..65535, not '" + v + "'", false;
            o.port = n;
        } else if (web::isWebOption(a)) {
            if (!value(v)) return false;
            web::webOption(a, v, o.web, error);
            if (!error.empty()) return false;
        } else if (a == "--folder") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--folder wants a folder name, not an empty one", false;
            o.folder = v;
        } else if (a == "--games") {
            int32_t n = 0;
            if (!value(v)) return false;
            if (!number(v, n) || n < 0) return error = "--games wants a number of 0 or more, not '" + v + "'", false;
            o.games = n;
        } else if (a == "--arena") {
            if (!value(v)) return false;
            if (!arenaSize(v, o)) return error = "--arena wants N or WxH with sizes 100..30000, not '" + v + "'", false;
        } else if (a == "--seed") {
            uint64_t n = 0;
            if (!value(v)) return false;
            if (!number(v, n)) return error = "--seed wants a whole number of 0 or more, not '" + v + "'", false;
            o.seed = n;
        } else if (a == "--team") {
            if (!value(v)) return false;
            if (!number(v, team)) return error = "--team wants a whole number, not '" + v + "'", false;
        } else if (a == "--scoring") {
            int32_t n = 0;
            if (!value(v)) return false;
            if (!number(v, n) || n < 0 || n > 2) return error = "--scoring wants 0, 1 or 2, not '" + v + "'", false;
            o.scoring = n;
        } else if (a == "--rule") {
            if (!value(v)) return false;
            bool known = false;
            for (const char* r : ruleNames) known = known || v == r;
            if (!known) return error = "unknown rule '" + v + "'", false;
            o.rules.push_back(v);
        } else if (a == "--record") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--record wants a file name", false;
            if (looksLikeInput(v)) return error = "--record wants a file to write, not '" + v + "'", false;
            o.record = v;
        } else if (a == "--json") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--json wants a file name", false;
            if (looksLikeInput(v)) return error = "--json wants a file to write, not '" + v + "'", false;
            o.json = v;
        } else if (a == "--script-timeout") {
            int n = 0;
            if (!value(v)) return false;
            if (!number(v, n) || n <= 0) return error = "--script-timeout wants milliseconds above 0, not '" + v + "'", false;
            o.scriptTimeoutMs = n;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            o.robots.push_back({a, team});
        }
        if (given) return error = "option " + a + " takes no value", false;
    }
    if (!o.help && !o.version && o.robots.empty()) {
        error = "no robot files given";
        return false;
    }
    for (const auto& r : o.robots) {
        if ((o.json && *o.json == r.path) || (o.record && *o.record == r.path)) {
            error = "the robot file " + r.path + " is also given as an output file";
            return false;
        }
    }
    return true;
}

}  // namespace gorvik
