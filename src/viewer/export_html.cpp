// gorview --export-html: the recording inside the spectator's page, in one
// file that plays in any browser.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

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
    QFile in(QString::fromStdString(o.file));
    if (!in.open(QIODevice::ReadOnly)) {
        err << "gorview: cannot read " << o.file << "\n";
        return 2;
    }
    if (in.size() > maxRecordingBytes) {
        err << "gorview: " << o.file << " is bigger than " << (maxRecordingBytes >> 20) << " MB\n";
        return 2;
    }
    const QByteArray recording = in.read(maxRecordingBytes);
    const QByteArray page = web::recordingPage(recording, QFileInfo(in.fileName()).fileName());
    if (page.isEmpty()) {
        err << "gorview: the page is missing from this program\n";
        return 1;
    }
    // Written whole or not at all.
    QSaveFile out(QString::fromStdString(o.out));
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size() || !out.commit()) {
        err << "gorview: cannot write " << o.out << ": " << out.errorString().toStdString() << "\n";
        return 1;
    }
    err << "gorview: " << o.out << " plays " << o.file << " in a browser (" << page.size() / 1024 << " KB)\n";
    return 0;
}

}  // namespace gorvik::view
