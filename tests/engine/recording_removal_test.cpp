// The old recording is removed at the start of a match only when it is a
// regular file: never a device, folder, FIFO or link (nor the link's target).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/world.h"
#include "recording/writer.h"
#include "support/temp_folder.h"

namespace gorvik::test {
namespace {

namespace fs = std::filesystem;

TEST(RecordingRemoval, OnlyARegularFileIsRemoved) {
    TempFolder dir;
    World w;
    w.folder = dir.str();
    std::ofstream(dir.file("old.rec")) << "old";
    w.recFileName = "old.rec";
    removeRecording(w);
    EXPECT_FALSE(fs::exists(dir.file("old.rec")));

    fs::create_directory(dir.file("dir.rec"));
    ASSERT_EQ(mkfifo(dir.file("fifo.rec").c_str(), 0600), 0);
    std::ofstream(dir.file("target")) << "kept";
    fs::create_symlink(dir.file("target"), dir.file("link.rec"));
    for (const char* name : {"dir.rec", "fifo.rec", "link.rec"}) {
        w.recFileName = name;
        removeRecording(w);
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(name)))) << name;
    }
    EXPECT_TRUE(fs::exists(dir.file("target")));
    w.recFileName = "/dev/null";
    removeRecording(w);
    EXPECT_TRUE(fs::exists("/dev/null"));
}

}  // namespace
}  // namespace gorvik::test
