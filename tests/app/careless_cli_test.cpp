// Careless command lines: a forgotten option value, an empty folder, output
// paths that name inputs or special files, and outputs that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless.h"
#include "support/temp_folder.h"
#include "support/slurp.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

// Robot files are read here in place; a test that could see one overwritten copies it into work
// first.
const std::string fixtures = std::string(GORVIK_SOURCE_DIR) + "/tests/app/fixtures/";

using gorvik::test::slurp;

// Each test gets two temporary folders: dir is the program's --folder, work holds the inputs and
// outputs the test names.
struct Careless : ::testing::Test {
    gorvik::test::TempFolder dir;
    gorvik::test::TempFolder work;  // where inputs and outputs of a test live
    fs::path folder = dir.path;
    int status = -1;
    std::string out, err;

    // Runs a command line as the program would: a parse failure becomes status 2 with the parser's
    // message, otherwise runHeadless's status and both output streams are kept. withFolder puts
    // --folder dir in front so the program writes nowhere else.
    void run(std::vector<std::string> args, bool withFolder = true) {
        if (withFolder) args.insert(args.begin(), {"--folder", folder.string()});
        HeadlessOptions o;
        std::string error;
        if (!parseHeadlessOptions(args, o, error)) {
            status = 2;
            err = error;
            return;
        }
        std::ostringstream o1, o2;
        status = runHeadless(o, o1, o2, false);
        out = o1.str();
        err = o2.str();
    }
    // Copies a fixture into work so the test can check afterwards that it was left unchanged.
    std::string copyRobot(const std::string& name) {
        const fs::path to = work.path / name;
        fs::copy_file(fixtures + name, to);
        return to.string();
    }
};

TEST_F(Careless, AnOutputOptionWithoutItsValueNeverTakesARobotFile) {
    const std::string a = copyRobot("spinner.jsr"), b = copyRobot("rammer.vbr");
    const std::string before = slurp(a);
    // Each output option is given a robot file as its value, another option as its value, and,
    // last on the line, a robot again; each must stop at parsing with status 2.
    for (const char* option : {"--json", "--record"}) {
        SCOPED_TRACE(option);
        run({"--games", "1", option, a, b});
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find(std::string(option) + " wants a file to write"), std::string::npos) << err;
        run({"--games", "1", option, "--quiet", a, b});
        EXPECT_EQ(status, 2);
        run({"--games", "1", a, b, option, a});
        EXPECT_EQ(status, 2) << err;
    }
    // The robot file must still hold what it held before all these attempts.
    EXPECT_EQ(slurp(a), before);
    // Another name for a robot file is found too.
    const fs::path other = work.path / "spinner-link.out";
    // A hard link is another name for the same file, so telling them apart needs the file, not the
    // path string.
    fs::create_hard_link(a, other);
    run({"--games", "1", "--quiet", "--json", other.string(), a, b});
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("is the robot file"), std::string::npos) << err;
    EXPECT_EQ(slurp(a), before);
}

TEST_F(Careless, AnEmptyFolderIsAnError) {
    // Without the fixture's own --folder, the empty value is the only --folder on the line.
    run({"--folder", "", fixtures + "spinner.jsr"}, false);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("--folder wants a folder name"), std::string::npos) << err;
}

TEST_F(Careless, ARecordingPathThatIsNotARegularFileIsRefused) {
    const fs::path fifo = work.path / "pipe.rec";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = work.path / "link.rec";
    fs::create_symlink(work.path / "elsewhere.rec", link);
    // A device, a folder, a FIFO and a symlink to a missing file are each refused; afterwards each
    // must still be what it was, and the link's target must not have been created through it.
    for (const std::string& path : {std::string("/dev/null"), work.str(), fifo.string(), link.string()}) {
        SCOPED_TRACE(path);
        run({"--games", "1", "--quiet", "--record", path, fixtures + "spinner.jsr", fixtures + "rammer.vbr"});
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(work.path / "elsewhere.rec"));
}

TEST_F(Careless, OutputsThatCannotBeWrittenNeverEndWithStatus0) {
    const std::string a = fixtures + "spinner.jsr", b = fixtures + "rammer.vbr";
    // Found before the match: refused like any bad command line.
    run({"--games", "1", "--quiet", "--seed", "1", "--record", (work.path / "no-such" / "x.rec").string(), a, b});
    EXPECT_EQ(status, 2) << err;
    run({"--games", "1", "--quiet", "--seed", "1", "--json", (work.path / "no-such" / "x.json").string(), a, b});
    EXPECT_EQ(status, 2) << err;
    // Found only when the match has been played.
    fs::remove(folder / "results.txt");
    fs::create_directory(folder / "results.txt");
    run({"--games", "1", "--quiet", "--seed", "1", a, b});
    EXPECT_EQ(status, 4) << err;
}

TEST_F(Careless, UnusableRobotFilesAreReported) {
    const fs::path big = work.path / "big.vbr";
    // A file one byte longer than 1 << 20 bytes.
    std::ofstream(big) << std::string((1 << 20) + 1, '\'');
    run({"--check", big.string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("is bigger than"), std::string::npos) << err;
    const std::string locked = copyRobot("spinner.jsr");
    fs::permissions(locked, fs::perms::none);
    if (!std::ifstream(locked)) {  // root reads it all the same
        run({"--check", locked});
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find("cannot read the robot file"), std::string::npos) << err;
    }
}

// Nothing of a checked program runs, so nothing is written in the given
// folder, nor anywhere without one.
TEST_F(Careless, CheckWritesNoFileInTheFolderOrElsewhere) {
    const fs::path robot = work.path / "writer.vbr";
    // This program would write a file named checked if it ran; --check must only check it.
    std::ofstream(robot) << "writefile \"checked\", \"x\"\nSub Core()\nEnd Sub\n";
    run({"--check", robot.string()});
    EXPECT_EQ(status, 0) << out << err;
    EXPECT_FALSE(fs::exists(folder / "checked.rbf"));
    // GORVIK_HOME is saved and unset so that the run without a folder cannot use it; it is put
    // back only when it held a non-empty value.
    const char* home = std::getenv("GORVIK_HOME");
    const std::string saved = home ? home : "";
    unsetenv("GORVIK_HOME");
    run({"--check", robot.string()}, false);
    if (!saved.empty()) setenv("GORVIK_HOME", saved.c_str(), 1);
    EXPECT_EQ(status, 0);
    // With no folder given, nothing may appear in the system's temporary directory either.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "checked.rbf"));
}

}  // namespace
