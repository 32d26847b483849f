// Plans: every mistake named with its line; expansion into matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_folder.h"
#include "tournament/league.h"

using namespace gorvik::tournament;
namespace fs = std::filesystem;

namespace {

// Absolute robots folder under the source tree; `parse` resolves plan paths against the same root,
// so expected paths can be compared as whole strings.
const std::string robots = std::string(GORVIK_SOURCE_DIR) + "/robots";

// Every plan in these tests is named "league.toml", which is why each expected error starts with
// that name, and relative robot paths are resolved against the source tree rather than the working
// folder.
bool parse(const std::string& text, Plan& plan, std::string& error) {
    return parsePlan(text, "league.toml", GORVIK_SOURCE_DIR, plan, error);
}

// A failed parse is only a non-fatal expectation that prints the error; the plan is still
// returned, so each caller's own ASSERT on sizes is what stops a test that goes on with a partial
// plan.
Plan parsed(const std::string& text) {
    Plan plan;
    std::string error;
    EXPECT_TRUE(parse(text, plan, error)) << error;
    return plan;
}

const char* const three = "robots = [\"robots/gunner.jsr\", \"robots/tracker.jsr\", \"robots/turtle.vbr\"]\n";

}  // namespace

TEST(Plan, TheSmallestPlanNamesItsRobotsAndSettings) {
    // Only a few settings are given: a single arena number makes a square arena, a robot given as
    // a plain string has team -1, and entrant names are the robot files' stems.
    const Plan p = parsed(std::string(three) + "format = \"round-robin\"\ngames = 1\nseeds = 2\narena = 800\n");
    ASSERT_EQ(p.robots.size(), 3u);
    EXPECT_EQ(p.robots[0].path, robots + "/gunner.jsr");
    EXPECT_EQ(p.robots[2].team, -1);
    ASSERT_EQ(p.entrants.size(), 3u);
    EXPECT_EQ(p.entrants[1].name, "tracker");
    EXPECT_EQ(p.seeds.size(), 2u);
    // A count of seeds is drawn rather than listed, and the two drawn values must differ.
    EXPECT_NE(p.seeds[0], p.seeds[1]);
    EXPECT_EQ(p.arenaWidth, 800);
    EXPECT_EQ(p.arenaHeight, 800);
    // The same plan draws the same seeds; another base seed others.
    EXPECT_EQ(parsed(std::string(three) + "seeds = 2\n").seeds, p.seeds);
    // With no `seed` key, the seeds come out the same even though format, games and arena are left
    // out, so they depend on the count and the base seed only; setting `seed = 7` changes them.
    EXPECT_NE(parsed(std::string(three) + "seeds = 2\nseed = 7\n").seeds, p.seeds);
}

TEST(Plan, GlobsTeamsAndEverySetting) {
    // A glob and an inline table mix in one list, and every key the plan accepts is set to a value
    // other than its default.
    const Plan p = parsed(
        "name = \"Spring\"\n"
        "robots = [\"robots/*.vbr\", { file = \"robots/gunner.jsr\", team = 1 }]\n"
        "format = \"melee-groups\"\ngroup = 3\ngames = 4\nseeds = [5, 9]\narena = [600, 400]\n"
        "rules = [\"no-comm\", \"no-firing\"]\nscoring = \"kills\"\nscript-timeout = 500\n"
        "match-timeout = 20\nrecord = true\n");
    EXPECT_EQ(p.name, "Spring");
    ASSERT_EQ(p.robots.size(), 7u);  // six .vbr, sorted, then the gunner
    // The glob's matches are sorted by file name, so learner.vbr comes first among the six .vbr
    // files.
    EXPECT_EQ(fs::path(p.robots[0].path).filename(), "learner.vbr");
    // Entries keep their listed order after glob expansion, so the inline gunner entry is last, at
    // index 6, and keeps its team.
    EXPECT_EQ(p.robots[6].team, 1);
    EXPECT_EQ(p.format, Format::meleeGroups);
    EXPECT_EQ(p.group, 3);
    EXPECT_EQ(p.games, 4);
    // A list of seeds is taken as given, in order, and not drawn from a base seed.
    EXPECT_EQ(p.seeds, (std::vector<uint64_t>{5, 9}));
    EXPECT_EQ(p.arenaWidth, 600);
    EXPECT_EQ(p.arenaHeight, 400);
    EXPECT_EQ(p.rules, (std::vector<std::string>{"no-comm", "no-firing"}));
    // The name "kills" is stored as scoring number 2; a number may also be given, as in the
    // arguments test below.
    EXPECT_EQ(p.scoring, 2);
    EXPECT_EQ(p.scriptTimeoutMs, 500);
    // Script timeout is kept in milliseconds and match timeout in seconds, matching the units in
    // the error messages.
    EXPECT_EQ(p.matchTimeoutS, 20);
    EXPECT_TRUE(p.record);
}

