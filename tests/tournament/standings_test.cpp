// Ratings and standings worked out from match results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "support/temp_folder.h"
#include "tournament/league.h"

using namespace gorvik::tournament;

// The worked example of the Glicko-2 paper (Glickman, "Example of the
// Glicko-2 system"): a 1500 player, RD 200, volatility 0.06, tau 0.5, beats
// a 1400 (RD 30) and loses to a 1550 (RD 100) and a 1700 (RD 300).
TEST(Glicko2, ThePublishedExample) {
    // Each opponent is rating, deviation and this player's score against them (1 win, 0 loss), and
    // tau is the last argument.
    const Glicko after = glickoUpdate({1500, 200, 0.06}, {{1400, 30, 1}, {1550, 100, 0}, {1700, 300, 0}}, 0.5);
    EXPECT_NEAR(after.rating, 1464.06, 0.01);
    EXPECT_NEAR(after.rd, 151.52, 0.01);
    // The volatility must barely move from 0.06 in this example.
    EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
}

TEST(Glicko2, APeriodWithoutGamesOnlyWidensTheDeviation) {
    // No opponents and no tau argument, so tau takes its default.
    const Glicko after = glickoUpdate({1600, 100, 0.06}, {});
    EXPECT_EQ(after.rating, 1600);
    // Only the deviation grows, by sqrt(rd² + (σ·173.7178)²): 0.06 × 173.7178 ≈ 10.42, squared ≈
    // 108.6, so 100 becomes about 100.54.
    EXPECT_NEAR(after.rd, 100.0 * std::sqrt(1 + 0.06 * 0.06 * 173.7178 * 173.7178 / 10000), 0.001);
    // A deviation already at 350 stays at 350 and does not grow past it.
    EXPECT_EQ(glickoUpdate({1500, 350, 0.06}, {}).rd, 350);  // never beyond a newcomer's
}

namespace {

// Three robots, one entrant each.
Manifest league(int jobs, int games = 2) {
    // Each robot i is entrant i, named 'a' + i, with path "/r<i>" and hash "h"; the paths let the
    // JSON test check that none leak. The caller sets the job count and the games per match.
    Manifest m;
    m.name = "test";
    m.format = Format::roundRobin;
    m.games = games;
    m.jobs = jobs;
    for (int i = 0; i < 3; ++i) {
        m.entrants.push_back({std::string(1, static_cast<char>('a' + i)), {i}});
        m.robotEntrant.push_back(i);
        m.robotHashes.emplace_back("/r" + std::to_string(i), "h");
    }
    return m;
}

// The pairwise table's cells; a pairing that never met has none.
double points(const Standings& s, int a, int b) {
    const Standings::Pair* p = s.pair(a, b);
    // -1 marks a pairing with no cell, apart from a real 0.0 for a loss.
    return p ? p->points : -1;
}
int meetings(const Standings& s, int a, int b) {
    const Standings::Pair* p = s.pair(a, b);
    return p ? p->meetings : 0;
}

MatchResult match(int index, int round, std::vector<int> robots, std::vector<int64_t> scores) {
    // A finished match with the given robots and scores; reason, seed, recording and forfeit keep
    // their defaults.
    MatchResult r;
    r.index = index;
    r.round = round;
    r.done = true;
    r.robots = std::move(robots);
    r.scores = std::move(scores);
    return r;
}

}  // namespace

