#include "remote/link_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QCryptographicHash>

namespace gorvik {

namespace fs = std::filesystem;

std::string escapeLinkText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string unescapeLinkText(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '\\' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        const char n = line[i + 1];
        if (n == '\\') out += '\\';
        else if (n == 'r') out += '\r';
        else if (n == 'n') out += '\n';
        else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

bool linkFolder(bool create, std::string& path, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        path = std::string(runtime) + "/gorvik";
    else
        path = "/tmp/gorvik-" + std::to_string(::geteuid());
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        error = path + " is not a private folder of this user";
        return false;
    }
    return true;
}

bool linkSocketPath(const std::string& folder, bool create, std::string& path, std::string& error) {
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec) {
        error = "no such folder: " + folder;
        return false;
    }
    std::string dir;
    if (!linkFolder(create, dir, error)) return false;
    const QByteArray name = QByteArray::fromStdString(canonical.string());
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(24);
    path = dir + "/link-" + hash.toStdString();
    return true;
}

}  // namespace gorvik
