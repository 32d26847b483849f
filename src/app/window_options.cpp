/*
 * Builds one options spec that ties every option and operand to a field of a WindowOptions, then
 * uses it three ways: to render the help text, to parse and print any help, version or error with
 * an exit status, and to parse silently into flags and an error string. The spec's lambdas capture
 * the WindowOptions by reference, so a spec must not outlive the options it was built for.
 * animationDelay turns the animation words into the delay the settings slider would give.
 */
#include "app/window_options.h"

#include <cctype>

#include "engine/rule_table.h"
#include "options/options.h"

namespace gorvik {

namespace {

// The settings dialog's slider: the delay is 4000 - speed; 4000 itself would be
// no delay, fast animation, so slow stops one short of it.
constexpr int32_t slowestSpeed = 1, fastestSpeed = 3999, sliderEnd = 4000, defaultSlowSpeed = 2000;

options::Spec windowSpec(WindowOptions& o) {
    options::Spec spec;
    spec.program = "gorvik";
    spec.usage =
        "Usage: gorvik [options] [ROBOT-FILE...]\n"
        "       gorvik noreload\n"
        "       gorvik --headless [options] ROBOT-FILE...   (gorvik --headless --help)\n"
        "       gorvik tournament COMMAND ...               (gorvik tournament --help)\n"
        "\n"
        "Opens the arena window. Robot files given here are loaded into the roster\n"
        "(each for no team), ready to start. --games, --arena and --animation hold for\n"
        "this run only: gorvik.ini keeps its values unless they are changed in the\n"
        "settings dialog.\n";
    spec.options = {
        options::text("--folder", "DIR",
                      "the program's folder (settings, log, results, robot data);\n"
                      "default $GORVIK_HOME, else ~/.local/share/gorvik",
                      o.folder, "a folder name"),
        options::number("--port", "N",
                        "the audience's port (default " + std::to_string(defaultAudiencePort) + "; 0: no audience)",
                        o.port, 0, 65535, "a port 0..65535"),
        options::number("--games", "N", "games in the match", o.games, 0, INT32_MAX, "a number of 0 or more"),
        options::number("--arena", "N", "a square arena of N x N arena units, " + arenaSides(), o.arena,
                        minArenaSide, maxArenaSide, "a size " + arenaSides()),
        {"--animation", "MODE",
         "none, fast, slow or slow=SPEED (SPEED 1..3999 as the\n"
         "settings dialog's slider; slow alone: 2000)",
         [&o](const std::string& v) {
             // A bad word leaves animDelay empty, and the reply names the accepted forms.
             o.animDelay = animationDelay(v);
             return o.animDelay ? std::string() : options::wants("--animation", "none, fast, slow or slow=SPEED", v);
         }},
        options::flag("--start", "start the match at once", o.start),
    };
    web::addWebOptions(spec, o.web);
    spec.operand = [&o](const std::string& word) {
        // Only the noreload test ignores letter case; every other word, duplicates included, is
        // kept as given as a robot file.
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "noreload") o.noreload = true;
        else o.robots.push_back(word);
        return std::string();
    };
    spec.notes =
        "noreload (any letter case): end at once when another gorvik window is running.\n"
        "With \"Broadcast recording\" on in the settings the browser shows the arena, else\n"
        "only the log and the standings.\n";
    return spec;
}

}  // namespace

std::optional<int32_t> animationDelay(const std::string& text) {
    if (text == "none") return -1;
    if (text == "fast") return 0;
    // 4000 - 2000 gives a delay of 2000.
    if (text == "slow") return sliderEnd - defaultSlowSpeed;
    int32_t speed = 0;
    // For example, "slow=500" gives 3500; "slow=0" and "slow=4000" fall through to nullopt, so
    // slow never yields 0, which is fast's delay.
    if (text.starts_with("slow=") && options::wholeNumber(text.substr(5), speed) && speed >= slowestSpeed &&
        speed <= fastestSpeed)
        return sliderEnd - speed;
    return std::nullopt;
}

std::string windowUsage() {
    // The spec needs options to bind to, even when only its help text is wanted.
    WindowOptions o;
    return options::helpText(windowSpec(o));
}

int readWindowCommandLine(const std::vector<std::string>& args, WindowOptions& o, std::ostream& out,
                          std::ostream& err) {
    const options::Spec spec = windowSpec(o);
    return options::answer(spec, options::parse(spec, args), out, err);
}

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& o, std::string& error) {
    // Nothing is printed here: help and version become flags for the caller, and both count as
    // success.
    const options::Result r = options::parse(windowSpec(o), args);
    o.help = r.outcome == options::Outcome::help;
    o.version = r.outcome == options::Outcome::version;
    error = r.error;
    return r.outcome != options::Outcome::error;
}

}  // namespace gorvik