TEST(Standings, TotalsWinsAndThePairwiseTable) {
    std::vector<std::optional<MatchResult>> results = {
        match(0, 0, {0, 1}, {10, 4}),  // a beats b
        match(1, 0, {0, 2}, {3, 3}),   // a and c even
        match(2, 0, {1, 2}, {0, 7}),   // c beats b
        match(3, 1, {1, 0}, {9, 2}),   // b beats a
        std::nullopt,                  // not played yet
    };
    MatchResult failed;
    // A result that is not done but has a reason counts as failed, and it is charged to both of
    // its robots.
    failed.index = 5, failed.round = 1, failed.robots = {1, 2}, failed.reason = "took too long";
    results.push_back(failed);
    // Six jobs against six result slots: four done, one unplayed (nullopt, neither done nor
    // failed), one failed.
    const Standings s = computeStandings(league(6), results);
    EXPECT_EQ(s.done, 4);
    EXPECT_EQ(s.failed, 1);
    ASSERT_EQ(s.table.size(), 3u);
    // The table is sorted by rank, so rows are looked up by entrant.
    auto row = [&](int e) { return *std::find_if(s.table.begin(), s.table.end(), [&](const Standing& r) { return r.entrant == e; }); };
    EXPECT_EQ(row(0).matches, 3);
    // Three matches at two games each (league's default) make 6 games; the score sums 10 + 3 + 2 =
    // 15.
    EXPECT_EQ(row(0).games, 6);
    EXPECT_EQ(row(0).wins, 1);   // the draw is no win
    EXPECT_EQ(row(0).score, 15);
    EXPECT_EQ(row(1).failed, 1);
    EXPECT_EQ(row(2).failed, 1);
    // A pairwise cell adds up points rather than averaging them: a win (1) and a loss (0) over two
    // meetings give 1.0, and a draw gives 0.5 to each side.
    EXPECT_DOUBLE_EQ(points(s, 0, 1), 1.0);  // one win, one loss against b
    EXPECT_EQ(meetings(s, 0, 1), 2);
    EXPECT_DOUBLE_EQ(points(s, 0, 2), 0.5);
    EXPECT_DOUBLE_EQ(points(s, 2, 0), 0.5);
    EXPECT_DOUBLE_EQ(points(s, 2, 1), 1.0);
    // c: a draw and a win, never beaten, ranks first.
    EXPECT_EQ(s.table.front().entrant, 2);
    // Every entrant that played has a deviation below the newcomer's 350.
    for (const Standing& r : s.table) EXPECT_LT(r.rating.rd, 350);
}

TEST(Standings, MeleePlacementsBecomePairwiseResults) {
    Manifest m = league(1, 1);
    m.format = Format::melee;
    // Scores a = 5, b = 20, c = 12 are turned into one pairwise result for each pair.
    const Standings s = computeStandings(m, {match(0, 0, {0, 1, 2}, {5, 20, 12})});
    // b beat both, c beat a.
    EXPECT_DOUBLE_EQ(points(s, 1, 0), 1.0);
    EXPECT_DOUBLE_EQ(points(s, 1, 2), 1.0);
    EXPECT_DOUBLE_EQ(points(s, 2, 0), 1.0);
    EXPECT_DOUBLE_EQ(points(s, 0, 2), 0.0);
    std::vector<int> order;
    for (const Standing& r : s.table) order.push_back(r.entrant);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    // Only the top scorer of a melee counts a win, so c, second, has none.
    EXPECT_EQ(s.table[0].wins, 1);
    EXPECT_EQ(s.table[1].wins, 0);
}

TEST(Standings, TeamsScoreTogether) {
    Manifest m;
    m.format = Format::teams;
    m.jobs = 1;
    m.entrants = {{"team 1", {0, 1}}, {"team 2", {2}}};
    m.robotEntrant = {0, 0, 1};
    // 4 + 4 against 7: the team of two wins.
    const Standings s = computeStandings(m, {match(0, 0, {0, 1, 2}, {4, 4, 7})});
    EXPECT_EQ(s.table[0].entrant, 0);
    EXPECT_EQ(s.table[0].score, 8);
    EXPECT_EQ(s.table[0].matches, 1);
    EXPECT_DOUBLE_EQ(points(s, 0, 1), 1.0);
}

TEST(Standings, JsonHoldsOnlyWhatFollowsFromTheResults) {
    const std::vector<std::optional<MatchResult>> results = {match(0, 0, {0, 1}, {1, 0}), match(1, 0, {0, 2}, {0, 1})};
    Manifest m = league(3);
    // The same results must give the same JSON on every run.
    const std::string json = standingsJson(computeStandings(m, results));
    EXPECT_EQ(json, standingsJson(computeStandings(m, results)));
    EXPECT_EQ(json.find("/r0"), std::string::npos);  // no paths
    // League(3) plans three jobs and two results are given, so one is missing.
    EXPECT_NE(json.find("\"missing\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"share\""), std::string::npos);
    // Read back through the result files' own format, the same standings.
    std::vector<std::optional<MatchResult>> reread;
    for (const auto& r : results) {
        MatchResult back;
        ASSERT_TRUE(parseResult(resultJson(*r), back));
        reread.push_back(back);
    }
    // Results written by resultJson and read back by parseResult must give identical standings
    // JSON.
    EXPECT_EQ(standingsJson(computeStandings(m, reread)), json);
}