TEST(Plan, EveryMistakeIsNamedWithItsLine) {
    struct Case {
        std::string text;
        std::string message;  // "league.toml:LINE: ..." starts with this
    };
    const std::string r = three;
    const Case cases[] = {
        {"robots = [\"robots/gunner.jsr\"]\ngames = = 2\n", "league.toml:2:"},  // TOML syntax
        {"format = \"melee\"\n", "league.toml:1: the plan names no robots"},
        {r + "colour = 3\n", "league.toml:2: unknown key 'colour'"},
        {r + "format = \"swiss\"\n", "league.toml:2: format must be"},
        {r + "\ngames = 0\n", "league.toml:3: games must be between 1 and 1000, not 0"},
        {r + "games = \"two\"\n", "league.toml:2: games must be a whole number"},
        {r + "seeds = 0\n", "league.toml:2: seeds must be between"},
        {r + "seeds = []\n", "league.toml:2: seeds must not be empty"},
        {r + "seeds = [1, 2, 1]\n", "league.toml:2: seed 1 given twice"},
        {r + "arena = 50\n", "league.toml:2: arena must be between 100 and 30000"},
        {r + "arena = \"big\"\n", "league.toml:2: arena must be a size"},
        {r + "rules = [\"no-gravity\"]\n", "league.toml:2: unknown rule 'no-gravity'"},
        {r + "scoring = \"style\"\n", "league.toml:2: scoring must be"},
        {r + "record = 1\n", "league.toml:2: record must be true or false"},
        {r + "jail = \"yes\"\n", "league.toml:2: jail must be true or false"},
        {r + "match-timeout = 0\n", "league.toml:2: match-timeout (s) must be between"},
        {"robots = [\"robots/nobody.vbr\", \"robots/gunner.jsr\"]\n", "league.toml:1: no such robot file: robots/nobody.vbr"},
        {"robots = [\"robots/*.cobol\"]\n", "league.toml:1: no robot file matches robots/*.cobol"},
        {"robots = [\"robots/gunner.jsr\", \"robots/gunner.jsr\"]\n", "league.toml:1: robot file listed twice"},
        {"robots = [\"robots/gunner.jsr\"]\n", "league.toml:1: a league needs at least two robots"},
        {"robots = \"robots/gunner.jsr\"\n", "league.toml:1: robots must be a list"},
        {"robots = [\n  { path = \"robots/gunner.jsr\" },\n]\n", "league.toml:2: unknown key 'path' in a robot entry"},
        {"robots = [\n  { file = \"robots/gunner.jsr\", team = 200 },\n]\n", "league.toml:2: team must be between -1 and 99"},
        {r + "format = \"teams\"\n", "league.toml:2: format teams needs a team for every robot"},
        {r + "format = \"melee-groups\"\ngroup = 4\n", "league.toml:3: group of 4 is larger than the league's 3 robots"},
    };
    for (const Case& c : cases) {
        Plan plan;
        std::string error;
        EXPECT_FALSE(parse(c.text, plan, error)) << c.text;
        // rfind(message, 0) only finds a match at position 0, so the expected text must begin the
        // error and not merely appear in it.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "plan:\n" << c.text << "error: " << error;
    }
}

