// gorview's command line and its exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"
#include "viewer/gorview_cli.h"

using namespace gorvik::view;
using Mode = ViewerOptions::Mode;

TEST(CommandLine, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::string file, out;
        int scale;
        bool json, play;
    };
    const Case cases[] = {
        {{}, Mode::window, "", "", 1, false, false},
        {{"a.rec"}, Mode::window, "a.rec", "", 1, false, false},
        {{"--play", "a.rec"}, Mode::window, "a.rec", "", 1, false, true},
        {{"--info", "a.rec"}, Mode::info, "a.rec", "", 1, false, false},
        {{"a.rec", "--json", "--info"}, Mode::info, "a.rec", "", 1, true, false},
        {{"--export", "x.gif", "a.rec"}, Mode::exportPictures, "a.rec", "x.gif", 1, false, false},
        {{"--export", "frames", "--scale", "3", "a.rec"}, Mode::exportPictures, "a.rec", "frames", 3, false, false},
        {{"--", "--info"}, Mode::window, "--info", "", 1, false, false},
        {{"a.rec", "--help"}, Mode::help, "", "", 1, false, false},
        {{"--scale=2", "--version"}, Mode::version, "", "", 1, false, false},
        {{"--export=x.gif", "--scale=2", "a.rec"}, Mode::exportPictures, "a.rec", "x.gif", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ViewerOptions o;
        std::string error;
        ASSERT_TRUE(parseViewerOptions(c.args, o, error)) << error;
        EXPECT_EQ(o.mode, c.mode);
        if (c.mode == Mode::help || c.mode == Mode::version) continue;
        EXPECT_EQ(o.file, c.file);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.play, c.play);
    }
}

TEST(CommandLine, BadCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--info"}, "--info needs a recording file"},
        {{"--export", "x.gif"}, "--export needs a recording file"},
        {{"a.rec", "--export"}, "option --export needs a value"},
        {{"--export", "x.gif", "--scale", "0", "a.rec"}, "--scale wants a whole number from 1 to 8, not '0'"},
        {{"--export", "x.gif", "--scale", "9", "a.rec"}, "--scale wants a whole number from 1 to 8, not '9'"},
        {{"--export", "x.gif", "--scale", "2x", "a.rec"}, "--scale wants a whole number from 1 to 8, not '2x'"},
        {{"--scale", "2", "a.rec"}, "--scale goes with --export"},
        {{"--json", "a.rec"}, "--json goes with --info"},
        {{"--info", "--export", "x.gif", "a.rec"}, "--info and --export cannot be used together"},
        {{"--play", "--info", "a.rec"}, "--play goes with the window only"},
        {{"a.rec", "b.rec"}, "one recording at a time"},
        {{"--fast", "a.rec"}, "unknown option --fast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ViewerOptions o;
        std::string error;
        EXPECT_FALSE(parseViewerOptions(c.args, o, error));
        EXPECT_EQ(error, c.says);
    }
}

TEST(CommandLine, MissingOrUnreadableFilesEndWithStatus2) {
    gorvik::test::TempFolder dir;
    const std::string pipe = dir.file("pipe.rec");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string says;
    };
    // A link to the kernel's pagemap once kept --info reading for hours, and
    // a sparse file of 1 GB for many seconds.
    std::filesystem::create_symlink("/proc/self/pagemap", dir.file("pagemap.rec"));
    const std::string sparse = dir.file("sparse.rec");
    std::ofstream(sparse).close();
    std::filesystem::resize_file(sparse, std::uintmax_t(1) << 30);
    const Case cases[] = {
        {dir.file("missing.rec"), "cannot open " + dir.file("missing.rec") + ": No such file or directory"},
        {dir.str(), " is not a recording file"},
        {pipe, " is not a recording file"},
        {"/proc/self/pagemap", "/proc/self/pagemap is not a recording file"},
        {"/proc/self/mem", "/proc/self/mem is not a recording file"},
        {dir.file("pagemap.rec"), " is not a recording file"},
        {sparse, " is not a recording file (it has holes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ViewerOptions o;
        o.file = c.file;
        std::ostringstream out, err;
        o.mode = Mode::info;
        EXPECT_EQ(runInfo(o, out, err), 2);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
        o.mode = Mode::exportPictures;
        o.out = dir.file("out.gif");
        std::ostringstream err2;
        EXPECT_EQ(runExport(o, err2, false), 2);
        EXPECT_NE(err2.str().find(c.says), std::string::npos) << err2.str();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.gif")));
}

// A file name is bytes: one that is not UTF-8 is read and written as it is.
TEST(CommandLine, ExportHtmlTakesFileNamesThatAreNotUtf8) {
    gorvik::test::TempFolder dir;
    const std::string rec = dir.file("caf\xE9.rec"), page = dir.file("caf\xE9.html");
    std::ofstream(rec, std::ios::binary) << std::string("\x2c\x01\x40\x40\0\0\0\0\0\xff\0", 11);
    ViewerOptions o;
    o.mode = Mode::exportHtml;
    o.file = rec;
    o.out = page;
    std::ostringstream err;
    EXPECT_EQ(runExportHtml(o, err), 0) << err.str();
    ASSERT_TRUE(std::filesystem::is_regular_file(page));
    EXPECT_GT(std::filesystem::file_size(page), 1000u);
    EXPECT_FALSE(std::filesystem::exists(page + ".part"));
}
