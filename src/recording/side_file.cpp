/*
 * Streams the text of a recording's side files to disk, either gzip-deflated or plain, and reads
 * it back within size bounds. add() hands lines to put(), which collects text_ and compresses it
 * in pieces into out_; writeOut() writes out_ once a piece is waiting or on a flush. A change of
 * game number flushes with Z_SYNC_FLUSH, and stop() finishes the gzip stream and closes the file.
 * Reading inflates joined gzip members up to a limit. Renaming and removing act on the recording
 * and each suffix in sideFileSuffixes().
 */
#include "recording/side_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/plain_file.h"

namespace gorvik {

namespace {

// Text is compressed in pieces of this size, and bytes are written out once
// this many are waiting: a few writes a second in a fast match.
constexpr size_t pieceBytes = size_t{256} << 10;
// A deflated file read back holds at most this many bytes per byte of text
// (deflate gains far more on this text; a file that claims more is no side
// file the game wrote).
constexpr size_t gzipHeader = 64;

// Loops over partial writes and retries on EINTR; an error or a zero-byte write gives false,
// leaving errno from write in the error case.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int openSideFileForWriting(const std::string& path) {
    // An embedded NUL would cut the path short at c_str().
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    // No O_TRUNC: what is found there is looked at before it is emptied.
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    // The file is emptied only after it is shown to be a regular file outside the kernel's file
    // systems. O_NONBLOCK keeps a FIFO from making the open wait.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || onKernelFileSystem(fd) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

struct SideFile::Deflater {
    z_stream s{};
    bool ready = false;
    Deflater() {
        // 15 + 16: a gzip stream, which zcat and browsers read as well.
        ready = deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready) deflateEnd(&s);
    }
};

SideFile::SideFile(size_t limit, std::string what, bool deflated)
    : limit_(limit), what_(std::move(what)), deflated_(deflated) {}

SideFile::~SideFile() { stop(); }

bool SideFile::start(const std::string& path) {
    // An earlier file is finished and closed first, so its gzip trailer is written.
    stop();
    written_ = 0;
    capped_ = failed_ = false;
    game_ = 0;
    text_.clear();
    out_.clear();
    fd_ = openSideFileForWriting(path);
    if (fd_ < 0) return false;
    if (deflated_) {
        z_ = std::make_unique<Deflater>();
        if (!z_->ready) {
            z_.reset();
            ::close(fd_);
            fd_ = -1;
            return false;
        }
    }
    return true;
}

void SideFile::put(std::string_view text) {
    text_.append(text);
    // written_ counts text before compression, which is what limit_ is measured against.
    written_ += text.size();
    if (text_.size() >= pieceBytes) compress(Z_NO_FLUSH);
}

void SideFile::add(std::string_view lines, int32_t game, std::string_view note) {
    // Empty input returns here, before it can change game_.
    if (!active() || capped_ || lines.empty()) return;
    if (game != game_) {
        // For example, lines of game 2 after game 1 first sync-flush game 1's text so it can be
        // read from the file at once.
        if (game_ != 0) flush();  // the earlier game is over
        game_ = game;
    }
    // For example, with 10 bytes left under the limit, 20 bytes of lines set capped_ and write the
    // note in their place, even though the note itself passes the limit; every later add returns
    // at once.
    if (written_ + lines.size() > limit_) {
        capped_ = true;
        put(note);
        return;
    }
    put(lines);
}

void SideFile::compress(int mode) {
    if (!deflated_) {
        out_.append(text_);
        text_.clear();
    } else if (z_) {
        z_stream& s = z_->s;
        s.next_in = reinterpret_cast<Bytef*>(text_.data());
        s.avail_in = static_cast<uInt>(text_.size());
        char buf[65536];
        int r;
        do {
            s.next_out = reinterpret_cast<Bytef*>(buf);
            s.avail_out = sizeof buf;
            r = deflate(&s, mode);
            out_.append(buf, sizeof buf - s.avail_out);
        } while (r == Z_OK && (s.avail_in > 0 || s.avail_out == 0));
        text_.clear();
    }
    // Under Z_NO_FLUSH bytes are written only when a full piece waits; flush and finish always
    // write what there is.
    if (out_.size() >= pieceBytes || mode != Z_NO_FLUSH) writeOut();
}

void SideFile::writeOut() {
    if (out_.empty() || fd_ < 0) return;
    // After one failed write, later bytes are dropped rather than tried again; failed_ stays set
    // until start().
    if (!failed_ && !writeAll(fd_, out_.data(), out_.size())) failed_ = true;
    out_.clear();
}

void SideFile::flush() {
    if (!active()) return;
    compress(Z_SYNC_FLUSH);
}

void SideFile::stop() {
    if (!active()) return;
    compress(Z_FINISH);
    z_.reset();
    ::close(fd_);
    fd_ = -1;
}

bool readSideFile(const std::string& path, size_t limit, std::string& text) {
    text.clear();
    if (path.find('\0') != std::string::npos) return false;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || onKernelFileSystem(fd)) {
        ::close(fd);
        return false;
    }
    // Deflated text is never bigger than the text plus its framing.
    std::string raw;
    // A deflated file is never larger than its text plus framing, so reading more than this bound
    // cannot add text within the limit.
    const bool read = readUpTo(fd, limit + limit / 8 + gzipHeader, raw);
    ::close(fd);
    if (!read) return false;
    // 0x1F 0x8B are the gzip magic bytes; anything else is taken as plain text and cut to the
    // limit.
    if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0x1F || static_cast<unsigned char>(raw[1]) != 0x8B) {
        text = raw.substr(0, limit);
        return true;
    }
    z_stream s{};
    if (inflateInit2(&s, 15 + 16) != Z_OK) return false;
    s.next_in = reinterpret_cast<Bytef*>(raw.data());
    s.avail_in = static_cast<uInt>(raw.size());
    char buf[65536];
    while (text.size() < limit) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        // Output room is capped at what the limit still allows, so text never grows past limit.
        s.avail_out = static_cast<uInt>(std::min(sizeof buf, limit - text.size()));
        const int r = inflate(&s, Z_NO_FLUSH);
        text.append(buf, static_cast<size_t>(reinterpret_cast<char*>(s.next_out) - buf));
        if (r == Z_STREAM_END && s.avail_in > 0) {
            // Another gzip member follows (files joined together).
            if (inflateReset(&s) != Z_OK) break;
            continue;
        }
        // A damaged or truncated stream still returns true, with the text inflated before the
        // fault.
        if (r != Z_OK) break;  // the end, a cut or damaged stream: what came before stays
    }
    inflateEnd(&s);
    return true;
}

