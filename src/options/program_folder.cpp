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
    return ec ? folder : absolute.string();
}

std::string makeProgramFolder(const std::string& given) {
    const std::string folder = programFolder(given);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

}  // namespace gorvik
