// Reading a recording back, record by record. The file is read one 1024-byte
// block at a time and never held open between blocks, so a recording that is
// still being written can be read, and a reader costs no open file.
//
// A recording is outside input. Whatever its bytes say, the reader keeps its
// tables within their 101 entries, keeps each text within a fixed length and
// stops at the end of the file:
// - a count above 101 is read through (its entries are consumed, so the
//   records after it stay where the writer put them) but only the first 101
//   entries are kept, and the record is marked `clipped`;
// - a text longer than maxTextBytes keeps its first maxTextBytes bytes; the
//   rest is consumed up to its 0 and dropped, and the record is `clipped`;
// - a record cut by the end of the file (a match that was interrupted, a
//   damaged file) is not handed out at all: next() answers End::cut.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gorvik::rec {

constexpr int maxEntries = 101;                 // robot and missile tables: entries 0..100
constexpr size_t maxTextBytes = 64 * 1024;      // one record's text

struct RobotEntry {
    uint8_t x = 0, y = 0, body = 0, radar = 0, gun = 0;
    bool operator==(const RobotEntry&) const = default;
};

struct MissileEntry {
    uint8_t x = 0, y = 0;
    bool operator==(const MissileEntry&) const = default;
};

// One frame (a recorded turn), or the end record: then only `text` is set.
struct Record {
    bool end = false;
    int scale = 0;            // the scale byte (never 255: that is the end mark)
    int robotCount = 0;       // entries kept, 0..101
    int missileCount = 0;     // entries kept, 0..101
    int robotsInStream = 0;   // the counts as the stream gave them, 0..255
    int missilesInStream = 0;
    bool clipped = false;     // a count or the text exceeded its table
    std::array<RobotEntry, maxEntries> robots{};
    std::array<MissileEntry, maxEntries> missiles{};
    std::string text;         // single-byte text as recorded (CR LF line ends)
};

class Reader {
public:
    // How the stream stopped; none while records keep coming.
    enum class Stop {
        none,
        endRecord,  // the end record was read (and handed out)
        endOfFile,  // the file ended between two records: no end record
        cut,        // the file ended inside a record, which was dropped
        unreadable  // the file could not be opened or read, or is not a file
    };

    explicit Reader(std::string path);

    // Reads the next record. False when there is none: see stop().
    bool next(Record& out);
    Stop stop() const { return stop_; }

    // Starts again at the first byte of the file.
    void rewind();

    // After the end record: what follows it to the end of its block. A sound
    // recording has only 255s there, a complete block and nothing after it.
    struct Fill {
        int bytes = 0;             // bytes after the end record's text end, in its block
        int marks = 0;             // how many of them are 255
        bool blockComplete = false;  // the block was a whole 1024 bytes
        bool moreAfter = false;    // the file goes on after that block
        bool sound() const { return bytes == marks && blockComplete && !moreAfter; }
    };
    Fill readFill();

    const std::string& path() const { return path_; }
    // Bytes of the stream consumed so far.
    int64_t offset() const { return consumed_; }

private:
    bool nextByte(uint8_t& b);
    bool loadBlock();
    bool readText(Record& out);

    std::string path_;
    std::array<uint8_t, 1024> block_{};
    int blockLength_ = 0;  // bytes of block_ that came from the file
    int blockPos_ = 0;     // next byte of block_; == blockLength_: read the next block
    int64_t filePos_ = 0;  // file offset of the next block to read
    int64_t consumed_ = 0;
    bool atEnd_ = false;   // no more bytes in the file
    Stop stop_ = Stop::none;
};

// "end record", "no end record", "cut record", "unreadable".
const char* stopName(Reader::Stop s);

}  // namespace gorvik::rec
