#include "web/page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

static void initWebAssets() { Q_INIT_RESOURCE(web_assets); }

namespace gorvik::web {

QByteArray asset(const QString& name) {
    static const bool registered = (initWebAssets(), true);
    (void)registered;
    QFile f(QStringLiteral(":/web/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// JSON is valid JavaScript; with '<' written as an escape nothing inside the
// script can end it (a file name "</script>" stays a string).
QByteArray scriptLiteral(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).replace("<", "\\u003c");
}
}  // namespace

QByteArray recordingPage(const QByteArray& recording, const QString& name) {
    QByteArray page = asset(QStringLiteral("index.html"));
    const QByteArray css = "<style>\n" + asset(QStringLiteral("gorvik.css")) + "</style>";
    const QByteArray data = "<script>window.GORVIK_RECORDING = " +
                            scriptLiteral({{"name", name}, {"data", QString::fromLatin1(recording.toBase64())}}) +
                            ";</script>\n";
    const QByteArray js = data + "<script>\n" + asset(QStringLiteral("gorvik.js")) + "</script>";
    page.replace(R"(<link rel="stylesheet" href="gorvik.css">)", css);
    page.replace(R"(<script src="gorvik.js"></script>)", js);
    return page;
}

}  // namespace gorvik::web
