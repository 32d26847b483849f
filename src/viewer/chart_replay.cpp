#include "viewer/chart_replay.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gorvik::view {

namespace {

// Far beyond anything a robot holds; keeps a hostile value drawable.
constexpr double farthest = 1e9;

bool number(const QJsonValue& v, double& out) {
    if (!v.isDouble()) return false;
    out = v.toDouble();
    if (!std::isfinite(out)) return false;
    out = std::clamp(out, -farthest, farthest);
    return true;
}

bool whole(const QJsonValue& v, int64_t low, int64_t high, int64_t& out) {
    double d = 0;
    if (!number(v, d) || d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high))
        return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace

void ReplayCharts::load(const std::string& recordingPath) {
    games_.clear();
    QFile f(QString::fromStdString(chartSidecarPath(recordingPath)));
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray all = f.read(static_cast<qint64>(ChartFile::maxBytes) + 4096);
    for (const QByteArray& raw : all.split('\n')) {
        if (raw.trimmed().isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(raw);
        if (!doc.isObject()) continue;
        const QJsonObject o = doc.object();
        int64_t game = 0;
        if (!whole(o.value("game"), 1, INT32_MAX, game)) continue;
        auto it = games_.find(static_cast<int32_t>(game));
        if (it == games_.end()) {
            if (games_.size() >= maxGames) continue;
            it = games_.emplace(static_cast<int32_t>(game), ChartData{}).first;
            it->second.clear(static_cast<int32_t>(game));
        }
        ChartData& data = it->second;
        int64_t v = 0;
        if (o.contains("name")) {
            ChartRobot r;
            if (!whole(o.value("robot"), 0, tableSize - 1, v)) continue;
            r.slot = static_cast<int>(v);
            r.name = o.value("name").toString().left(64).toLatin1().toStdString();
            if (whole(o.value("color"), 0, 0xFFFFFF, v)) r.color = static_cast<int32_t>(v);
            data.setRobot(r);
            continue;
        }
        const QJsonValue robots = o.value("robots");
        if (!robots.isArray() || !whole(o.value("turn"), 1, INT32_MAX, v)) continue;
        ChartTurn t;
        t.game = static_cast<int32_t>(game);
        t.turn = static_cast<int32_t>(v);
        for (const QJsonValue& e : robots.toArray()) {
            if (t.robots.size() >= static_cast<size_t>(tableSize)) break;
            const QJsonArray a = e.toArray();
            ChartSample s;
            int64_t slot = 0;
            double cpu = 0;
            if (a.size() != 4 || !whole(a.at(0), 0, tableSize - 1, slot) || !number(a.at(1), s.energy) ||
                !number(a.at(2), s.shields) || !number(a.at(3), cpu))
                continue;
            s.slot = static_cast<int>(slot);
            s.cpuUs = static_cast<int64_t>(std::max(0.0, cpu));
            t.robots.push_back(s);
        }
        data.add(t);
    }
}

const ChartData* ReplayCharts::game(int32_t game) const {
    const auto it = games_.find(game);
    return it == games_.end() ? nullptr : &it->second;
}

}  // namespace gorvik::view