TEST(Standings, HtmlIsOneFileWithTableChartHeatMapAndRecordingLinks) {
    MatchResult r = match(0, 0, {0, 1}, {3, 1});
    r.recording = "recordings/000000.rec";
    Manifest m = league(1);
    m.entrants[0].name = "<b>bold</b>";
    // The second argument prefixes recording links, so "recordings/000000.rec" becomes
    // "league/recordings/000000.rec".
    const std::string page = standingsHtml(computeStandings(m, {r}), "league/");
    EXPECT_NE(page.find("<table"), std::string::npos);
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("class=\"heat\""), std::string::npos);
    EXPECT_NE(page.find("href=\"league/recordings/000000.rec\""), std::string::npos);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);  // names are escaped
    EXPECT_NE(page.find("&lt;b&gt;bold"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The first "http" on the page must be the SVG namespace.
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg"));  // nothing fetched
}

TEST(LeagueFolder, ResultFilesAreReadByIndexAndBadOnesAreMissing) {
    gorvik::test::TempFolder dir;
    std::filesystem::create_directories(dir.path / "results");
    // File 1 holds a good result, file 2 truncated JSON, file 3 a result claiming index 4, and
    // file 9 lies past the five planned jobs.
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 1), resultJson(match(1, 0, {0, 1}, {2, 5}))));
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 2), "{ half a fi"));
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 3), resultJson(match(4, 0, {0, 1}, {2, 5}))));  // wrong index
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 9), resultJson(match(9, 0, {0, 1}, {2, 5}))));  // beyond the plan
    // One slot per planned job, filled by index; slots 0 and 4 have no file and stay empty, and
    // file 9 is never read into the five slots.
    const auto results = readResults(dir.str(), 5);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_FALSE(results[0]);
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->scores, (std::vector<int64_t>{2, 5}));
    EXPECT_FALSE(results[2]);
    EXPECT_FALSE(results[3]);
    // No temporary file is left beside a result.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path / "results")) files += e.is_regular_file();
    // Only the four written files may remain, so writing leaves no extra file behind.
    EXPECT_EQ(files, 4);
}

