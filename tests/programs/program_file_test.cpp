// Reading a robot program file: what cannot be read whole, or is bigger than
// any program, is refused with a line that says why, before the roster
// changes; nothing a file claims makes the read hang, throw or fill memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "program_arena.h"
#include "scripting/loading.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

std::string write(const TempFolder& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return dir.file(name);
}

// A file of `size` bytes that holds no data: a hole the size of a disk.
std::string sparse(const TempFolder& dir, const std::string& name, off_t size) {
    const std::string path = dir.file(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
}

}  // namespace

TEST(ProgramFile, WhatCannotBeReadWholeIsRefusedWithItsReason) {
    TempFolder dir;
    const std::string fifo = dir.file("pipe.vbr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/proc/self/pagemap", dir.file("pagemap.vbr"));
    const std::string big = sparse(dir, "huge.vbr", off_t(3) << 30);
    const std::string over = write(dir, "over.vbr", std::string(maxProgramFileBytes + 1, ' '));
    struct Case {
        std::string path;
        std::string problem;
    } cases[] = {
        {dir.file("missing.vbr"), "no such robot file: " + dir.file("missing.vbr")},
        {dir.str(), dir.str() + " is not a robot program file"},
        {fifo, fifo + " is not a robot program file"},
        {"/dev/zero", "/dev/zero is not a robot program file"},
        {"/proc/self/pagemap", "/proc/self/pagemap is not a robot program file"},
        {"/proc/self/mem", "/proc/self/mem is not a robot program file"},
        {dir.file("pagemap.vbr"), dir.file("pagemap.vbr") + " is not a robot program file"},
        {big, "the robot file " + big + " is bigger than 1024 KB"},
        {over, "the robot file " + over + " is bigger than 1024 KB"},
    };
    for (const Case& c : cases) {
        std::string text = "left over", problem;
        const bool missing = c.problem.rfind("no such", 0) == 0;
        EXPECT_EQ(readProgramFile(c.path, text, problem), missing ? ProgramRead::missing : ProgramRead::refused)
            << c.path;
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(text, "");
    }
}

TEST(ProgramFile, AProgramUpToTheLimitIsReadWhole) {
    TempFolder dir;
    std::string exact(maxProgramFileBytes, 'x');
    exact.replace(0, 4, "' \x01\xff");
    for (const std::string& content : {std::string(), std::string("Sub Core\r\nEnd Sub\r\n"), exact}) {
        const std::string path = write(dir, "bot.vbr", content);
        std::string text, problem;
        EXPECT_EQ(readProgramFile(path, text, problem), ProgramRead::read) << problem;
        EXPECT_EQ(text, content);
    }
}

TEST(ProgramFile, ARefusedFileAddsNoRobotAndSaysWhy) {
    ProgramArena a;
    const std::string good = write(a.dir, "good.vbr", "Sub Core\nEnd Sub\n");
    ASSERT_TRUE(addRobotFromFile(a.w, good));
    const Robot* first = a.w.robots[0].get();
    for (const std::string& path : {std::string("/proc/self/pagemap"), std::string("/proc/self/mem"),
                                   sparse(a.dir, "huge.vbr", off_t(3) << 30), a.dir.str()}) {
        a.platform.boxes.clear();
        EXPECT_FALSE(addRobotFromFile(a.w, path)) << path;
        EXPECT_EQ(a.w.robotCount, 1);
        EXPECT_EQ(a.w.robots[0].get(), first);
        EXPECT_EQ(a.w.robots[1], nullptr);
        ASSERT_EQ(a.platform.boxes.size(), 1u) << path;
        EXPECT_EQ(a.platform.boxes[0].title, "Load robots");
        EXPECT_NE(a.platform.boxes[0].text.find(path), std::string::npos) << a.platform.boxes[0].text;
        EXPECT_NE(a.platform.boxes[0].text.find("; it was not added."), std::string::npos);
    }
}
