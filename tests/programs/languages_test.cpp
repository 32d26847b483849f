// The language table: each row's factory, check and time-out number belong
// to its own engine, and file names find their row.
#include <gtest/gtest.h>

#include "scripting/languages.h"
#include "scripting/programs/program_check.h"

using namespace gorvik;

namespace {

struct Programs {
    const char* language;
    const char* good;     // compiles
    const char* broken;   // a syntax error on line 2
    const char* looping;  // Core never returns
};

const Programs programs[] = {
    {"VBScript", "Sub Core\n  x = 1\nEnd Sub\n", "Sub Core\n  x = (\nEnd Sub\n", "Sub Core\n  Do\n  Loop\nEnd Sub\n"},
    {"JScript", "function Core() {\n  var x = 1;\n}\n", "function Core() {\n  var x = ;\n}\n",
     "function Core() {\n  for (;;) {}\n}\n"},
};

}  // namespace

TEST(Languages, EachRowMakesChecksAndTimesOutInItsOwnEngine) {
    ASSERT_EQ(languages().size(), std::size(programs));
    for (const Programs& p : programs) {
        SCOPED_TRACE(p.language);
        const Language* l = languageNamed(p.language);
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(checkProgram(p.good, *l).any());
        const ScriptError e = checkProgram(p.broken, *l);
        EXPECT_TRUE(e.any());
        EXPECT_EQ(e.line, 2) << e.description;

        const std::unique_ptr<ScriptHost> host = l->make();
        EXPECT_EQ(host->language(), l->name);
        host->setTimeout(100);
        ASSERT_TRUE(host->addCode(l->prepare(p.looping))) << host->error().description;
        Value v;
        EXPECT_FALSE(host->run("Core", {}, v));
        EXPECT_EQ(host->error().number, l->timeoutError) << host->error().description;
    }
    EXPECT_EQ(languageNamed("Basic"), nullptr);
}

TEST(Languages, FileNamesFindTheirRow) {
    const struct {
        const char* extension;
        const char* language;  // null: none by extension
        bool program;          // taken for a robot program
    } cases[] = {
        {"vbr", "VBScript", true}, {"vbs", "VBScript", true}, {"jsr", "JScript", true}, {"js", "JScript", true},
        {"rba", nullptr, true},    {"txt", nullptr, true},    {"VBR", nullptr, false},  {"", nullptr, false},
        {"rec", nullptr, false},   {"json", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const Language* l = languageOfExtension(c.extension);
        if (c.language) {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->name, c.language);
        } else {
            EXPECT_EQ(l, nullptr);
        }
        EXPECT_EQ(isProgramExtension(c.extension), c.program);
    }
}
