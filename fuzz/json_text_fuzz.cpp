// libFuzzer target: arbitrary bytes written as a JSON string, read as game
// text (Latin-1) and as a name from the system (UTF-8, possibly broken), in
// both output forms. The result must be one well-formed JSON string whose
// characters are the input's: read back here by a strict decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_text.h"

using namespace gorvik;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Decodes well-formed UTF-8 strictly; aborts on anything else.
std::u32string utf8Chars(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        check(n > 0 && i + n <= s.size());
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            check((b & 0xC0) == 0x80);
            cp = (cp << 6) | (b & 0x3F);
        }
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        check(cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
        out += cp;
        i += n;
    }
    return out;
}

unsigned hex4(const std::u32string& s, size_t at) {
    check(at + 4 <= s.size());
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char32_t c = s[at + k];
        check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return v;
}

// The characters of one JSON string, as RFC 8259 reads it.
std::u32string jsonChars(const std::string& json, bool asciiOnly) {
    const std::u32string s = utf8Chars(json);
    check(s.size() >= 2 && s.front() == '"' && s.back() == '"');
    std::u32string out;
    for (size_t i = 1; i + 1 < s.size();) {
        const char32_t c = s[i];
        check(c >= 0x20 && c != 0x7F && c != '"');
        check(!asciiOnly || c < 0x80);
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        check(i + 2 < s.size());
        const char32_t e = s[i + 1];
        i += 2;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned v = hex4(s, i);
            i += 4;
            if (v >= 0xD800 && v <= 0xDBFF) {
                check(i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u');
                const unsigned low = hex4(s, i + 2);
                check(low >= 0xDC00 && low <= 0xDFFF);
                v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            } else {
                check(v < 0xDC00 || v > 0xDFFF);
            }
            out += static_cast<char32_t>(v);
            break;
        }
        default: check(false);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::u32string latin1;
    for (unsigned char c : text) latin1 += c;
    for (JsonOut as : {JsonOut::utf8, JsonOut::ascii}) {
        const bool ascii = as == JsonOut::ascii;
        check(jsonChars(jsonString(text, TextFrom::latin1, as), ascii) == latin1);
        // As a name: every well-formed sequence is its character, any other
        // byte its Latin-1 one; so nothing is lost and only bytes >= 0x80
        // can read differently.
        const std::u32string name = jsonChars(jsonString(text, TextFrom::utf8, as), ascii);
        check(name.size() <= text.size());
        size_t ascii0 = 0, ascii1 = 0;
        for (unsigned char c : text) ascii0 += c < 0x80;
        for (char32_t c : name) ascii1 += c < 0x80;
        check(ascii0 == ascii1);
    }
    return 0;
}
