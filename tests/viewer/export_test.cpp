// Export to an animated GIF and to PNG frames: the pictures are the frames
// the window draws, with the timing of 54.6 frames per second.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>

#include "engine/match.h"
#include "recording/reader.h"
#include "support/temp_folder.h"
#include "viewer/replay_view.h"
#include "viewer/export.h"
#include "viewer/gorview_cli.h"

using namespace gorvik;
using namespace gorvik::view;
namespace fs = std::filesystem;

namespace {

// A robot crossing the arena and a missile after it, `frames` frames, then
// the end record; robots vanish for a few frames in the middle.
std::string makeRecording(const std::string& path, int frames, bool end = true) {
    // Each frame starts with the scale byte, then a byte before the robot, a byte before the
    // missile, optional text and a closing zero byte.
    std::string b;
    for (int i = 0; i < frames; ++i) {
        // x cycles through 20..219 with i % 200, and body advances by 3 per frame, wrapping in
        // char.
        const char x = static_cast<char>(20 + i % 200), body = static_cast<char>(i * 3);
        b += '\x2c';  // scale 44
        // For i % 50 from 45 to 49 the byte is zero and no robot bytes follow, so robots vanish
        // for five frames in every fifty.
        if (i % 50 >= 45) {
            b += '\0';
        } else {
            b += '\x01';
            b += {x, '\x50', body, '\x10', '\x20'};
        }
        b += '\x01';
        // x + 30 also wraps in char arithmetic once x passes 225.
        b += {static_cast<char>(x + 30), '\x60'};
        // Only frame 3 carries text, to check that text in the stream does not shift later frames.
        b += i == 3 ? std::string("Hello\r\n") : std::string();
        b += '\0';
    }
    // The end record is padded with 0xff up to a multiple of 1024 bytes.
    if (end) {
        b += '\xff';
        b += '\0';
        while (b.size() % 1024) b += '\xff';
    }
    std::ofstream(path, std::ios::binary) << b;
    return path;
}

// The view after every frame of the recording.
Picture lastPicture(const std::string& path, int64_t* frames = nullptr) {
    rec::Reader r(path);
    rec::Record f;
    ReplayView v;
    int64_t n = 0;
    // This stops at the end record or when the reader gives up, so recordings without an end
    // record still yield a picture.
    while (r.next(f) && !f.end) {
        v.show(f);
        ++n;
    }
    if (frames) *frames = n;
    return v.picture;
}

struct Gif {
    int width = 0, height = 0, images = 0, totalDelay = 0, lastDelay = 0;
    // Images are laid over this canvas in order, so it ends as the composed last frame.
    std::vector<uint8_t> canvas;  // 0 black, 1 white
    bool loops = false;
};

// On an open or read failure the Gif stays all zero, so the size checks in the tests fail instead
// of crashing.
Gif readGif(const std::string& path) {
    Gif g;
    int err = 0;
    GifFileType* f = DGifOpenFileName(path.c_str(), &err);
    if (!f) return g;
    if (DGifSlurp(f) != GIF_OK) {
        DGifCloseFile(f, &err);
        return g;
    }
    g.width = f->SWidth;
    g.height = f->SHeight;
    g.images = f->ImageCount;
    // The canvas starts all white, so areas that no image covers read as background.
    g.canvas.assign(static_cast<size_t>(g.width) * g.height, 1);
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage& im = f->SavedImages[i];
        GraphicsControlBlock gcb{};
        // Without a control block the call leaves gcb as set here. That image then counts as
        // opaque with zero delay.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(f, i, &gcb);
        g.totalDelay += gcb.DelayTime;
        g.lastDelay = gcb.DelayTime;
        const GifImageDesc& d = im.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int v = im.RasterBits[y * d.Width + x];
                if (v == gcb.TransparentColor) continue;
                // Each image lands at its own Top/Left offset, so partial-frame images update only
                // their rectangle.
                g.canvas[static_cast<size_t>(d.Top + y) * g.width + d.Left + x] = static_cast<uint8_t>(v);
            }
    }
    // The looping block comes before the first image, which giflib files it under.
    auto findLoop = [&](const ExtensionBlock* blocks, int count) {
        for (int k = 0; k < count; ++k)
            if (blocks[k].Function == APPLICATION_EXT_FUNC_CODE && blocks[k].ByteCount == 11 &&
                std::memcmp(blocks[k].Bytes, "NETSCAPE2.0", 11) == 0)
                g.loops = true;
    };
    // Both the file-level blocks and those giflib attaches to the first image are searched.
    findLoop(f->ExtensionBlocks, f->ExtensionBlockCount);
    if (f->ImageCount > 0) findLoop(f->SavedImages[0].ExtensionBlocks, f->SavedImages[0].ExtensionBlockCount);
    DGifCloseFile(f, &err);
    return g;
}

}  // namespace

