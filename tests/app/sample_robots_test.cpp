// An installed game gives a new program folder its sample robots, and never
// touches what a player already has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "options/program_folder.h"
#include "support/temp_folder.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, so a test can place a file anywhere in its tree with
// one call.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Reads the whole file into a string so its contents can be compared with what was written.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// PREFIX/bin/gorvik, PREFIX/libexec/gorvik/gorvik-window and the samples in
// PREFIX/share/gorvik/robots.
struct Install {
    // Members are built in declaration order, so root exists before prefix and samples are derived
    // from its path.
    test::TempFolder root;
    fs::path prefix = root.path / "usr";
    fs::path samples = prefix / "share" / "gorvik" / "robots";
    // Two sample files and one subfolder; the subfolder checks that only files are taken as
    // robots.
    Install() {
        write(samples / "scout.vbr", "' sample scout");
        write(samples / "gunner.jsr", "// sample gunner");
        fs::create_directories(samples / "not-a-robot");
    }
};

}  // namespace

// The sample folder is found from either installed program's path, the bin or the libexec layout,
// and is empty where no share/gorvik lies beside the programs.
TEST(SampleRobots, FoundFromTheInstalledProgramsOnly) {
    Install in;
    EXPECT_EQ(sampleRobotsFor((in.prefix / "bin" / "gorvik").string()), in.samples.string());
    EXPECT_EQ(sampleRobotsFor((in.prefix / "libexec" / "gorvik" / "gorvik-window").string()), in.samples.string());
    // A build tree has no share/gorvik beside its programs.
    EXPECT_EQ(sampleRobotsFor((in.root.path / "build" / "src" / "app" / "gorvik").string()), "");
}

// The count returned is the number of files copied into FOLDER/robots; once that folder exists a
// second call copies none, so an edited sample stays edited and a deleted one stays gone.
TEST(SampleRobots, CopiedIntoANewFolderOnce) {
    Install in;
    test::TempFolder home;
    EXPECT_EQ(copySampleRobots(home.str(), in.samples.string()), 2);
    EXPECT_EQ(read(home.path / "robots" / "scout.vbr"), "' sample scout");
    EXPECT_EQ(read(home.path / "robots" / "gunner.jsr"), "// sample gunner");
    EXPECT_FALSE(fs::exists(home.path / "robots" / "not-a-robot"));

    // The player edits a sample and deletes another: the next start brings
    // neither back.
    write(home.path / "robots" / "scout.vbr", "' my scout");
    fs::remove(home.path / "robots" / "gunner.jsr");
    EXPECT_EQ(copySampleRobots(home.str(), in.samples.string()), 0);
    EXPECT_EQ(read(home.path / "robots" / "scout.vbr"), "' my scout");
    EXPECT_FALSE(fs::exists(home.path / "robots" / "gunner.jsr"));
}

// Any entry already named robots, a plain file or a link, even a dangling one, stops the copy; the
// checks on elsewhere show nothing is written through a link.
TEST(SampleRobots, WhateverIsCalledRobotsIsThePlayers) {
    Install in;
    struct Case {
        const char* what;
        void (*make)(const fs::path& robots, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a file", [](const fs::path& r, const fs::path&) { write(r, "mine"); }},
        {"a link to a folder",
         [](const fs::path& r, const fs::path& e) {
             fs::create_directories(e);
             fs::create_directory_symlink(e, r);
         }},
        {"a dangling link", [](const fs::path& r, const fs::path& e) { fs::create_symlink(e / "gone", r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder home;
        const fs::path elsewhere = home.path / "elsewhere";
        c.make(home.path / "robots", elsewhere);
        EXPECT_EQ(copySampleRobots(home.str(), in.samples.string()), 0);
        EXPECT_FALSE(fs::exists(elsewhere / "scout.vbr"));
    }
}

// An empty samples path copies nothing and creates no robots folder.
TEST(SampleRobots, NothingWithoutSamples) {
    test::TempFolder home;
    EXPECT_EQ(copySampleRobots(home.str(), ""), 0);
    EXPECT_FALSE(fs::exists(home.path / "robots"));
}
