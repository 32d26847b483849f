#include "viewer/gorview_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "viewer/export.h"
#include "viewer/summary.h"

namespace gorvik::view {

const char* viewerUsage() {
    return "Usage: gorview [--play] [FILE]\n"
           "       gorview --info [--json] FILE\n"
           "       gorview --export OUT [--scale N] FILE\n"
           "       gorview --export-html OUT.html FILE\n"
           "Plays back a match recording (.rec) written by gorvik.\n"
           "\n"
           "  gorview               choose the recording in a dialog, then play it in a window\n"
           "  gorview FILE          open FILE in the window; \"Start\" or a click on the arena plays it\n"
           "  --play                start playing at once, without waiting for \"Start\"\n"
           "  --info FILE           print frames, games, robots, winners, duration and whether the\n"
           "                        recording is complete, without a window\n"
           "  --json                with --info: the same as JSON\n"
           "  --export OUT FILE     draw every frame as the window does: OUT ending in .gif gives an\n"
           "                        animated GIF, any other OUT a new or empty folder of PNG frames\n"
           "                        (frame-000001.png, ...)\n"
           "  --export-html OUT FILE  write one HTML file that plays the recording in any web\n"
           "                        browser, from disk or from a web host (play, pause, seek,\n"
           "                        speed); nothing else is needed beside it\n"
           "  --scale N             with --export: enlarge the 256 x 256 view N times (1 to 8)\n"
           "  --help                this text\n"
           "\n"
           "Exit status: 0 done, 1 writing the export failed, 2 bad command line or unreadable file.\n";
}

bool parseViewerOptions(const std::vector<std::string>& args, ViewerOptions& o, std::string& error) {
    bool info = false, exportTo = false, exportHtml = false, scaleGiven = false, endOfOptions = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            endOfOptions = true;
        } else if (a == "--help" || a == "-h") {
            o.mode = ViewerOptions::Mode::help;
            return true;
        } else if (a == "--info") {
            info = true;
        } else if (a == "--play") {
            o.play = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--export-html") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--export-html needs the name of the HTML file to write";
                return false;
            }
            exportHtml = true;
            o.out = args[++i];
        } else if (a == "--export" || a == "--scale") {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            const std::string& v = args[++i];
            if (a == "--export") {
                exportTo = true;
                o.out = v;
            } else {
                const char* end = v.data() + v.size();
                auto [p, ec] = std::from_chars(v.data(), end, o.scale);
                if (ec != std::errc() || p != end || o.scale < 1 || o.scale > maxScale) {
                    error = "--scale needs a whole number from 1 to " + std::to_string(maxScale);
                    return false;
                }
                scaleGiven = true;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (info && exportTo) {
        error = "--info and --export cannot be used together";
        return false;
    }
    if (exportHtml && (info || exportTo || o.play || scaleGiven || o.json)) {
        error = "--export-html goes with no other option";
        return false;
    }
    if (exportHtml) {
        if (files.size() != 1) {
            error = files.empty() ? "--export-html needs a recording file" : "one recording at a time";
            return false;
        }
        o.file = files[0];
        o.mode = ViewerOptions::Mode::exportHtml;
        return true;
    }
    if (o.json && !info) {
        error = "--json goes with --info";
        return false;
    }
    if (o.play && (info || exportTo)) {
        error = "--play goes with the window only";
        return false;
    }
    if (scaleGiven && !exportTo) {
        error = "--scale goes with --export";
        return false;
    }
    if (exportTo && o.out.empty()) {
        error = "--export needs a GIF file name or a folder";
        return false;
    }
    if (files.size() > 1) {
        error = "one recording at a time";
        return false;
    }
    if ((info || exportTo) && files.empty()) {
        error = std::string(info ? "--info" : "--export") + " needs a recording file";
        return false;
    }
    if (!files.empty()) o.file = files[0];
    o.mode = info ? ViewerOptions::Mode::info : exportTo ? ViewerOptions::Mode::exportPictures : ViewerOptions::Mode::window;
    return true;
}

bool checkRecording(const std::string& path, std::string& error) {
    // Non-blocking, so naming a pipe cannot hang the viewer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        error = path + " is not a recording file";
        return false;
    }
    return true;
}

int runInfo(const ViewerOptions& o, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!checkRecording(o.file, error)) {
        err << "gorview: " << error << "\n";
        return 2;
    }
    const Summary s = summarize(o.file);
    out << (o.json ? summaryJson(o.file, s) : summaryText(o.file, s));
    return 0;
}

int runExport(const ViewerOptions& o, std::ostream& err, bool progress) {
    std::string error;
    if (!checkRecording(o.file, error)) {
        err << "gorview: " << error << "\n";
        return 2;
    }
    struct stat st {};
    const double size = ::stat(o.file.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<double>(st.st_size) : 1;
    ExportOptions e;
    e.recording = o.file;
    e.out = o.out;
    e.scale = o.scale;
    if (progress)
        e.progress = [&](int64_t frames, int64_t bytes) {
            err << "\rexporting: " << frames << " frames, " << static_cast<int>(100 * static_cast<double>(bytes) / size)
                << " %   " << std::flush;
        };
    const ExportResult r = exportRecording(e);
    if (progress) err << "\r                                        \r";
    if (!r.ok) {
        err << "gorview: " << r.error << "\n";
        return r.pictures > 0 || r.error.starts_with("cannot write") ? 1 : 2;
    }
    err << "gorview: " << r.frames << " frames written to " << o.out
        << (isGifName(o.out) ? " (" + std::to_string(r.pictures) + " GIF images)" : std::string()) << "\n";
    return 0;
}

}  // namespace gorvik::view
