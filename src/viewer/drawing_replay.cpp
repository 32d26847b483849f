#include "viewer/drawing_replay.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "recording/console_sidecar.h"

namespace gorvik::view {

namespace {

bool number(const QJsonValue& v, double& out) {
    if (!v.isDouble()) return false;
    out = std::clamp(v.toDouble(), -DrawLimits::farthest, DrawLimits::farthest);
    return std::isfinite(out);
}

// One shape as the game writes it: [kind, numbers..., color], a text's
// text in place of the third number.
bool readShape(const QJsonArray& a, DrawShape& s) {
    if (a.isEmpty() || !drawKindNamed(a.at(0).toString().toStdString(), s.kind)) return false;
    const bool text = s.kind == DrawShape::Kind::Text;
    const int size = s.kind == DrawShape::Kind::Circle || text ? 5 : 6;
    if (a.size() != size) return false;
    const QJsonValue color = a.at(size - 1);
    if (!number(a.at(1), s.a) || !number(a.at(2), s.b) || !color.isDouble()) return false;
    s.color = static_cast<int32_t>(color.toInteger() & 0xFFFFFF);
    if (text) {
        if (!a.at(3).isString()) return false;
        s.text = a.at(3).toString().left(static_cast<qsizetype>(DrawLimits::textChars)).toLatin1().toStdString();
        return true;
    }
    if (!number(a.at(3), s.c)) return false;
    if (s.kind == DrawShape::Kind::Circle) return true;
    return number(a.at(4), s.d);
}

bool before(const RobotDrawing& a, int game, int turn) { return a.game != game ? a.game < game : a.turn < turn; }

}  // namespace

std::vector<RobotDrawing> readDrawFile(const std::string& recordingPath) {
    std::vector<RobotDrawing> out;
    QFile f(QString::fromStdString(drawSidecarPath(recordingPath)));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray all = f.read(static_cast<qint64>(ConsoleSidecar::maxDrawBytes) + 4096);
    for (const QByteArray& raw : all.split('\n')) {
        if (raw.trimmed().isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(raw);
        if (!doc.isObject()) continue;
        const QJsonObject o = doc.object();
        const QJsonValue shapes = o.value("shapes");
        if (!shapes.isArray()) continue;
        RobotDrawing d;
        d.game = o.value("game").toInt();
        d.turn = o.value("turn").toInt();
        d.slot = o.value("robot").toInt(-1);
        d.arenaWidth = o.value("aw").toInt();
        d.arenaHeight = o.value("ah").toInt();
        if (d.slot < 0 || d.slot >= tableSize || d.arenaWidth <= 0 || d.arenaHeight <= 0) continue;
        for (const QJsonValue& v : shapes.toArray()) {
            if (static_cast<int>(d.shapes.size()) >= DrawLimits::shapesPerTurn) break;
            DrawShape s;
            if (v.isArray() && readShape(v.toArray(), s)) d.shapes.push_back(std::move(s));
        }
        if (!d.shapes.empty()) out.push_back(std::move(d));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RobotDrawing& a, const RobotDrawing& b) { return before(a, b.game, b.turn); });
    return out;
}

void ReplayDrawings::load(const std::string& recordingPath) { all_ = readDrawFile(recordingPath); }

std::vector<const RobotDrawing*> ReplayDrawings::at(int game, int turn) const {
    std::vector<const RobotDrawing*> out;
    auto it = std::lower_bound(all_.begin(), all_.end(), 0,
                               [&](const RobotDrawing& d, int) { return before(d, game, turn); });
    for (; it != all_.end() && it->game == game && it->turn == turn; ++it) out.push_back(&*it);
    return out;
}

}  // namespace gorvik::view