std::vector<std::string_view> sideFileLines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Lines may end in CRLF; for example, "a\r\n\nb" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        at = end + 1;
    }
    return out;
}

const std::vector<std::string>& sideFileSuffixes() {
    // Only the roster is listed without ".gz", matching RosterFile's plain, undeflated SideFile.
    static const std::vector<std::string> suffixes = {".console.jsonl.gz", ".charts.jsonl.gz", ".draw.jsonl.gz",
                                                      ".roster.jsonl"};
    return suffixes;
}

namespace {
bool isRegular(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}
}  // namespace

bool renameRecordingFiles(const std::string& from, const std::string& to) {
    // When the recording cannot be moved, its side files are removed so that none outlive it under
    // the old name.
    if (!isRegular(from) || std::rename(from.c_str(), to.c_str()) != 0) {
        removeSideFiles(from);
        return false;
    }
    for (const std::string& s : sideFileSuffixes()) {
        const std::string a = from + s, b = to + s;
        if (isRegular(a)) {
            // A side file that cannot be renamed is removed instead of being left behind.
            if (std::rename(a.c_str(), b.c_str()) != 0) std::remove(a.c_str());
        } else if (isRegular(b)) {
            // An older match's file of that name would pass for this one's.
            std::remove(b.c_str());
        }
    }
    return true;
}

void removeSideFiles(const std::string& recordingPath) {
    for (const std::string& s : sideFileSuffixes()) {
        const std::string p = recordingPath + s;
        if (isRegular(p)) std::remove(p.c_str());
    }
}

}  // namespace gorvik
