#include "recording/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/plain_file.h"
#include "recording/format.h"

namespace gorvik::rec {

static_assert(blockSize == 1024);

Reader::Reader(std::string path) : path_(std::move(path)) {}

void Reader::rewind() {
    blockLength_ = 0;
    blockPos_ = 0;
    filePos_ = 0;
    consumed_ = 0;
    atEnd_ = false;
    stop_ = Stop::none;
}

// Opens the file, reads the block at filePos_ and closes it again. Only a
// regular file is read: a pipe or a device could block or never end.
bool Reader::loadBlock() {
    blockPos_ = 0;
    blockLength_ = 0;
    if (atEnd_) return false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        stop_ = Stop::unreadable;
        atEnd_ = true;
        return false;
    }
    struct stat st {};
    // The kernel's own files (/proc, /sys) call themselves regular but have
    // no size and can be read without end: only a file on a disk is read,
    // and never past the size it has now.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !onKernelFileSystem(fd);
    const int64_t size = ok ? static_cast<int64_t>(st.st_size) : 0;
    while (ok && blockLength_ < blockSize && filePos_ + blockLength_ < size) {
        const int64_t want = std::min<int64_t>(blockSize - blockLength_, size - (filePos_ + blockLength_));
        const ssize_t n = ::pread(fd, block_.data() + blockLength_, static_cast<size_t>(want),
                                  filePos_ + blockLength_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        blockLength_ += static_cast<int>(n);
    }
    ::close(fd);
    if (!ok) {
        stop_ = Stop::unreadable;
        blockLength_ = 0;
        atEnd_ = true;
        return false;
    }
    filePos_ += blockLength_;
    // A short block is the last one: the writer only appends whole blocks,
    // and a damaged file is read to its last byte and no further.
    if (blockLength_ < blockSize) atEnd_ = true;
    return blockLength_ > 0;
}

bool Reader::nextByte(uint8_t& b) {
    if (blockPos_ >= blockLength_ && !loadBlock()) return false;
    b = block_[blockPos_++];
    ++consumed_;
    return true;
}

// Text bytes up to and including the next 0.
bool Reader::readText(Record& out) {
    for (;;) {
        uint8_t b = 0;
        if (!nextByte(b)) return false;
        if (b == textEnd) return true;
        if (out.text.size() < maxTextBytes)
            out.text.push_back(static_cast<char>(b));
        else
            out.clipped = true;
    }
}

bool Reader::next(Record& out) {
    if (stop_ != Stop::none) return false;
    out.end = false;
    out.scale = 0;
    out.robotCount = out.missileCount = 0;
    out.robotsInStream = out.missilesInStream = 0;
    out.clipped = false;
    out.text.clear();

    uint8_t b = 0;
    if (!nextByte(b)) {
        if (stop_ == Stop::none) stop_ = Stop::endOfFile;
        return false;
    }
    auto cut = [&] {
        if (stop_ == Stop::none) stop_ = Stop::cut;
        return false;
    };
    if (b == endMark) {
        out.end = true;
        if (!readText(out)) return cut();
        stop_ = Stop::endRecord;
        return true;
    }
    out.scale = b;

    uint8_t n = 0;
    if (!nextByte(n)) return cut();
    out.robotsInStream = n;
    for (int i = 0; i < n; ++i) {
        uint8_t e[5];
        for (uint8_t& v : e)
            if (!nextByte(v)) return cut();
        if (i < maxEntries) out.robots[i] = RobotEntry{e[0], e[1], e[2], e[3], e[4]};
    }
    out.robotCount = n < maxEntries ? n : maxEntries;

    uint8_t m = 0;
    if (!nextByte(m)) return cut();
    out.missilesInStream = m;
    for (int i = 0; i < m; ++i) {
        uint8_t e[2];
        for (uint8_t& v : e)
            if (!nextByte(v)) return cut();
        if (i < maxEntries) out.missiles[i] = MissileEntry{e[0], e[1]};
    }
    out.missileCount = m < maxEntries ? m : maxEntries;
    if (n > maxEntries || m > maxEntries) out.clipped = true;

    if (!readText(out)) return cut();
    return true;
}

Reader::Fill Reader::readFill() {
    Fill f;
    if (stop_ != Stop::endRecord) return f;
    f.blockComplete = blockLength_ == blockSize;
    for (; blockPos_ < blockLength_; ++blockPos_) {
        ++f.bytes;
        if (block_[blockPos_] == endMark) ++f.marks;
    }
    if (!atEnd_) {
        // Look at the next block without taking the reader anywhere else.
        const int64_t pos = filePos_;
        f.moreAfter = loadBlock();
        filePos_ = pos;
        blockPos_ = blockLength_ = 0;
        atEnd_ = true;
        if (stop_ == Stop::unreadable) stop_ = Stop::endRecord;
    }
    return f;
}

const char* stopName(Reader::Stop s) {
    switch (s) {
    case Reader::Stop::none: return "playing";
    case Reader::Stop::endRecord: return "end record";
    case Reader::Stop::endOfFile: return "no end record";
    case Reader::Stop::cut: return "cut record";
    case Reader::Stop::unreadable: return "unreadable";
    }
    return "";
}

}  // namespace gorvik::rec