TEST(Standings, AForfeitIsALossToEveryOtherAndNoResultBetweenThem) {
    Manifest m = league(1, 1);
    m.format = Format::melee;
    // All scores are equal, so only the forfeit decides anything.
    MatchResult r = match(0, 0, {0, 1, 2}, {0, 0, 0});
    r.forfeit = 1;  // b sat in one call
    const Standings s = computeStandings(m, {r});
    EXPECT_EQ(s.done, 1);
    // A forfeited match still counts as done, not failed.
    EXPECT_EQ(s.failed, 0);
    EXPECT_DOUBLE_EQ(points(s, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(points(s, 2, 1), 1.0);
    EXPECT_DOUBLE_EQ(points(s, 1, 0), 0.0);
    // The others get no cell between themselves, so their results come only from beating the robot
    // that forfeited.
    EXPECT_EQ(s.pair(0, 2), nullptr);  // a and c did not finish against each other
    std::map<int, int> wins;
    for (const Standing& row : s.table) wins[row.entrant] = row.wins;
    EXPECT_EQ(wins, (std::map<int, int>{{0, 1}, {1, 0}, {2, 1}}));
    EXPECT_EQ(s.table.back().entrant, 1);
    // The result file keeps it; one naming a slot the match has not is none.
    MatchResult back;
    ASSERT_TRUE(parseResult(resultJson(r), back));
    EXPECT_EQ(back.forfeit, 1);
    r.forfeit = 3;
    // The match has slots 0 to 2, so a forfeit naming slot 3 makes the whole result unreadable.
    EXPECT_FALSE(parseResult(resultJson(r), back));
}

TEST(Standings, OnlyPairingsThatMetHoldCells) {
    // A hundred entrants, the most a league holds, and one match played.
    Manifest m;
    m.format = Format::roundRobin;
    // 100 entrants make 100 × 99 / 2 = 4950 round-robin pairings.
    m.jobs = 4950;
    for (int i = 0; i < 100; ++i) {
        m.entrants.push_back({"e" + std::to_string(i), {i}});
        m.robotEntrant.push_back(i);
    }
    const Standings s = computeStandings(m, {match(0, 0, {3, 70}, {1, 2})});
    // One match makes exactly two cells, one in each direction, rather than a full 100 × 100
    // table.
    EXPECT_EQ(s.pairs.size(), 2u);
    EXPECT_DOUBLE_EQ(points(s, 70, 3), 1.0);
    const std::string json = standingsJson(s);
    EXPECT_NE(json.find("\"meetings\""), std::string::npos);
}

namespace {

// A manifest with `robots` robots, robot i in entrant i % entrants (0 when there are none). `more`
// goes before "robots" so a case can add jobs, seeds or group; (3, 1) puts all three robots in
// entrant 0, and (2, 3) leaves entrant 2 without a robot.
std::string manifestText(int robots, int entrants, const std::string& more = "") {
    std::string text = "{\"plan_sha256\": \"x\", \"name\": \"n\", \"format\": \"round-robin\", \"games\": 1, " + more +
                       "\"robots\": [";
    for (int i = 0; i < robots; ++i)
        text += (i ? ", " : "") + std::string("{\"file\": \"/r\", \"sha256\": \"h\", \"entrant\": ") +
                std::to_string(entrants ? i % entrants : 0) + "}";
    text += "], \"entrants\": [";
    for (int i = 0; i < entrants; ++i) text += (i ? ", " : "") + std::string("\"e\"");
    return text + "]}";
}

}  // namespace

TEST(LeagueFolder, ALeagueRecordBeyondWhatAPlanMakesIsRefused) {
    std::string manySeeds = "1";
    // A list of 10000 seeds: 1, 2, …, 10000.
    for (int i = 2; i <= 10000; ++i) manySeeds += ", " + std::to_string(i);
    struct Case {
        std::string text;
        bool taken;
    };
    // The job count must equal what the league would make: three entrants give three pairings per
    // seed, so two seeds need 6 and 5 is refused. 100 entrants × 4950 pairings × 10000 seeds is
    // the 49.5 M case, and more than 100 entrants is refused whatever the jobs.
    const Case cases[] = {
        {manifestText(3, 3, "\"jobs\": 3, "), true},
        {manifestText(3, 3, "\"jobs\": 6, \"seeds\": [1, 2], "), true},
        {manifestText(3, 3, "\"jobs\": 5, \"seeds\": [1, 2], "), false},   // seeds that make other matches
        {manifestText(20000, 20000, "\"jobs\": 1, "), false},               // the entrants of no plan
        {manifestText(101, 101, "\"jobs\": 1, "), false},
        {manifestText(100, 100, "\"jobs\": 49500000, \"seeds\": [" + manySeeds + "], "), false},  // 49.5 M matches
        {manifestText(3, 1, "\"jobs\": 1, "), false},                       // one entrant plays no one
        {manifestText(2, 3, "\"jobs\": 1, "), false},                       // an entrant without a robot
        {manifestText(3, 3, "\"jobs\": 1, \"group\": 0, "), false},
    };
    for (const Case& c : cases) {
        Manifest m;
        EXPECT_EQ(parseManifest(c.text, m), c.taken) << c.text.substr(0, 200);
    }
}

TEST(LeagueFolder, ResultsAreCheckedAgainstTheMatchTheyClaim) {
    Manifest m = league(6);
    m.seeds = {11, 12};
    // Jobs are rebuilt from the manifest alone; three pairings × two seeds give six.
    const std::vector<Job> planned = plannedJobs(m);
    ASSERT_EQ(planned.size(), 6u);
    // Builds a done result with one score per robot, so only the spoil under test can make it
    // fail.
    auto fits = [&](int index, std::vector<int> robots, int round, uint64_t seed) {
        MatchResult r = match(index, round, std::move(robots), {});
        r.scores.assign(r.robots.size(), 1);
        r.seed = seed;
        return r;
    };
    // A job of the second seed, so setting round to 0 below is a change.
    const Job& j = planned[4];
    MatchResult good = fits(4, j.robots, j.round, j.seed);
    EXPECT_TRUE(resultFits(good, m, planned));
    struct Case {
        const char* what;
        std::function<void(MatchResult&)> spoil;
    };
    // Robots must match the planned job in order and be distinct robots of the league. Round, seed
    // and index must match too, with one score per robot, and any recording must be the one named
    // after this match's index.
    const Case cases[] = {
        {"other robots", [](MatchResult& r) { std::swap(r.robots[0], r.robots[1]); }},
        {"a robot the league has not", [](MatchResult& r) { r.robots[1] = 7; }},
        {"a robot twice", [](MatchResult& r) { r.robots[1] = r.robots[0]; }},
        {"another round", [](MatchResult& r) { r.round = 0; }},
        {"another seed", [](MatchResult& r) { r.seed = 99; }},
        {"a score short", [](MatchResult& r) { r.scores.pop_back(); }},
        {"an index past the league", [](MatchResult& r) { r.index = 6; }},
        {"a recording outside", [](MatchResult& r) { r.recording = "../../etc/passwd"; }},
        {"another match's recording", [](MatchResult& r) { r.recording = "recordings/000001.rec"; }},
    };
    for (const Case& c : cases) {
        MatchResult r = good;
        c.spoil(r);
        EXPECT_FALSE(resultFits(r, m, planned)) << c.what;
    }
    // Index 4 padded to six digits is the only accepted recording name for this match.
    good.recording = "recordings/000004.rec";
    EXPECT_TRUE(resultFits(good, m, planned));
}

TEST(Standings, TextSaysWhatRanksAndShowsThePairwiseTable) {
    const Standings s = computeStandings(league(3), {match(0, 0, {0, 1}, {10, 4}), match(1, 0, {0, 2}, {3, 3})});
    const std::string text = standingsText(s);
    EXPECT_NE(text.find("Ranked by rating"), std::string::npos) << text;
    EXPECT_NE(text.find("not by score"), std::string::npos) << text;
    EXPECT_NE(text.find("Pairwise"), std::string::npos) << text;
    // a's row (ranked first): against b a win, against c a draw.
    std::istringstream in(text.substr(text.find("Pairwise")));
    std::string line;
    bool seen = false;
    while (std::getline(in, line))
        if (line.find("  a ") != std::string::npos) {
            seen = true;
            EXPECT_NE(line.find("1.00"), std::string::npos) << line;
            EXPECT_NE(line.find("0.50"), std::string::npos) << line;
        }
    EXPECT_TRUE(seen) << text;
}

TEST(Standings, TextFromTheFolderReachesNoTerminalOrTitleRaw) {
    struct Case {
        std::string in, out;
    };
    // Control bytes, DEL and bytes that are not well-formed UTF-8 each become \xNN, one escape per
    // byte; even well-formed two-byte text is escaped when it encodes a control, as the c1 case
    // shows. A backslash is doubled so escapes cannot be forged, and valid multibyte text passes
    // through unchanged.
    const Case cases[] = {
        {"plain", "plain"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {"one\nmatch 9 failed: forged", "one\\x0amatch 9 failed: forged"},
        {"bell\a\r", "bell\\x07\\x0d"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},        // a C1 CSI
        {"bad \xff\xfe", "bad \\xff\\xfe"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"high \xf8\x88\x80\x80\x80", "high \\xf8\\x88\\x80\\x80\\x80"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"Zoë ✓ 🤖", "Zoë ✓ 🤖"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminalSafe(c.in), c.out) << c.in;
    Manifest m = league(1);
    // The explicit length keeps the NUL and the text after it in the name.
    m.name = std::string("Spring\0<script>", 15);
    Standings s = computeStandings(m, {});
    // Assigned so the page's title carries the name with the NUL.
    s.name = m.name;
    const std::string page = standingsHtml(s, "");
    // Takes the page from "<title>" up to, not including, "</title>".
    const std::string title = page.substr(page.find("<title>"), page.find("</title>") - page.find("<title>"));
    EXPECT_EQ(title.find('\0'), std::string::npos);
    EXPECT_EQ(page.find('\0'), std::string::npos);
    // The part after the NUL must reach the title, escaped.
    EXPECT_NE(title.find("&lt;script&gt;"), std::string::npos) << title;
    EXPECT_EQ(standingsText(s).find('\0'), std::string::npos);
}
