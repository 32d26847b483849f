// The charts' cost in the window: taking one turn's sample of every robot
// (what a turn adds to the game's time) and painting a chart of a long game
// of a full arena (at most ten times a second while the charts are shown).
//
//   bench_charts
// reports the time of one turn's sample of 101 robots (ChartsSampleTurn,
// with and without the line of the file beside a recording) and of one
// paint of a chart of 10 or 101 robots over 20000 turns (ChartsPaint/N).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "engine/world.h"
#include "recording/chart_sidecar.h"
#include "viewer/chart_series.h"
#include "viewer/chart_view.h"

using namespace gorvik;

namespace {

ChartTurn fullTurn(int32_t turn) {
    ChartTurn t;
    t.game = 1;
    t.turn = turn;
    for (int slot = 0; slot < tableSize; ++slot)
        t.robots.push_back({slot, 1000.0 - (turn * (slot + 1)) % 997 * 0.5, 1000.0 - turn % 1000, (turn * 37 + slot) % 900});
    return t;
}

void ChartsSampleTurn(benchmark::State& state) {
    const bool withFile = state.range(0) != 0;
    ChartData data;
    data.clear(1);
    int32_t turn = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const ChartTurn t = fullTurn(++turn);
        data.add(t);
        if (withFile) bytes += chartTurnJson(t).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetLabel(withFile ? "with the file's line" : "charts only");
}
BENCHMARK(ChartsSampleTurn)->Arg(0)->Arg(1);

void ChartsPaint(benchmark::State& state) {
    int argc = 1;
    char arg0[] = "bench_charts";
    char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ChartData data;
    data.clear(1);
    const int robots = static_cast<int>(state.range(0));
    for (int slot = 0; slot < robots; ++slot) data.setRobot({slot, "Robot." + std::to_string(slot), slot * 0x020305});
    for (int32_t t = 1; t <= 20000; ++t) {
        ChartTurn turn = fullTurn(t);
        turn.robots.resize(static_cast<size_t>(robots));
        data.add(turn);
    }
    {
        ChartView view(ChartQuantity::energy);
        view.setData(&data);
        view.resize(640, 200);
        QImage image(view.size(), QImage::Format_RGB32);
        for (auto _ : state) {
            view.render(&image);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}
BENCHMARK(ChartsPaint)->Arg(10)->Arg(101)->Unit(benchmark::kMillisecond);

}  // namespace
