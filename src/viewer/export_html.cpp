// gorview --export-html: the recording inside the spectator's page, in one
// file that plays in any browser.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include "base/plain_file.h"
#include "viewer/gorview_cli.h"
#include "web/page.h"

namespace gorvik::view {

namespace {
// A bigger file is no recording of a match the page could play smoothly.
constexpr qint64 maxRecordingBytes = qint64(64) << 20;
}  // namespace

int runExportHtml(const ViewerOptions& o, std::ostream& err) {
    std::string error;
    if (!checkRecording(o.file, error)) {
        err << "gorview: " << error << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto target = fs::symlink_status(o.out, ec);
    if (!ec && target.type() != fs::file_type::regular && target.type() != fs::file_type::not_found) {
        err << "gorview: " << o.out << " exists and is not a regular file\n";
        return 2;
    }
    if (fs::equivalent(o.out, o.file, ec)) {
        err << "gorview: " << o.out << " is the recording itself\n";
        return 2;
    }
    // The names are used as the bytes they are: a file name need not be
    // UTF-8.
    off_t size = 0;
    std::string problem;
    const int fd = openPlainFile(o.file, size, problem);
    if (fd < 0) {
        err << "gorview: cannot read " << o.file << "\n";
        return 2;
    }
    if (size > maxRecordingBytes) {
        ::close(fd);
        err << "gorview: " << o.file << " is bigger than " << (maxRecordingBytes >> 20) << " MB\n";
        return 2;
    }
    std::string bytes;
    const bool read = readUpTo(fd, static_cast<size_t>(maxRecordingBytes), bytes);
    ::close(fd);
    if (!read) {
        err << "gorview: cannot read " << o.file << "\n";
        return 2;
    }
    const QByteArray recording = QByteArray::fromStdString(bytes);
    const std::string base = fs::path(o.file).filename().string();
    const QByteArray page = web::recordingPage(recording, QString::fromLocal8Bit(base.data(), static_cast<qsizetype>(base.size())));
    if (page.isEmpty()) {
        err << "gorview: the page is missing from this program\n";
        return 1;
    }
    // Written whole or not at all: a file beside it, then renamed.
    const std::string tmp = o.out + ".part";
    int out;
    do out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    while (out < 0 && errno == EINTR);
    const char* data = page.constData();
    size_t left = static_cast<size_t>(page.size());
    bool ok = out >= 0;
    while (ok && left > 0) {
        const ssize_t n = ::write(out, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    const int why = ok ? 0 : errno;
    if (out >= 0 && ::close(out) != 0 && ok) ok = false;
    if (ok && ::rename(tmp.c_str(), o.out.c_str()) != 0) ok = false;
    if (!ok) {
        if (out >= 0) ::unlink(tmp.c_str());
        err << "gorview: cannot write " << o.out << ": " << std::strerror(why ? why : errno) << "\n";
        return 1;
    }
    err << "gorview: " << o.out << " plays " << o.file << " in a browser (" << page.size() / 1024 << " KB)\n";
    return 0;
}

}  // namespace gorvik::view