TEST(Plan, RoundRobinPlaysEveryPairingOncePerSeedAndAlternatesTheSlots) {
    // Three robots make three pairings, and two listed seeds play each pairing once per seed: 3 ×
    // 2 = 6 jobs.
    const Plan p = parsed(std::string(three) + "seeds = [3, 4]\n");
    const auto jobs = expandPlan(p);
    ASSERT_EQ(jobs.size(), 6u);
    std::multiset<std::pair<int, int>> pairs;
    for (const Job& j : jobs) {
        // A job's index must equal its position in the returned vector.
        EXPECT_EQ(j.index, &j - jobs.data());
        ASSERT_EQ(j.robots.size(), 2u);
        // `round` counts seeds, so it indexes `p.seeds`.
        EXPECT_EQ(j.seed, p.seeds[static_cast<size_t>(j.round)]);
        // Each pair is stored smaller robot first, so the count ignores which slot each robot
        // took.
        pairs.insert({std::min(j.robots[0], j.robots[1]), std::max(j.robots[0], j.robots[1])});
    }
    for (const auto& pair : {std::pair{0, 1}, {0, 2}, {1, 2}}) EXPECT_EQ(pairs.count(pair), 2u);
    // jobs[3] must be the pairing of jobs[0] with its slots swapped, so a robot does not keep the
    // first slot in every seed.
    EXPECT_EQ(jobs[0].robots, (std::vector<int>{0, 1}));
    EXPECT_EQ(jobs[3].robots, (std::vector<int>{1, 0}));
}

