// Small helpers the windows share.
#pragma once

#include <functional>
#include <string>

#include <QString>

namespace gorvik {

// Shows a modal message box (text, title). The window's own shows a real box;
// tests put a recorder in its place.
using MessageFn = std::function<void(const std::string& text, const std::string& title)>;

// Texts of the game (names, log lines, messages) are 8-bit Latin-1.
inline QString fromGame(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// CR LF line ends as a label shows them.
QString withNewlines(const std::string& text);

// The decimal number at the start of a text field (optional blanks, an
// optional sign, digits, an optional fraction; 0 when there is none),
// rounded half to even into 32 bits.
int32_t leadingInt(const QString& text);

}  // namespace gorvik
