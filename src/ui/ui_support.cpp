#include "ui/ui_support.h"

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

}  // namespace gorvik
