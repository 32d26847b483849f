// "Match Results": the lines and their order.
#include <gtest/gtest.h>

#include <QListWidget>

#include "ui/results_window.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Each test gets the form's results window through results; the world w and the helpers add and
// robot come from WindowTest.
struct ResultsTest : WindowTest {
    ResultsWindow& results = *form->results();
    // Resets the count to zero before adding, so each call replaces the roster. Robots are added
    // in list order, and the expected lines show each name followed by its position in that list,
    // as in "C.2" for the third.
    void roster(std::vector<std::pair<std::string, int32_t>> robots) {
        w.robotCount = 0;
        for (auto& [name, score] : robots) robot(add(name)).score = score;
    }
    // Calls fillList first so every read reflects the roster as it stands, then returns the item
    // texts from top to bottom.
    std::vector<std::string> shown() {
        results.fillList();
        std::vector<std::string> out;
        for (int i = 0; i < results.ranking()->count(); ++i)
            out.push_back(results.ranking()->item(i)->text().toStdString());
        return out;
    }
};

}  // namespace

// The score fills six columns, right-aligned, so 12 gives four blanks and then "12". A seventh
// digit is dropped from the front, so 1234567 gives "234567", while a 40-character name is kept
// whole.
TEST(ResultsLine, ScoreRightAlignedInSixThenTwoBlanksThenTheName) {
    EXPECT_EQ(ResultsWindow::rankingLine(12, "Spinner"), "    12  Spinner");
    EXPECT_EQ(ResultsWindow::rankingLine(-5, "X"), "    -5  X");
    EXPECT_EQ(ResultsWindow::rankingLine(123456, "Y"), "123456  Y");
    EXPECT_EQ(ResultsWindow::rankingLine(1234567, "Z"), "234567  Z");  // only the last six
    EXPECT_EQ(ResultsWindow::rankingLine(0, std::string(40, 'n')), "     0  " + std::string(40, 'n'));
}

TEST_F(ResultsTest, BestFirst) {
    EXPECT_EQ(results.windowTitle(), "Match Results");
    roster({{"A", 12}, {"B", 3}, {"C", 40}});
    EXPECT_EQ(shown(), (std::vector<std::string>{"    40  C.2", "    12  A.0", "     3  B.1"}));
    roster({{"A", 3}, {"B", -5}, {"C", 12}});
    EXPECT_EQ(shown(), (std::vector<std::string>{"    12  C.2", "     3  A.0", "    -5  B.1"}));
}

// Ties sort by name, descending and without regard to case. Folded, "beta" > "alpha2" > "alpha",
// which gives Beta, ALPHA2, alpha.
TEST_F(ResultsTest, EqualScoresInDescendingNameOrderIgnoringCase) {
    roster({{"alpha", 5}, {"Beta", 5}, {"ALPHA2", 5}});
    EXPECT_EQ(shown(), (std::vector<std::string>{"     5  Beta.1", "     5  ALPHA2.2", "     5  alpha.0"}));
}

// Lowering robotCount to 1 after three lines must leave one line, so fillList empties the list
// before refilling it.
TEST_F(ResultsTest, EmptyRosterAndASmallerRosterLeaveNoLines) {
    EXPECT_TRUE(shown().empty());
    roster({{"A", 1}, {"B", 2}, {"C", 3}});
    EXPECT_EQ(shown().size(), 3u);
    w.robotCount = 1;
    EXPECT_EQ(shown(), (std::vector<std::string>{"     1  A.0"}));
}

// After showing the window and processing events, the list's geometry equals the window's whole
// rect of 300 by 200.
TEST_F(ResultsTest, TheListFillsTheWindow) {
    results.resize(300, 200);
    results.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(results.ranking()->geometry(), results.rect());
    results.hide();
}