TEST(Plan, MeleeGroupsCoverEveryRobotOncePerSeedAndDependOnlyOnThePlan) {
    // The .jsr glob must match four files to reach nine entrants together with the five listed
    // .vbr robots.
    const std::string text =
        "robots = [\"robots/*.jsr\", \"robots/learner.vbr\", \"robots/scout.vbr\", \"robots/sniper.vbr\",\n"
        "          \"robots/turtle.vbr\", \"robots/wallrunner.vbr\"]\nformat = \"melee-groups\"\ngroup = 4\nseeds = 3\n";
    const Plan p = parsed(text);
    const auto jobs = expandPlan(p);
    ASSERT_EQ(p.entrants.size(), 9u);
    // Nine robots in groups of four: 4, 5 (a robot left alone joins the group before).
    ASSERT_EQ(jobs.size(), 6u);
    // In every round (one per seed) the groups must cover all nine robots exactly once, with no
    // robot missing or repeated.
    for (int round = 0; round < 3; ++round) {
        std::vector<int> seen;
        for (const Job& j : jobs)
            if (j.round == round) {
                // No group may be smaller than four, so the ninth robot must have joined a group
                // rather than play alone.
                EXPECT_GE(j.robots.size(), 4u);
                seen.insert(seen.end(), j.robots.begin(), j.robots.end());
            }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // A second parse and expansion of the same text must give the same groups, so the drawing
    // depends only on the plan.
    const auto again = expandPlan(parsed(text));
    for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(again[i].robots, jobs[i].robots);
    // With two groups per seed, jobs[2] is the first group of the second seed, and it must differ
    // from the first seed's.
    EXPECT_NE(jobs[0].robots, jobs[2].robots);  // each seed draws its own groups
}

TEST(Plan, TeamEventsPutWholeTeamsAgainstEachOther) {
    const Plan p = parsed(
        "robots = [{ file = \"robots/gunner.jsr\", team = 1 }, { file = \"robots/rammer.jsr\", team = 1 },\n"
        "          { file = \"robots/turtle.vbr\", team = 2 }, { file = \"robots/scout.vbr\", team = 3 }]\n"
        "format = \"teams\"\n");
    // Four robots in three teams give three entrants, named "team N" after the team number.
    ASSERT_EQ(p.entrants.size(), 3u);
    EXPECT_EQ(p.entrants[0].name, "team 1");
    const auto jobs = expandPlan(p);
    // Three team entrants play three pairings, and a job's robots list robot indices rather than
    // entrant indices: team 1's robots 0 and 1 face team 2's robot 2.
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].robots, (std::vector<int>{0, 1, 2}));
    // An empty recording path is passed, so no recording is asked for.
    const auto args = headlessArgs(p, jobs[0], "/tmp/home", "/tmp/r.json", "");
    // The robots end the argument list, each team's files following a "--team N" pair, which is 2
    // + 2 + 2 + 1 = 7 arguments for this match.
    const std::vector<std::string> tail(args.end() - 7, args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--team", "1", p.robots[0].path, p.robots[1].path, "--team", "2",
                                              p.robots[2].path}));
    // The job's JSON gives one team per robot slot and the job index, and it must hold no newline,
    // so it stays a single line.
    const std::string line = jobJson(p, jobs[0]);
    EXPECT_NE(line.find("\"teams\": [1, 1, 2]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"index\": 0"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(Plan, HeadlessArgumentsCarryTheSettings) {
    const Plan p = parsed(std::string(three) +
                          "games = 3\nseeds = [42]\narena = [500, 300]\nrules = [\"no-comm\"]\nscoring = 1\n"
                          "script-timeout = 250\n");
    const auto args = headlessArgs(p, expandPlan(p)[0], "/f", "/j.json", "/r.rec");
    // Returns the argument right after the first occurrence of `option`, or "(none)" when the
    // option is missing or is the last argument, so a missing option fails the comparison instead
    // of reading past the end.
    auto after = [&](const std::string& option) {
        const auto it = std::find(args.begin(), args.end(), option);
        return it == args.end() || it + 1 == args.end() ? std::string("(none)") : *(it + 1);
    };
    EXPECT_EQ(args[0], "--headless");
    EXPECT_EQ(after("--seed"), "42");
    EXPECT_EQ(after("--games"), "3");
    // Width and height are joined as "WxH" into a single argument.
    EXPECT_EQ(after("--arena"), "500x300");
    EXPECT_EQ(after("--rule"), "no-comm");
    EXPECT_EQ(after("--scoring"), "1");
    EXPECT_EQ(after("--script-timeout"), "250");
    EXPECT_EQ(after("--folder"), "/f");
    EXPECT_EQ(after("--json"), "/j.json");
    EXPECT_EQ(after("--record"), "/r.rec");
    EXPECT_EQ(after("--port"), "0");
    // Every match is jailed unless the plan says otherwise.
    EXPECT_NE(std::find(args.begin(), args.end(), "--jail"), args.end());
    // `jail = false` is the only way to drop "--jail"; this plan also passes no recording path.
    const Plan open = parsed(std::string(three) + "jail = false\n");
    const auto unjailed = headlessArgs(open, expandPlan(open)[0], "/f", "/j.json", "");
    EXPECT_EQ(std::find(unjailed.begin(), unjailed.end(), "--jail"), unjailed.end());
}

TEST(Plan, ReadFromAFileRobotsAreRelativeToThePlan) {
    gorvik::test::TempFolder dir;
    fs::create_directory(dir.path / "bots");
    fs::copy_file(robots + "/spinner.jsr", dir.path / "bots" / "a.jsr");
    fs::copy_file(robots + "/turtle.vbr", dir.path / "bots" / "b.vbr");
    std::ofstream(dir.file("plan.toml")) << "robots = [\"bots/*\"]\nformat = \"melee\"\n";
    Plan p;
    std::string error;
    // readPlan resolves robot paths against the plan file's own folder, not the source tree.
    ASSERT_TRUE(readPlan(dir.file("plan.toml"), p, error)) << error;
    ASSERT_EQ(p.robots.size(), 2u);
    // Paths are compared in their weakly canonical form, which is how the plan stores them.
    EXPECT_EQ(p.robots[0].path, fs::weakly_canonical(dir.path / "bots" / "a.jsr").string());
    // A missing plan file fails with "cannot read the plan" in the error.
    EXPECT_FALSE(readPlan(dir.file("missing.toml"), p, error));
    EXPECT_NE(error.find("cannot read the plan"), std::string::npos);
}

namespace {

// Joins n copies of `part`, with `between` only between copies: ("a", 3, ".") gives "a.a.a", and n
// = 0 gives an empty string.
std::string repeated(const std::string& part, size_t n, const std::string& between = "") {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? between : "") + part;
    return out;
}

}  // namespace

// Plans from strangers: whatever the text, a message with its line, never a
// crash, and what is bounded is refused before the TOML reader sees it.
TEST(Plan, HostilePlansAreRefusedWithALine) {
    struct Case {
        std::string text;
        // Unlike the previous test, the expected text may appear anywhere in the error, since some
        // limits name no line.
        std::string message;  // empty: the plan is taken
    };
    // Two robots, enough for a valid league, so the cases that should be accepted are accepted and
    // the others fail only on the key under test.
    const std::string robots2 = "robots = [\"robots/turtle.vbr\", \"robots/gunner.jsr\"]\n";
    const Case cases[] = {
        // Keys and headers of thousands of parts ran the reader out of stack.
        {"name = \"x\"\n" + repeated("a", 150000, ".") + " = 1\n", "league.toml:2: a key of more than 8 parts"},
        {"[" + repeated("t", 100000, ".") + "]\n", "league.toml:1: a key of more than 8 parts"},
        {"[[" + repeated("\"q\"", 50000, " . ") + "]]\n", "a key of more than 8 parts"},
        {"x = {" + repeated("a", 20000, ".") + " = 1}\n", "a key of more than 8 parts"},
        {"x = [{y = 1}, {" + repeated("b", 9, ".") + " = 2}]\n", "a key of more than 8 parts"},
        {"robots = " + repeated("[", 100000) + repeated("]", 100000) + "\n", "league.toml:1: values nested more than 8 deep"},
        {"x = " + repeated("{a = ", 5000) + "1" + repeated("}", 5000) + "\n", "values nested more than 8 deep"},
        {"\n\nx = [\n[\n[[[[[[[[1]]]]]]]]]]\n", "league.toml:5: values nested more than 8 deep"},
        {"name = \"" + std::string(size_t(1) << 20, 'n') + "\"\n", "league.toml: the plan is larger than 1 MB"},
        // Dots and brackets inside strings and comments are text.
        {robots2 + "name = \"" + repeated("a", 50, ".") + repeated("[", 50) + "\"\n", ""},
        {robots2 + "# " + repeated("a", 50, ".") + repeated("{", 50) + "\n", ""},
        {robots2 + "name = '''\n" + repeated("[", 40) + "\n" + repeated("x", 40, ".") + "'''\n",
         "name must be one line of printable text"},
        {robots2 + "name = \"\\\"" + repeated("[", 40) + "\"\n", ""},
        {robots2 + "\"a.b.c.d.e.f.g.h.i.j\" = 1\n", "league.toml:2: unknown key 'a.b.c.d.e.f.g.h.i.j'"},
        // A key of eight parts is read (and refused as unknown).
        {robots2 + repeated("k", 8, ".") + " = 1\n", "league.toml:2: unknown key 'k'"},
        // A name with controls would reach terminals and the page's title.
        {robots2 + "name = \"a\\u0000b\"\n", "league.toml:2: name must be one line of printable text"},
        {robots2 + "name = \"\\u001b[2J\"\n", "name must be one line of printable text"},
        {robots2 + "name = \"two\\nlines\"\n", "name must be one line of printable text"},
        {robots2 + "name = \"" + std::string(201, 'n') + "\"\n", "name must be at most 200 characters"},
        {robots2 + "arena = 800.5\n", "arena must be a size"},
        // Floats far past any whole number (the reader's conversion of them is undefined).
        {robots2 + "seeds = 1e72\n", "league.toml:2: seeds must be a whole number"},
        {robots2 + "games = -1e300\n", "games must be a whole number"},
        {robots2 + "seed = inf\n", "seed must be a whole number"},
        {robots2 + "group = nan\n", "group must be a whole number"},
        {robots2 + "arena = [1e30, 500]\n", "arena width must be a whole number"},
        {robots2 + "seeds = [1, 9.3e40]\n", "a seed must be a whole number"},
        {"robots = [{ file = \"robots/turtle.vbr\", team = 1e99 }, \"robots/gunner.jsr\"]\n", "team must be a whole number"},
        {"robots = \"unclosed\n", "league.toml:1:"},
        {std::string("robots = [\"robots/turtle.vbr\"\0, \"x\"]\n", 34), "league.toml:1:"},
    };
    // Texts reach a megabyte, so failure output shows only the first 120 characters of each.
    for (const Case& c : cases) {
        Plan plan;
        std::string error;
        const bool ok = parse(c.text, plan, error);
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << error << "\n" << c.text.substr(0, 120);
        } else {
            EXPECT_FALSE(ok) << c.text.substr(0, 120);
            EXPECT_NE(error.find(c.message), std::string::npos) << error << "\n" << c.text.substr(0, 120);
        }
    }
}