TEST(Export, GifShowsEveryFrameAtTheRecordedPace) {
    test::TempFolder dir;
    const std::string rec = makeRecording(dir.file("m.rec"), 500);
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        ExportOptions o;
        o.recording = rec;
        o.out = dir.file("m" + std::to_string(scale) + ".gif");
        o.scale = scale;
        const ExportResult r = exportRecording(o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.frames, 500);
        const Gif g = readGif(o.out);
        EXPECT_EQ(g.width, 256 * scale);
        EXPECT_EQ(g.height, 256 * scale);
        EXPECT_EQ(g.images, r.pictures);
        EXPECT_TRUE(g.loops);
        // 500 frames at 54.6 per second last 9.16 s; the last picture is held.
        EXPECT_NEAR(g.totalDelay - gifHoldCentiseconds, 500 * 100 / 54.6, 3);
        EXPECT_GE(g.lastDelay, gifHoldCentiseconds);
        // Pictures at least 2 centiseconds apart, so most frames get one.
        EXPECT_GT(g.images, 400);
        // A frame period is about 1.83 centiseconds. With pictures at least 2 apart, about 916
        // centiseconds allow at most 458 pictures, hence the 460 bound.
        EXPECT_LE(g.images, 460);
        // The animation ends on the last frame as the window shows it.
        const Picture last = lastPicture(rec);
        int wrong = 0;
        for (int y = 0; y < 256 * scale; ++y)
            for (int x = 0; x < 256 * scale; ++x)
                wrong += (g.canvas[static_cast<size_t>(y) * g.width + x] == 0) != (last.at(x / scale, y / scale) == black);
        EXPECT_EQ(wrong, 0);
        const auto perms = fs::status(o.out).permissions();
        EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);  // shareable
        // The export writes to a ".part" file first, and none may be left once the export
        // succeeds.
        EXPECT_FALSE(fs::exists(o.out + ".part"));
    }
}

TEST(Export, PngFramesAreNumberedAndMatchTheView) {
    test::TempFolder dir;
    // There is no end record, yet all 130 frames become pictures, one PNG per frame.
    const std::string rec = makeRecording(dir.file("m.rec"), 130, false);
    ExportOptions o;
    o.recording = rec;
    o.out = dir.file("frames");
    o.scale = 2;
    int64_t progressCalls = 0;
    o.progress = [&](int64_t, int64_t) { ++progressCalls; };
    const ExportResult r = exportRecording(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.frames, 130);
    EXPECT_EQ(r.pictures, 130);
    EXPECT_GT(progressCalls, 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(o.out)) files += e.path().extension() == ".png";
    EXPECT_EQ(files, 130);
    // Files are numbered from 1 with six digits, so the last of 130 frames is frame-000130.png.
    const QImage img(QString::fromStdString(o.out + "/frame-000130.png"));
    ASSERT_EQ(img.width(), 512);
    const Picture last = lastPicture(rec);
    int wrong = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) wrong += (qGray(img.pixel(x, y)) < 128) != (last.at(x / 2, y / 2) == black);
    EXPECT_EQ(wrong, 0);
}

TEST(Export, RefusesTargetsThatWouldLoseFiles) {
    test::TempFolder dir;
    const std::string rec = makeRecording(dir.file("m.rec"), 5);
    fs::create_directories(dir.file("full"));
    std::ofstream(dir.file("full/keep.txt")) << "mine";
    std::ofstream(dir.file("plain")) << "a file";
    struct Case {
        std::string out;
        std::string says;
    };
    const Case cases[] = {
        {dir.file("full"), "is not empty"},
        {dir.file("plain"), "exists and is not a folder"},
        {dir.file("no/such/folder/x.gif"), "cannot write"},
    };
    // Each target must fail with a nonzero status and the named message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ViewerOptions o;
        o.mode = ViewerOptions::Mode::exportPictures;
        o.file = rec;
        o.out = c.out;
        std::ostringstream err;
        EXPECT_NE(runExport(o, err, false), 0);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // After every refusal both existing files still hold their original text.
    EXPECT_EQ(gorvik::readWholeFile(dir.file("full/keep.txt")), "mine");
    EXPECT_EQ(gorvik::readWholeFile(dir.file("plain")), "a file");
}

TEST(Export, EmptyOrDamagedRecordingsStillGiveAPicture) {
    test::TempFolder dir;
    // The inputs are an empty file, three bytes and 3000 repeated bytes. Each must still export at
    // least one 256-wide picture at the default scale.
    for (const std::string& bytes : {std::string(), std::string("\x16\x05\x01"), std::string(3000, '\x07')}) {
        const std::string rec = dir.file("d.rec");
        std::ofstream(rec, std::ios::binary) << bytes;
        ExportOptions o;
        o.recording = rec;
        o.out = dir.file("d.gif");
        const ExportResult r = exportRecording(o);
        ASSERT_TRUE(r.ok) << r.error;
        const Gif g = readGif(o.out);
        EXPECT_GE(g.images, 1);
        EXPECT_EQ(g.width, 256);
    }
}
