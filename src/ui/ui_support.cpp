#include "ui/ui_support.h"

#include <algorithm>

#include <QByteArray>

#include "base/numeric.h"

namespace gorvik {

QString withNewlines(const std::string& text) {
    QString s = fromGame(text);
    s.replace("\r\n", "\n");
    return s;
}

namespace {

double leadingNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* s = bytes.constData();
    size_t i = 0;
    while (s[i] == ' ' || s[i] == '\t') ++i;
    std::string number;
    if (s[i] == '-' || s[i] == '+') number += s[i++];
    bool digits = false;
    while (s[i] >= '0' && s[i] <= '9') {
        number += s[i++];
        digits = true;
    }
    if (s[i] == '.') {
        number += s[i++];
        while (s[i] >= '0' && s[i] <= '9') {
            number += s[i++];
            digits = true;
        }
    }
    if (!digits) return 0.0;
    return QByteArray::fromStdString(number).toDouble();  // "C" locale, whatever the user's
}

}  // namespace

int32_t leadingInt(const QString& text) { return toInt32(leadingNumber(text)); }

QPoint placeBeside(const QRect& owner, QSize size, const QRect& spare, const QRect& screen) {
    constexpr int gap = 8;
    // Beside, lined up with the owner's top (or left), held on the screen.
    const int top = std::clamp(owner.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    const int left = std::clamp(owner.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const QRect tries[] = {
        QRect(QPoint(owner.right() + 1 + gap, top), size),
        QRect(QPoint(owner.left() - gap - size.width(), top), size),
        QRect(QPoint(left, owner.bottom() + 1 + gap), size),
        QRect(QPoint(left, owner.top() - gap - size.height()), size),
    };
    for (const QRect& r : tries)
        if (screen.contains(r)) return r.topLeft();
    // Over the spare part: from its top left corner, moved left and up so
    // that it ends inside it where it can.
    const int x = std::max(spare.left(), std::min(spare.left() + gap, spare.right() + 1 - size.width()));
    const int y = std::max(spare.top(), std::min(spare.top() + gap, spare.bottom() + 1 - size.height()));
    return {x, y};
}

}  // namespace gorvik
