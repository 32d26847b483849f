// Ratings and standings worked out from match results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/temp_folder.h"
#include "tournament/league.h"

using namespace gorvik::tournament;

// The worked example of the Glicko-2 paper (Glickman, "Example of the
// Glicko-2 system"): a 1500 player, RD 200, volatility 0.06, tau 0.5, beats
// a 1400 (RD 30) and loses to a 1550 (RD 100) and a 1700 (RD 300).
TEST(Glicko2, ThePublishedExample) {
    const Glicko after = glickoUpdate({1500, 200, 0.06}, {{1400, 30, 1}, {1550, 100, 0}, {1700, 300, 0}}, 0.5);
    EXPECT_NEAR(after.rating, 1464.06, 0.01);
    EXPECT_NEAR(after.rd, 151.52, 0.01);
    EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
}

TEST(Glicko2, APeriodWithoutGamesOnlyWidensTheDeviation) {
    const Glicko after = glickoUpdate({1600, 100, 0.06}, {});
    EXPECT_EQ(after.rating, 1600);
    EXPECT_NEAR(after.rd, 100.0 * std::sqrt(1 + 0.06 * 0.06 * 173.7178 * 173.7178 / 10000), 0.001);
    EXPECT_EQ(glickoUpdate({1500, 350, 0.06}, {}).rd, 350);  // never beyond a newcomer's
}

namespace {

// Three robots, one entrant each.
Manifest league(int jobs, int games = 2) {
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

MatchResult match(int index, int round, std::vector<int> robots, std::vector<int64_t> scores) {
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
    failed.index = 5, failed.round = 1, failed.robots = {1, 2}, failed.reason = "took too long";
    results.push_back(failed);
    const Standings s = computeStandings(league(6), results);
    EXPECT_EQ(s.done, 4);
    EXPECT_EQ(s.failed, 1);
    ASSERT_EQ(s.table.size(), 3u);
    auto row = [&](int e) { return *std::find_if(s.table.begin(), s.table.end(), [&](const Standing& r) { return r.entrant == e; }); };
    EXPECT_EQ(row(0).matches, 3);
    EXPECT_EQ(row(0).games, 6);
    EXPECT_EQ(row(0).wins, 1);   // the draw is no win
    EXPECT_EQ(row(0).score, 15);
    EXPECT_EQ(row(1).failed, 1);
    EXPECT_EQ(row(2).failed, 1);
    EXPECT_DOUBLE_EQ(s.points[0][1], 1.0);  // one win, one loss against b
    EXPECT_EQ(s.meetings[0][1], 2);
    EXPECT_DOUBLE_EQ(s.points[0][2], 0.5);
    EXPECT_DOUBLE_EQ(s.points[2][0], 0.5);
    EXPECT_DOUBLE_EQ(s.points[2][1], 1.0);
    // c: a draw and a win, never beaten, ranks first.
    EXPECT_EQ(s.table.front().entrant, 2);
    for (const Standing& r : s.table) EXPECT_LT(r.rating.rd, 350);
}

TEST(Standings, MeleePlacementsBecomePairwiseResults) {
    Manifest m = league(1, 1);
    m.format = Format::melee;
    const Standings s = computeStandings(m, {match(0, 0, {0, 1, 2}, {5, 20, 12})});
    // b beat both, c beat a.
    EXPECT_DOUBLE_EQ(s.points[1][0], 1.0);
    EXPECT_DOUBLE_EQ(s.points[1][2], 1.0);
    EXPECT_DOUBLE_EQ(s.points[2][0], 1.0);
    EXPECT_DOUBLE_EQ(s.points[0][2], 0.0);
    std::vector<int> order;
    for (const Standing& r : s.table) order.push_back(r.entrant);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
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
    EXPECT_DOUBLE_EQ(s.points[0][1], 1.0);
}

TEST(Standings, JsonHoldsOnlyWhatFollowsFromTheResults) {
    const std::vector<std::optional<MatchResult>> results = {match(0, 0, {0, 1}, {1, 0}), match(1, 0, {0, 2}, {0, 1})};
    Manifest m = league(3);
    const std::string json = standingsJson(computeStandings(m, results));
    EXPECT_EQ(json, standingsJson(computeStandings(m, results)));
    EXPECT_EQ(json.find("/r0"), std::string::npos);  // no paths
    EXPECT_NE(json.find("\"missing\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"share\""), std::string::npos);
    // Read back through the result files' own format, the same standings.
    std::vector<std::optional<MatchResult>> reread;
    for (const auto& r : results) {
        MatchResult back;
        ASSERT_TRUE(parseResult(resultJson(*r), back));
        reread.push_back(back);
    }
    EXPECT_EQ(standingsJson(computeStandings(m, reread)), json);
}

TEST(Standings, HtmlIsOneFileWithTableChartHeatMapAndRecordingLinks) {
    MatchResult r = match(0, 0, {0, 1}, {3, 1});
    r.recording = "recordings/000000.rec";
    Manifest m = league(1);
    m.entrants[0].name = "<b>bold</b>";
    const std::string page = standingsHtml(computeStandings(m, {r}), "league/");
    EXPECT_NE(page.find("<table"), std::string::npos);
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("class=\"heat\""), std::string::npos);
    EXPECT_NE(page.find("href=\"league/recordings/000000.rec\""), std::string::npos);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);  // names are escaped
    EXPECT_NE(page.find("&lt;b&gt;bold"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg"));  // nothing fetched
}

TEST(LeagueFolder, ResultFilesAreReadByIndexAndBadOnesAreMissing) {
    gorvik::test::TempFolder dir;
    std::filesystem::create_directories(dir.path / "results");
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 1), resultJson(match(1, 0, {0, 1}, {2, 5}))));
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 2), "{ half a fi"));
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 3), resultJson(match(4, 0, {0, 1}, {2, 5}))));  // wrong index
    ASSERT_TRUE(writeWhole(resultPath(dir.str(), 9), resultJson(match(9, 0, {0, 1}, {2, 5}))));  // beyond the plan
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
    EXPECT_EQ(files, 4);
}
