// Robot program files: reading them whole and safely, their text (UTF-8 or
// Latin-1) and their extension. Which language a program is in: languages.h.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/plain_file.h"
#include "scripting/loading.h"

namespace gorvik {

namespace {

// Decodes `text` as UTF-8 into Latin-1. False when it is not well-formed
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF included).
bool utf8ToLatin1(const std::string& text, std::string& out) {
    // When this returns false, out holds a partial decoding; programText then ignores it.
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int more = 0;
        uint32_t cp = 0, least = 0;
        // The lead byte sets how many continuation bytes follow, the payload bits it carries, and
        // the least code point that length may encode. C0 80 decodes to 0, which is below 0x80, so
        // it is rejected as overlong. A stray continuation byte (80 to BF) or F8 to FF as the lead
        // reaches the false return.
        if ((c & 0xE0) == 0xC0) more = 1, cp = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0) more = 2, cp = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0) more = 3, cp = c & 0x07, least = 0x10000;
        else return false;
        // Requires every continuation byte to be present. For a 2-byte text with E2 at i = 0, more
        // is 2 and 0 + 2 >= 2, so it fails.
        if (i + static_cast<size_t>(more) >= text.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto t = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // E2 82 AC gives 0x20AC, which is past 0xFF and becomes '?'. C3 A9 gives 0xE9, which stays
        // one byte.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

}  // namespace

ProgramRead readProgramFile(const std::string& path, std::string& text, std::string& problem) {
    text.clear();
    off_t size = 0;
    std::string why;
    const int fd = openPlainFile(path, size, why);
    if (fd < 0) {
        // Only ENOENT counts as missing. EINVAL gets the not-a-program line, and any other errno
        // gets its strerror text; all of these are refused.
        if (errno == ENOENT) {
            problem = "no such robot file: " + path;
            return ProgramRead::missing;
        }
        if (errno == EINVAL) problem = path + " is not a robot program file";
        else problem = "cannot read the robot file " + path + ": " + std::strerror(errno);
        return ProgramRead::refused;
    }
    // One byte more than allowed tells a file that grew, or whose size was
    // not the truth, from one that fits.
    const bool fits = static_cast<uintmax_t>(size) <= maxProgramFileBytes;
    const bool read = fits && readUpTo(fd, maxProgramFileBytes + 1, text);
    // errno is saved before close, which could change it.
    const int error = errno;
    ::close(fd);
    // The size test comes before the read-failure test, so an oversized file always gets the size
    // message, even though an oversized file was never read.
    if (!fits || (read && text.size() > maxProgramFileBytes)) {
        text.clear();
        // With 1 << 20 bytes allowed, >> 10 prints 1024.
        problem = "the robot file " + path + " is bigger than " + std::to_string(maxProgramFileBytes >> 10) + " KB";
        return ProgramRead::refused;
    }
    if (!read) {
        text.clear();
        problem = "cannot read the robot file " + path + ": " + std::strerror(error);
        return ProgramRead::refused;
    }
    return ProgramRead::read;
}

// A text that is only ASCII is valid UTF-8 and comes back unchanged. A Latin-1 byte such as a lone
// E9 fails the decoding, so all bytes are kept as they are; a byte-order mark is still dropped.
std::string programText(std::string bytes) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::string latin1;
    if (utf8ToLatin1(bytes, latin1)) return latin1;
    return bytes;
}

// Each byte from 0x80 up becomes two bytes: E9 becomes C3 A9, and the lead is always C2 or C3.
std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Only the part after the last slash is searched, so a dot in a directory name is ignored.
// "d.v/robot" gives "", "Robot.VBR" gives "vbr", and "a.tar.gz" gives "gz".
std::string programExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace gorvik
