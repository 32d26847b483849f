// Robot files against a folder that someone has prepared: links, folders,
// FIFOs and devices under robot file names, and robots that try to fill the
// disk.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "robot/robot_files.h"
#include "robot/robot_interface.h"
#include "support/temp_folder.h"
#include "support/slurp.h"

namespace gorvik::test {
namespace {

namespace fs = std::filesystem;

using gorvik::test::slurp;

class RobotFiles : public ::testing::Test {
protected:
    TempFolder folder;  // the program's folder
    TempFolder outside;
    std::string rbf(const std::string& name) { return folder.file(name + ".rbf"); }
};

TEST_F(RobotFiles, PlainFilesWorkAsBefore) {
    EXPECT_TRUE(putRobotFile(folder.str(), rbf("memo"), "abc", false));
    EXPECT_TRUE(putRobotFile(folder.str(), rbf("memo"), "def", true));
    EXPECT_EQ(getRobotFile(rbf("memo")), "abc\r\ndef\r\n");
    EXPECT_TRUE(putRobotFile(folder.str(), rbf("memo"), "x", false));
    EXPECT_EQ(getRobotFile(rbf("memo")), "x\r\n");
}

// A disk that fails the write (here a size limit: the same error a full
// disk gives) leaves the file as it was, and the writer hears why.
TEST_F(RobotFiles, AFailedWriteLeavesTheFileWholeAndSaysWhy) {
    const std::string old(4000, 'o');
    ASSERT_TRUE(putRobotFile(folder.str(), rbf("memo"), old, false));
    ASSERT_TRUE(putRobotFile(folder.str(), rbf("log"), "first", false));
    struct Case {
        const char* name;
        bool append;
        bool fresh;
    } cases[] = {{"memo", false, false}, {"log", true, false}, {"new", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = getRobotFile(rbf(c.name));
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{2048, 2048};
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::string why;
            const bool wrote = putRobotFile(folder.str(), rbf(c.name), std::string(8000, 'n'), c.append, &why);
            ::_exit(!wrote && why.find("too large") != std::string::npos ? 0 : 1);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was not refused with the reason";
        EXPECT_EQ(getRobotFile(rbf(c.name)), before);
        EXPECT_EQ(fs::exists(rbf(c.name)), !c.fresh);
    }
    // Nothing half written is left beside them.
    for (const auto& e : fs::directory_iterator(folder.path))
        EXPECT_EQ(e.path().extension(), ".rbf") << e.path();
}

TEST_F(RobotFiles, LinksAreNeverFollowed) {
    const std::string secret = outside.file("secret.txt");
    std::ofstream(secret) << "top secret";
    fs::create_symlink(secret, rbf("secret"));
    EXPECT_EQ(getRobotFile(rbf("secret")), "");
    EXPECT_FALSE(putRobotFile(folder.str(), rbf("secret"), "overwritten", false));
    EXPECT_FALSE(putRobotFile(folder.str(), rbf("secret"), "appended", true));
    EXPECT_EQ(slurp(secret), "top secret");
    // A dangling link does not create its target.
    const std::string target = outside.file("created.txt");
    fs::create_symlink(target, rbf("dangling"));
    EXPECT_FALSE(putRobotFile(folder.str(), rbf("dangling"), "x", false));
    EXPECT_FALSE(fs::exists(target));
    // Nor does a hard link to a file outside give it away.
    const std::string other = outside.file("hard.txt");
    std::ofstream(other) << "kept";
    std::error_code ec;
    fs::create_hard_link(other, rbf("hard"), ec);
    if (!ec) {
        EXPECT_EQ(getRobotFile(rbf("hard")), "");
        EXPECT_FALSE(putRobotFile(folder.str(), rbf("hard"), "changed", false));
        EXPECT_EQ(slurp(other), "kept");
    }
}

TEST_F(RobotFiles, SpecialFilesAreRefusedLikeMissingOnes) {
    fs::create_directory(rbf("dir"));
    ASSERT_EQ(mkfifo(rbf("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", rbf("zero"));
    fs::create_symlink("/dev/null", rbf("null"));
    for (const char* name : {"dir", "fifo", "zero", "null"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(getRobotFile(rbf(name)), "");
        EXPECT_FALSE(putRobotFile(folder.str(), rbf(name), "x", false));
        EXPECT_FALSE(putRobotFile(folder.str(), rbf(name), "x", true));
    }
    EXPECT_TRUE(fs::is_directory(rbf("dir")));
    EXPECT_TRUE(fs::is_fifo(rbf("fifo")));
}

TEST_F(RobotFiles, SizesAreBounded) {
    const std::string chunk(RobotFileLimits::maxFileBytes / 4, 'x');
    int appended = 0;
    while (appended < 10 && putRobotFile(folder.str(), rbf("big"), chunk, true)) ++appended;
    EXPECT_EQ(appended, 3);
    EXPECT_LE(fs::file_size(rbf("big")), RobotFileLimits::maxFileBytes);
    EXPECT_FALSE(putRobotFile(folder.str(), rbf("huge"), std::string(RobotFileLimits::maxFileBytes, 'y'), false));
    EXPECT_FALSE(fs::exists(rbf("huge")));
    // A bigger file put there by someone else is read only up to the limit.
    std::ofstream(rbf("planted"), std::ios::binary) << std::string(RobotFileLimits::maxFileBytes + 100, 'z');
    EXPECT_EQ(getRobotFile(rbf("planted")).size(), RobotFileLimits::maxFileBytes);
    // New files stop at the limit on their number; existing ones still change.
    int created = 0;
    for (int k = 0; k < RobotFileLimits::maxFiles + 10; ++k)
        created += putRobotFile(folder.str(), rbf("n" + std::to_string(k)), "", false) ? 1 : 0;
    EXPECT_EQ(created, RobotFileLimits::maxFiles - 2);  // "big" and "planted" count
    EXPECT_TRUE(putRobotFile(folder.str(), rbf("n0"), "still", false));
}

TEST(RobotFileNames, LongNamesAreRefused) {
    EXPECT_TRUE(RobotInterface::fileNameAllowed(std::string(RobotFileLimits::maxNameBytes, 'a')));
    EXPECT_FALSE(RobotInterface::fileNameAllowed(std::string(RobotFileLimits::maxNameBytes + 1, 'a')));
}

}  // namespace
}  // namespace gorvik::test
