// The files beside a recording (console, charts, drawing, roster) as
// streams: each is opened once when the match starts, written through a
// buffer, and flushed when a game ends and when it is closed. The console,
// charts and drawing files are deflated (gzip), which makes a long match's
// side files smaller than its recording at little cost; the roster is plain
// text. docs/recording-files.md describes every format.
//
// They are opened as the recording is: never through a symbolic link, only
// a regular file (a FIFO or a device in their place is refused at once, not
// waited on), and read back only up to the size the game ever writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gorvik {

// Opens `path` for writing from its start (created, or emptied): no
// symbolic link, no FIFO or device, no waiting. -1 with errno otherwise.
int openSideFileForWriting(const std::string& path);

class SideFile {
public:
    // Past `limit` bytes of text (before compression) a match writes no
    // more; `what` names the file in the note that says so.
    SideFile(size_t limit, std::string what, bool deflated = true);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Starts the file at `path` anew; false when it cannot be written (it
    // stays inactive).
    bool start(const std::string& path);
    // Appends whole lines (each ending in '\n') of game `game`. A line of a
    // later game first flushes what the earlier one left. Past the limit a
    // last line `note` (made by the caller, ending in '\n') is written
    // instead and nothing after it.
    void add(std::string_view lines, int32_t game, std::string_view note = {});
    // Everything added so far reaches the file (readable from there).
    void flush();
    // Flushes and closes; nothing is written after it until start().
    void stop();

    bool active() const { return fd_ >= 0; }
    bool capped() const { return capped_; }
    bool failed() const { return failed_; }
    // Bytes of text taken so far (before compression).
    size_t written() const { return written_; }
    const std::string& what() const { return what_; }

private:
    void put(std::string_view text);
    void compress(int mode);
    void writeOut();
    struct Deflater;
    size_t limit_;
    std::string what_;
    bool deflated_;
    int fd_ = -1;
    int32_t game_ = 0;
    size_t written_ = 0;
    bool capped_ = false, failed_ = false;
    std::string text_;  // text not yet compressed
    std::string out_;   // bytes not yet written
    std::unique_ptr<Deflater> z_;
};

// Reads a side file: no symbolic link, regular files on a disk only, at
// most `limit` bytes of text after inflating (a deflated file is inflated,
// a plain one taken as it is; a stream cut short gives what it holds).
// False when the file is missing or unreadable.
bool readSideFile(const std::string& path, size_t limit, std::string& text);

// Each line of `text`, without its end; empty lines left out.
std::vector<std::string_view> sideFileLines(std::string_view text);

// The side files a recording may have, by the suffix added to its name.
const std::vector<std::string>& sideFileSuffixes();
// Renames a recording and every side file it has to the name `to`
// (missing side files are no fault). False when the recording itself could
// not be renamed; side files that stay behind are removed.
bool renameRecordingFiles(const std::string& from, const std::string& to);
// Removes the side files of a recording (regular files only).
void removeSideFiles(const std::string& recordingPath);

}  // namespace gorvik
