/*
 * Builds gorview's option table and checks the whole command line. Each option's callback writes
 * into a ViewerOptions and a Given tally. Once parsing succeeds, check() rejects combinations that
 * do not go together and settles the mode and the file. readViewerCommandLine and
 * parseViewerOptions both parse and then check: the first hands the outcome to options::answer to
 * print, the second returns it to the caller. checkRecording refuses unopenable and sparse files.
 * runInfo and runExport call it before reading anything, and map failures to exit statuses 1 and
 * 2.
 */
#include "viewer/gorview_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/plain_file.h"
#include "options/options.h"
#include "viewer/export.h"
#include "viewer/summary.h"

namespace gorvik::view {

namespace {

// What was named on the command line but cannot be read back from ViewerOptions. For example,
// scale is already 1 by default, so only g.scale tells whether "--scale 1" was given.
struct Given {
    bool info = false, exportTo = false, exportHtml = false, scale = false;
    std::vector<std::string> files;
};

// The callbacks hold references to `o` and `g`, so the spec is only usable while both live; each
// parse with it fills them in.
options::Spec viewerSpec(ViewerOptions& o, Given& g) {
    options::Spec spec;
    spec.program = "gorview";
    spec.usage =
        "Usage: gorview [--play] [FILE]\n"
        "       gorview --info [--json] FILE\n"
        "       gorview --export OUT [--scale N] FILE\n"
        "       gorview --export-html OUT.html FILE\n"
        "Plays back a match recording (.rec) written by gorvik.\n"
        "\n"
        "  gorview               choose the recording in a dialog, then play it in a window\n"
        "  gorview FILE          open FILE in the window; \"Start\" or a click on the arena plays it\n";
    spec.options = {
        options::flag("--play", "start playing at once, without waiting for \"Start\"", o.play),
        options::flag("--info",
                      "print frames, games, robots, winners, duration and whether the\n"
                      "recording is complete, without a window",
                      g.info),
        options::flag("--json", "with --info: the same as JSON", o.json),
        {"--export", "OUT",
         "draw every frame as the window does: OUT ending in .gif gives an\n"
         "animated GIF, any other OUT a new or empty folder of PNG frames\n"
         "(frame-000001.png, ...)",
         [&o, &g](const std::string& v) {
             // An empty OUT is not refused here; check() reports it once the whole line is known.
             g.exportTo = true;
             o.out = v;
             return std::string();
         }},
        options::number("--scale", "N", "with --export: enlarge the 256 x 256 view N times (1 to 8)", 1, maxScale,
                        "a whole number from 1 to " + std::to_string(maxScale),
                        [&o, &g](int32_t n) {
                            o.scale = n;
                            g.scale = true;
                        }),
        {"--export-html", "OUT",
         "write one HTML file that plays the recording in any web\n"
         "browser, from disk or from a web host (play, pause, seek,\n"
         "speed); nothing else is needed beside it",
         [&o, &g](const std::string& v) {
             // Unlike --export, an empty name is refused during parsing itself.
             if (v.empty()) return std::string("--export-html needs the name of the HTML file to write");
             g.exportHtml = true;
             o.out = v;
             return std::string();
         }},
    };
    // Every non-option argument is collected; how many there may be is decided in check(), so
    // "gorview a b" fails there.
    spec.operand = [&g](const std::string& file) {
        g.files.push_back(file);
        return std::string();
    };
    spec.notes = "Exit status: 0 done, 1 writing the export failed, 2 bad command line or unreadable file.\n";
    return spec;
}

// The checks of the whole command line.
std::string check(ViewerOptions& o, const Given& g) {
    // --export-html is settled first and alone, so its own message wins over the general conflict
    // rules below.
    if (g.exportHtml) {
        if (g.info || g.exportTo || o.play || g.scale || o.json) return "--export-html goes with no other option";
        // No file gives "needs a recording file"; two or more give "one recording at a time".
        if (g.files.size() != 1) return g.files.empty() ? "--export-html needs a recording file" : "one recording at a time";
        o.file = g.files[0];
        o.mode = ViewerOptions::Mode::exportHtml;
        return {};
    }
    // Conflicts are reported before missing files, so "--info --export x" with no recording names
    // the conflict.
    if (g.info && g.exportTo) return "--info and --export cannot be used together";
    if (o.json && !g.info) return "--json goes with --info";
    if (o.play && (g.info || g.exportTo)) return "--play goes with the window only";
    if (g.scale && !g.exportTo) return "--scale goes with --export";
    if (g.exportTo && o.out.empty()) return "--export needs a GIF file name or a folder";
    if (g.files.size() > 1) return "one recording at a time";
    if ((g.info || g.exportTo) && g.files.empty())
        return std::string(g.info ? "--info" : "--export") + " needs a recording file";
    // Window mode may have no file; the open dialog then asks for one.
    if (!g.files.empty()) o.file = g.files[0];
    o.mode = g.info ? ViewerOptions::Mode::info : g.exportTo ? ViewerOptions::Mode::exportPictures : ViewerOptions::Mode::window;
    return {};
}

}  // namespace

// Throwaway options exist only so the spec can be built for its help text.
std::string viewerUsage() {
    ViewerOptions o;
    Given g;
    return options::helpText(viewerSpec(o, g));
}

int readViewerCommandLine(const std::vector<std::string>& args, ViewerOptions& o, std::ostream& out,
                          std::ostream& err) {
    Given g;
    const options::Spec spec = viewerSpec(o, g);
    // check() runs only when parsing says to run, so --help or --version is answered even
    // alongside conflicting options.
    options::Result r = options::parse(spec, args);
    if (r.outcome == options::Outcome::run) {
        r.error = check(o, g);
        if (!r.error.empty()) r.outcome = options::Outcome::error;
    }
    return options::answer(spec, r, out, err);
}

bool parseViewerOptions(const std::vector<std::string>& args, ViewerOptions& o, std::string& error) {
    Given g;
    const options::Result r = options::parse(viewerSpec(o, g), args);
    switch (r.outcome) {
    case options::Outcome::error:
        error = r.error;
        return false;
    // Help and version skip check() entirely; the caller acts on the mode.
    case options::Outcome::help:
        o.mode = ViewerOptions::Mode::help;
        return true;
    case options::Outcome::version:
        o.mode = ViewerOptions::Mode::version;
        return true;
    case options::Outcome::run:
        break;
    }
    error = check(o, g);
    return error.empty();
}

bool checkRecording(const std::string& path, std::string& error) {
    // Non-blocking, so naming a pipe cannot hang the viewer; only a file on
    // a disk, so a link to /proc/self/pagemap cannot keep it reading.
    off_t size = 0;
    const int fd = openPlainFile(path, size, error);
    if (fd < 0) {
        // Reads errno right after the failed open and replaces the message when it is EINVAL.
        if (errno == EINVAL) error = path + " is not a recording file";
        return false;
    }
    // The writer only ever appends whole blocks of data: a file with holes
    // (a sparse file of any size) was not written by it, and reading its
    // made-up zeros would take the viewer a long time.
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    ::close(fd);
    // SEEK_HOLE gives the offset of the first hole; a file without holes reports its end, which
    // equals `size`. A 10 MB file whose first hole is at 4096 is refused. When lseek fails (-1),
    // no hole test is made and the file passes.
    if (hole >= 0 && hole < size) {
        error = path + " is not a recording file (it has holes)";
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
    // The divisor for the progress percentage. It is 1 when stat fails or the file is empty, so
    // there is never a division by zero. With 2,000,000 bytes and 500,000 read, the line shows 25
    // %.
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
    // Blanks the progress line so the final message starts on a clean line.
    if (progress) err << "\r                                        \r";
    if (!r.ok) {
        err << "gorview: " << r.error << "\n";
        // Exit 1 once some pictures were written or the error begins "cannot write"; any other
        // failure gives 2.
        return r.pictures > 0 || r.error.starts_with("cannot write") ? 1 : 2;
    }
    err << "gorview: " << r.frames << " frames written to " << o.out
        << (exportFormat(o.out) == ExportFormat::gif ? " (" + std::to_string(r.pictures) + " GIF images)" : std::string()) << "\n";
    return 0;
}

}  // namespace gorvik::view