TEST(Plan, TheWordOfARobotThatDoesNotAnswer) {
    struct Case {
        std::string line;
        int slot;  // -1: not that word
        std::string name;
        int64_t ms;
    };
    // The line must match in full, with no leading or trailing space. The name runs from the first
    // quote to the last `" has been in one call for`, so quotes and even that phrase may appear
    // inside it. A slot of -1 or 99999, a missing or 20-digit time, or an unquoted or unclosed
    // name all yield nothing.
    const Case cases[] = {
        {"Not answering: robot 1 \"Turtle\" has been in one call for 1500 ms", 1, "Turtle", 1500},
        {"Not answering: robot 0 \"\" has been in one call for 0 ms", 0, "", 0},
        {"Not answering: robot 12 \"say \"hi\" has been in one call for 7 ms\" has been in one call for 900 ms", 12,
         "say \"hi\" has been in one call for 7 ms", 900},
        {"Not answering: robot 1 \"Turtle\" has been in one call for 1500 ms ", -1, "", 0},
        {" Not answering: robot 1 \"Turtle\" has been in one call for 1500 ms", -1, "", 0},
        {"Not answering: robot -1 \"T\" has been in one call for 15 ms", -1, "", 0},
        {"Not answering: robot 99999 \"T\" has been in one call for 15 ms", -1, "", 0},
        {"Not answering: robot 1 \"T\" has been in one call for ms", -1, "", 0},
        {"Not answering: robot 1 \"T\" has been in one call for 99999999999999999999 ms", -1, "", 0},
        {"Not answering: robot 1 T has been in one call for 15 ms", -1, "", 0},
        {"Not answering: robot 1 \"T has been in one call for 15 ms", -1, "", 0},
        {"Not answering: robot", -1, "", 0},
        {"", -1, "", 0},
    };
    for (const Case& c : cases) {
        const auto n = parseNotAnswering(c.line);
        // A slot of -1 marks a line that must not be taken.
        if (c.slot < 0) {
            EXPECT_FALSE(n) << c.line;
            continue;
        }
        // ASSERT so the fields below are never read from an empty result.
        ASSERT_TRUE(n) << c.line;
        EXPECT_EQ(n->slot, c.slot);
        EXPECT_EQ(n->name, c.name);
        EXPECT_EQ(n->ms, c.ms);
    }
}
