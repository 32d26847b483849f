#include "viewer/export.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QImage>

#include "recording/reader.h"
#include "viewer/pacing.h"
#include "viewer/picture_image.h"
#include "viewer/replay_view.h"

namespace gorvik::view {

namespace fs = std::filesystem;

namespace {

// GIF colours: black, white, and one for pixels left as they were.
constexpr GifByteType gifBlack = 0, gifWhite = 1, gifKeep = 2;

struct Rect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

Rect changed(const Picture& a, const Picture& b) {
    Rect r{viewSize, viewSize, -1, -1};
    for (int y = 0; y < viewSize; ++y)
        for (int x = 0; x < viewSize; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                r.x0 = std::min(r.x0, x);
                r.x1 = std::max(r.x1, x);
                r.y0 = std::min(r.y0, y);
                r.y1 = std::max(r.y1, y);
            }
    return r;
}

// Centiseconds from the first frame to frame k at 54.6 frames per second.
int centiseconds(int64_t k) { return static_cast<int>(std::llround(static_cast<double>(k) * 100 / framesPerSecond)); }

class GifWriter {
public:
    GifWriter(const std::string& path, int scale) : scale_(scale) {
        // Opened here rather than by giflib, so the file gets the usual
        // permissions (giflib would make it readable by its owner only).
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return;
        int err = 0;
        gif_ = EGifOpenFileHandle(fd, &err);  // closes fd with the file
        if (!gif_) {
            ::close(fd);
            return;
        }
        EGifSetGifVersion(gif_, true);
        const GifColorType colors[4] = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
        ColorMapObject* map = GifMakeMapObject(4, colors);
        const int side = viewSize * scale_;
        ok_ = map && EGifPutScreenDesc(gif_, side, side, 2, gifWhite, map) == GIF_OK;
        GifFreeMapObject(map);
        // Play forever.
        static const GifByteType loop[3] = {1, 0, 0};
        ok_ = ok_ && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
              EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    }
    ~GifWriter() { close(); }

    bool ok() const { return gif_ && ok_; }

    // Writes the part `r` of `now`; pixels equal in `before` are left as they
    // are unless `whole` (the first image). Shown for `delay` centiseconds.
    void put(const Picture& before, const Picture& now, Rect r, bool whole, int delay) {
        if (!ok()) return;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = std::clamp(delay, 0, 65535);
        gcb.TransparentColor = whole ? NO_TRANSPARENT_COLOR : gifKeep;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        const int w = (r.x1 - r.x0 + 1) * scale_, h = (r.y1 - r.y0 + 1) * scale_;
        ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
              EGifPutImageDesc(gif_, r.x0 * scale_, r.y0 * scale_, w, h, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(w);
        for (int y = r.y0; y <= r.y1 && ok_; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                const uint8_t c = now.at(x, y);
                const GifPixelType v = !whole && c == before.at(x, y) ? gifKeep : c == black ? gifBlack : gifWhite;
                std::fill_n(line.begin() + (x - r.x0) * scale_, scale_, v);
            }
            for (int k = 0; k < scale_ && ok_; ++k) ok_ = EGifPutLine(gif_, line.data(), w) == GIF_OK;
        }
        ++images_;
    }

