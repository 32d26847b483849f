/*
 * Finds the program's folder from an explicit choice, then the GORVIK_HOME variable, then Qt's
 * per-user data location, and makes it absolute. makeProgramFolder also creates it. When the
 * running executable sits in a prefix with share/gorvik/robots, it seeds a new robots folder with
 * those sample files. File system errors come back through error codes rather than exceptions.
 */
#include "options/program_folder.h"

#include <cstdlib>
#include <filesystem>

#include <QStandardPaths>

namespace gorvik {

namespace fs = std::filesystem;

std::string programFolder(const std::string& given) {
    std::string folder = given;
    if (folder.empty())
        if (const char* home = std::getenv("GORVIK_HOME"); home && *home) folder = home;
    if (folder.empty()) {
        // The per-user data folder of an application named "gorvik", whatever
        // this program is called.
        const std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
        folder = (fs::path(data) / "gorvik").string();
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    // When absolute fails, the folder is returned as it was, possibly relative.
    return ec ? folder : absolute.string();
}

std::string makeProgramFolder(const std::string& given) {
    const std::string folder = programFolder(given);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The executable's path, read from /proc; when it cannot be read, no samples are copied.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) copySampleRobots(folder, sampleRobotsFor(self.string()));
    return folder;
}

std::string sampleRobotsFor(const std::string& program) {
    const fs::path dir = fs::path(program).parent_path();
    std::error_code ec;
    // PREFIX/bin/gorvik or PREFIX/libexec/gorvik/gorvik-window.
    for (const fs::path& prefix : {dir.parent_path(), dir.parent_path().parent_path()}) {
        const fs::path samples = prefix / "share" / "gorvik" / "robots";
        if (fs::is_directory(samples, ec)) return samples.string();
    }
    return {};
}

int copySampleRobots(const std::string& folder, const std::string& samples) {
    if (samples.empty()) return 0;
    const fs::path target = fs::path(folder) / "robots";
    std::error_code ec;
    // Anything already there (a folder, a file, a link) is the player's.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found || !fs::create_directory(target, ec))
        return 0;
    int copied = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(samples, ec)) {
        // Only regular files are copied; subfolders and anything else are skipped.
        if (!e.is_regular_file(ec)) continue;
        if (fs::copy_file(e.path(), target / e.path().filename(), fs::copy_options::skip_existing, ec)) ++copied;
    }
    return copied;
}

}  // namespace gorvik
