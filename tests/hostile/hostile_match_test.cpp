// Hostile robots end to end: each plays a match against a plain robot with
// a short time-out, and the match must end by itself with results, without
// flooding the output or leaving big files behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/headless.h"
#include "support/temp_folder.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

const std::string robots = std::string(GORVIK_SOURCE_DIR) + "/tests/hostile/robots/";

class HostileMatch : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileMatch, EndsByItselfWithResults) {
    gorvik::test::TempFolder folder;
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(parseHeadlessOptions({"--folder", folder.str(), "--games", "2", "--seed", "5", "--script-timeout", "150",
                                      "--arena", "400", "--log", robots + GetParam(), robots + "plain.vbr"},
                                     o, error))
        << error;
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = runHeadless(o, out, err, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << err.str().substr(0, 2000);
    const std::string text = out.str();
    EXPECT_NE(text.find("That's all. Nothing left to see here."), std::string::npos);
    EXPECT_NE(text.find("Plain.1 -> "), std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    // Nothing the robot said forged a line of its own or reached the terminal raw.
    EXPECT_EQ(text.find("\x1b"), std::string::npos);
    EXPECT_EQ(err.str().find("\x1b"), std::string::npos);
    for (const char* forged : {"\nRobot.7 won this game."})
        EXPECT_EQ(text.find(forged), std::string::npos) << forged;
    EXPECT_LT(text.size() + err.str().size(), size_t(1) << 20);
    for (const auto& e : fs::directory_iterator(folder.path))
        EXPECT_LE(fs::file_size(e.path()), size_t(4) << 20) << e.path();
    RecordProperty("seconds", std::to_string(seconds));
}

INSTANTIATE_TEST_SUITE_P(Robots, HostileMatch,
                         ::testing::Values("js-return-tostring.jsr", "js-throw-tostring.jsr", "js-request-tostring.jsr",
                                           "js-catch-recursion.jsr", "js-nested-arrays.jsr", "js-proxy-chain.jsr",
                                           "js-hoard.jsr", "js-big-eval.jsr", "js-flood.jsr", "js-files.jsr",
                                           "vb-instr.vbr", "vb-dims.vbr", "vb-nodes.vbr", "vb-hoard.vbr", "vb-loop.vbr",
                                           "vb-flood.vbr", "vb-empty-arrays.vbr"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