    bool close() {
        if (!gif_) return false;
        int err = 0;
        const bool closed = EGifCloseFile(gif_, &err) == GIF_OK;
        gif_ = nullptr;
        ok_ = ok_ && closed;
        return ok_;
    }
    int64_t images() const { return images_; }

private:
    GifFileType* gif_ = nullptr;
    bool ok_ = false;
    int scale_;
    int64_t images_ = 0;
};

std::string systemError(const std::error_code& ec) { return ec.message(); }

// Draws every frame of the recording in turn and hands the picture to
// `shown` (false: stop there). Counts the frames into `res`; reports progress
// every `progressEvery` frames (a power of two).
template <class Shown>
void eachFrame(const ExportOptions& o, ExportResult& res, int64_t progressEvery, Shown shown) {
    rec::Reader reader(o.recording);
    rec::Record record;
    ReplayView view;
    while (reader.next(record) && !record.end) {
        view.show(record);
        ++res.frames;
        if (!shown(view.picture)) return;
        if (o.progress && (res.frames & (progressEvery - 1)) == 0) o.progress(res.frames, reader.offset());
    }
}

// Browsers and viewers stretch GIF delays below 2 centiseconds, so a picture
// is written only when at least 2 have passed since the last one; the frames
// in between are drawn and show in the next picture. The timing of the whole
// stays that of 54.6 frames per second.
ExportResult exportGif(const ExportOptions& o) {
    ExportResult res;
    const std::string tmp = o.out + ".part";
    {
        GifWriter gif(tmp, o.scale);
        if (!gif.ok()) {
            res.error = "cannot write " + o.out;
            std::remove(tmp.c_str());
            return res;
        }
        // The image waiting for its delay: what it changes (from `before` to
        // `written`), where, and when it appears.
        Picture written, before, last;
        Rect rect;
        int start = 0;
        bool pending = false, whole = true;
        auto flush = [&](const Picture& now, int at) {
            const Rect r = !pending ? Rect{0, 0, viewSize - 1, viewSize - 1} : changed(written, now);
            if (r.empty()) return;  // nothing new: the waiting image stays longer
            if (pending) gif.put(before, written, rect, whole, at - start);
            whole = !pending;
            before = written;
            written = now;
            rect = r;
            start = at;
            pending = true;
        };
        eachFrame(o, res, 256, [&](const Picture& now) {
            const int at = centiseconds(res.frames - 1);
            if (!pending || at - start >= 2) flush(now, at);
            last = now;
            return true;
        });
        // The last frames' changes, then the last picture, held a while
        // before the animation starts over.
        flush(last, std::max(centiseconds(res.frames), start + 2));
        gif.put(before, written, rect, whole, std::max(2, centiseconds(res.frames) - start) + gifHoldCentiseconds);
        res.pictures = gif.images();
        if (!gif.close()) {
            res.error = "cannot write " + o.out;
            std::remove(tmp.c_str());
            return res;
        }
    }
    std::error_code ec;
    fs::rename(tmp, o.out, ec);
    if (ec) {
        res.error = "cannot write " + o.out + ": " + systemError(ec);
        std::remove(tmp.c_str());
        return res;
    }
    res.ok = true;
    return res;
}

ExportResult exportPngs(const ExportOptions& o) {
    ExportResult res;
    std::error_code ec;
    const fs::path dir(o.out);
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            res.error = o.out + " exists and is not a folder (name a GIF file NAME.gif, or a folder)";
            return res;
        }
        if (!fs::is_empty(dir, ec)) {
            res.error = "the folder " + o.out + " is not empty; name a new or empty folder";
            return res;
        }
    } else if (!fs::create_directories(dir, ec)) {
        res.error = "cannot create the folder " + o.out + ": " + systemError(ec);
        return res;
    }
    eachFrame(o, res, 64, [&](const Picture& now) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(res.frames));
        // Two colours in one bit per pixel, lightly compressed: small files, quickly written.
        const QImage img = toImage(now, o.scale).convertToFormat(QImage::Format_Mono);
        if (!img.save(QString::fromStdString((dir / name).string()), "PNG", 80)) {
            res.error = "cannot write " + (dir / name).string();
            return false;
        }
        ++res.pictures;
        return true;
    });
    res.ok = res.error.empty();
    return res;
}

}  // namespace

ExportFormat exportFormat(const std::string& out) {
    if (out.size() < 4) return ExportFormat::pngFolder;
    std::string tail = out.substr(out.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".gif" ? ExportFormat::gif : ExportFormat::pngFolder;
}

ExportResult exportRecording(const ExportOptions& o) {
    if (o.scale < 1 || o.scale > maxScale) {
        ExportResult r;
        r.error = "the scale must be 1 to " + std::to_string(maxScale);
        return r;
    }
    switch (exportFormat(o.out)) {
    case ExportFormat::gif:
        return exportGif(o);
    case ExportFormat::pngFolder:
        break;
    }
    return exportPngs(o);
}

}  // namespace gorvik::view
