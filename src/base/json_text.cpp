#include "base/json_text.h"

#include <cstdint>

namespace gorvik {

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point;
// 0 when the bytes there are not one (overlong forms, surrogates and code
// points past U+10FFFF included).
size_t utf8Sequence(std::string_view s, size_t at, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    size_t n = 0;
    char32_t min = 0;
    // Example: bytes C3 A9. 0xC3 lies in C2..DF, so n=2, cp=0x03 and min=0x80. The loop then gives
    // cp=(0x03<<6)|0x29=0xE9. Lead bytes 0xC0 and 0xC1 are excluded because they could only start
    // an overlong form.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text yields 0, so its lead byte falls back to its
    // Latin-1 character.
    if (at + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    // The `min` check rejects overlong forms. For example, E0 80 80 decodes to 0, which is below
    // 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void appendHex4(std::string& out, uint32_t v) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(v >> shift) & 15];
}

void appendCharacter(std::string& out, char32_t cp, JsonOut as) {
    if (cp == '"' || cp == '\\') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp == '\n') {
        out += "\\n";
    } else if (cp == '\r') {
        out += "\\r";
    } else if (cp == '\t') {
        out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
        appendHex4(out, cp);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (as == JsonOut::ascii) {
        if (cp > 0xFFFF) {
            // Example: U+1F600 gives v=0xF600, then high 0xD800+0x3D=0xD83D and low
            // 0xDC00+0x200=0xDE00.
            const char32_t v = cp - 0x10000;
            appendHex4(out, 0xD800 + (v >> 10));
            appendHex4(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendHex4(out, cp);
        }
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void appendJsonChars(std::string& out, std::string_view text, TextFrom from, JsonOut as) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        if (from == TextFrom::utf8 && cp >= 0x80) {
            char32_t decoded = 0;
            // A byte that starts no valid sequence keeps n=1. Any continuation bytes after it are
            // then taken one by one, each as its Latin-1 character.
            if (const size_t len = utf8Sequence(text, i, decoded)) n = len, cp = decoded;
        }
        appendCharacter(out, cp, as);
        i += n;
    }
}

void appendJsonString(std::string& out, std::string_view text, TextFrom from, JsonOut as) {
    out += '"';
    appendJsonChars(out, text, from, as);
    out += '"';
}

std::string jsonString(std::string_view text, TextFrom from, JsonOut as) {
    std::string out;
    // Reserves room for the two quotes plus one byte per input byte. Escapes and multi-byte output
    // can still grow the string past that.
    out.reserve(text.size() + 2);
    appendJsonString(out, text, from, as);
    return out;
}

}  // namespace gorvik
