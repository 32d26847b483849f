// Small helpers the windows share.
#pragma once

#include <functional>
#include <string>

#include <QPoint>
#include <QRect>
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

// Where a window of `size` (frame included) opens beside its owner's frame
// `owner` on the screen's free area `screen`: to the right, else to the
// left, else below, else above; where it fits nowhere beside, over `spare`
// (the part of the owner it may cover, the arena), starting at its top left
// corner and never past it to the right; a window larger than `spare` still
// starts there. The point is the frame's top left corner.
QPoint placeBeside(const QRect& owner, QSize size, const QRect& spare, const QRect& screen);

}  // namespace gorvik
