/*
 * Holds the table of language rows, VBScript first and JScript last, and the lookups over it: by
 * extension, by name, or by text when the extension names no row. languageOf tries the extension
 * first, then asks each row's claims in table order, and falls back to the last row. Only the
 * VBScript row has claims, so JScript takes any text that is not claimed. replaceEndif is
 * VBScript's preparation step.
 */
#include "scripting/languages.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "scripting/jscript/jscript_host.h"
#include "scripting/vbscript/vbscript_host.h"

namespace gorvik {

namespace {

// Lowers the text byte by byte. The cast to unsigned char keeps Latin-1 bytes above 0x7F from
// reaching tolower as negative values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Claims text that holds "end sub" or "end function" in any letter case, anywhere, including
// inside strings or comments. It needs exactly one space, so "End  Sub" with two spaces is not
// claimed.
bool hasRoutineEnds(const std::string& text) {
    const std::string l = lower(text);
    return l.find("end sub") != std::string::npos || l.find("end function") != std::string::npos;
}

std::string asItIs(const std::string& text) { return text; }

template <typename Host>
std::unique_ptr<ScriptHost> make() {
    return std::make_unique<Host>();
}

// Compiles the text on a throwaway host. Success gives a value-initialized ScriptError; failure
// gives that host's error.
template <typename Host>
ScriptError check(const std::string& text) {
    Host host;
    if (host.check(text)) return {};
    return host.error();
}

const std::array<Language, 2> table = {{
    {"VBScript", {"vbr", "vbs"}, hasRoutineEnds, replaceEndif, make<VBScriptHost>, check<VBScriptHost>,
     VBScriptHost::kTimeoutError, false},
    {"JScript", {"jsr", "js"}, nullptr, asItIs, make<JScriptHost>, check<JScriptHost>, JScriptHost::Timeout, true},
}};

}  // namespace

std::span<const Language> languages() { return table; }

const Language* languageOfExtension(std::string_view extension) {
    for (const Language& l : table)
        if (std::find(l.extensions.begin(), l.extensions.end(), extension) != l.extensions.end()) return &l;
    return nullptr;
}

// The extension wins over the text: "a.js" holding "End Sub" is JScript. For "a.txt", "End Sub"
// gives VBScript, and text without it gives JScript.
const Language& languageOf(const std::string& text, const std::string& extension) {
    if (const Language* l = languageOfExtension(extension)) return *l;
    for (const Language& l : table)
        if (l.claims && l.claims(text)) return l;
    return table.back();
}

const Language* languageNamed(std::string_view name) {
    for (const Language& l : table)
        if (l.name == name) return &l;
    return nullptr;
}

std::span<const std::string_view> textExtensions() {
    static constexpr std::string_view list[] = {"rba", "txt"};
    return list;
}

// "rba" is accepted through textExtensions even though no row lists it.
bool isProgramExtension(std::string_view extension) {
    return languageOfExtension(extension) ||
           std::find(textExtensions().begin(), textExtensions().end(), extension) != textExtensions().end();
}

// Matches inside words too, and loses the letter case: "EndIf" becomes "end if" and "sendifo"
// becomes "send ifo". Each replacement adds one byte.
std::string replaceEndif(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        if (i + 5 <= text.size() && lower(text.substr(i, 5)) == "endif") {
            out += "end if";
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace gorvik
