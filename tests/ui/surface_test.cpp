// The window's arena surface: robots, missiles and blasts land on the
// expected pixels, and drawing again in white leaves nothing behind.
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include "display/drawing.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "support/fakes.h"
#include "ui/arena_view.h"
#include "ui/image_surface.h"
#include "viewer/drawing_paint.h"

using namespace gorvik;

namespace {

constexpr QRgb white = 0xFFFFFFFF;

struct SurfaceTest : ::testing::Test {
    World w;
    test::FakeHostTable hosts;
    ImageSurface surface;
    Robot* r = nullptr;

    void SetUp() override {
        w.hosts = &hosts;
        w.surface = &surface;
        w.animDelay = 0;
        arena(ImageSurface::basePixels, ImageSurface::basePixels);  // one arena unit per pixel
        w.robotCount = 1;
        w.robots[0] = std::make_unique<Robot>(w);
        w.robots[0]->loadrobot("", "vbr");
        r = w.robots[0].get();
        place(100, 100, 0);
    }
    void arena(int width, int height) {
        w.arenaWidth = width;
        w.arenaHeight = height;
        updateAspects(w);
        surface.setExtent(width, height);
    }
    void place(int x, int y, int aim) {
        r->ax = x;
        r->ay = y;
        r->bodyaim = r->gunaim = r->radaraim = aim;
    }
    void colours(int32_t body, int32_t gun, int32_t radar) {
        r->interface->bodycolor = body;
        r->interface->guncolor = gun;
        r->interface->radarcolor = radar;
    }
    QRgb at(int x, int y) const { return surface.image().pixel(x, y) | 0xFF000000; }
    bool allWhite() const {
        QImage blank(surface.image().size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        return surface.image() == blank;
    }
    int nonWhite() const {
        const QImage img = surface.snapshot();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) | 0xFF000000) != white;
        return n;
    }
};

}  // namespace

TEST_F(SurfaceTest, StartsWhiteAndMapsArenaUnitsToPixels) {
    EXPECT_EQ(surface.image().size(), QSize(404, 404));
    EXPECT_TRUE(allWhite());
    EXPECT_EQ(surface.toPixel(100, 100), QPoint(100, 100));
    arena(800, 800);
    EXPECT_EQ(surface.toPixel(0, 0), QPoint(0, 0));
    EXPECT_EQ(surface.toPixel(400, 400), QPoint(202, 202));
    EXPECT_EQ(surface.toPixel(799, 799), QPoint(403, 403));
    arena(1200, 600);  // not square: each axis has its own scale
    EXPECT_EQ(surface.toPixel(600, 300), QPoint(202, 202));
}

TEST_F(SurfaceTest, RobotFacingUpLandsOnItsOutlinePoints) {
    colours(rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255));
    r->gunaim = 90;
    drawRobot(*r);
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    // Left side (88,88)-(88,112), right side (112,88)-(112,112), back along y 112.
    for (int y = 89; y <= 111; ++y) {
        EXPECT_EQ(at(88, y), red) << y;
        if (y != 100) {  // the gun crosses it at y 100
            EXPECT_EQ(at(112, y), red) << y;
        }
    }
    EXPECT_EQ(at(112, 100), green);
    for (int x = 89; x <= 111; ++x) EXPECT_EQ(at(x, 112), red) << x;
    // The front arc runs over the top, through (100, 83).
    EXPECT_EQ(at(100, 83), red);
    EXPECT_EQ(at(100, 84), white);
    // Gun at 90 degrees: (100,100) to (116,100).
    EXPECT_EQ(at(116, 100), green);
    EXPECT_EQ(at(108, 100), green);
    EXPECT_EQ(at(117, 100), white);
    // Radar arms at 0 degrees end at (95,94) and (105,94).
    EXPECT_EQ(at(95, 94), blue);
    EXPECT_EQ(at(105, 94), blue);
}

TEST_F(SurfaceTest, ColourZeroIsBlack) {
    colours(0, 0, 0);
    drawRobot(*r);
    EXPECT_EQ(at(88, 100), qRgb(0, 0, 0));
    EXPECT_EQ(at(100, 84), qRgb(0, 0, 0));  // gun at 0 degrees ends at (100, 84)
}

TEST_F(SurfaceTest, BoldPenIsTwoPixelsWide) {
    auto widthAcross = [this](int y) {
        int n = 0;
        for (int x = 80; x < 96; ++x) n += at(x, y) != white;
        return n;
    };
    drawRobot(*r);
    EXPECT_EQ(widthAcross(100), 1);
    eraseRobot(*r);
    surface.setLineWidth(2);
    drawRobot(*r);
    EXPECT_EQ(widthAcross(100), 2);
}

struct EraseCase {
    int width, height, lineWidth;
    int side = ImageSurface::basePixels;  // pixels across
    bool light = false;                   // yellow and white: drawn with a border
};

class Erasing : public SurfaceTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(Erasing, DrawnThenErasedLeavesTheImageWhite) {
    const EraseCase c = GetParam();
    arena(c.width, c.height);
    surface.setSide(c.side);
    surface.setLineWidth(c.lineWidth);
    if (c.light) colours(rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 255, 255));
    else colours(rgb(10, 20, 30), rgb(200, 0, 0), 0);
    const int points[][2] = {{100, 100}, {c.width / 2, c.height / 3}, {17, 17}, {c.width - 17, c.height - 17}};
    for (auto& p : points) {
        for (int aim = 0; aim < 360; aim += 7) {
            place(p[0], p[1], aim);
            r->gunaim = (aim * 3) % 360;
            r->radaraim = (aim * 7 + 11) % 360;
            drawRobot(*r);
            ASSERT_FALSE(allWhite());
            eraseRobot(*r);
            ASSERT_TRUE(allWhite()) << "at " << p[0] << "," << p[1] << " aim " << aim;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Arenas, Erasing,
                         ::testing::Values(EraseCase{404, 404, 1}, EraseCase{800, 800, 1}, EraseCase{800, 800, 2},
                                           EraseCase{1200, 600, 1}, EraseCase{3999, 3999, 2},
                                           EraseCase{5000, 5000, 1}, EraseCase{4000, 800, 2},
                                           EraseCase{800, 800, 1, 900}, EraseCase{800, 800, 2, 1617},
                                           EraseCase{1200, 600, 1, 1000, true}, EraseCase{800, 800, 2, 404, true},
                                           EraseCase{5000, 5000, 1, 1212}));

TEST_F(SurfaceTest, ABiggerViewScalesTheGeometryAndThePen) {
    // Twice the pixels: every outline point lands twice as far, and the pen
    // is two pixels wide (four for a bold pen).
    surface.setSide(2 * ImageSurface::basePixels);
    EXPECT_EQ(surface.image().size(), QSize(808, 808));
    EXPECT_EQ(surface.penScale(), 2);
    EXPECT_EQ(surface.toPixel(100, 100), QPoint(200, 200));
    colours(rgb(255, 0, 0), 0, 0);
    drawRobot(*r);
    const QRgb red = qRgb(255, 0, 0);
    auto across = [this](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += at(x, y) != white;
        return n;
    };
    // The left side at x 88 -> 176, two pixels wide, from y 176 to 224.
    EXPECT_EQ(at(176, 200), red);
    EXPECT_EQ(across(200, 160, 192), 2);
    EXPECT_EQ(at(200, 166), red);  // the front arc over the top, (100, 83) -> (200, 166)
    EXPECT_EQ(at(200, 160), white);
    eraseRobot(*r);
    EXPECT_TRUE(allWhite());
    surface.setLineWidth(2);
    drawRobot(*r);
    EXPECT_EQ(across(200, 160, 192), 4);
}

TEST_F(SurfaceTest, YellowAndWhiteRobotsGetAGreyBorder) {
    const QRgb grey = qRgb(128, 128, 128), yellow = qRgb(255, 255, 0);
    colours(rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 255, 255));
    drawRobot(*r);
    // The left side at x 88 in yellow, the border beside it.
    EXPECT_EQ(at(88, 100), yellow);
    EXPECT_EQ(at(87, 100), grey);
    EXPECT_EQ(at(89, 100), grey);
    // The white gun (up, to (100, 84)) shows by its border.
    EXPECT_EQ(at(99, 92), grey);
    EXPECT_EQ(at(101, 92), grey);
    eraseRobot(*r);
    EXPECT_TRUE(allWhite());
    // Dark colours need none.
    EXPECT_FALSE(needsOutline(rgb(255, 0, 0)));
    EXPECT_FALSE(needsOutline(rgb(0, 0, 255)));
    EXPECT_FALSE(needsOutline(rgb(0, 160, 0)));
    EXPECT_TRUE(needsOutline(rgb(255, 255, 0)));
    EXPECT_TRUE(needsOutline(rgb(255, 255, 255)));
    EXPECT_TRUE(needsOutline(rgb(200, 255, 200)));
}

TEST_F(SurfaceTest, ANewSizeDrawsWhatTheGameShowsAgain) {
    // A robot in a game and a missile in flight; the view grows.
    w.inGame = true;
    w.gameRobots = 1;
    colours(rgb(255, 0, 0), 0, 0);
    drawRobot(*r);
    w.missileCount = 1;
    w.missiles[0].ax = 300;
    w.missiles[0].ay = 50;
    w.missiles[0].energy = 10;
    drawMissile(w, 300, 50, colorBlack);
    surface.setRedrawHandler([this] { redrawArena(w); });
    surface.setSide(808);
    EXPECT_EQ(at(176, 200), qRgb(255, 0, 0));  // the robot, twice as far out
    EXPECT_NE(at(600 + 4, 100), white);        // the missile mark, radius 2 units = 4 pixels
    // What is shown is what the game erases next: nothing is left behind.
    eraseRobot(*r);
    drawMissile(w, 300, 50, colorWhite);
    EXPECT_TRUE(allWhite());
    // A robot that died is not drawn again.
    r->dead = true;
    surface.setSide(404);
    EXPECT_FALSE(nonWhite() == 0);  // the missile
    drawMissile(w, 300, 50, colorWhite);
    EXPECT_TRUE(allWhite());
}

TEST_F(SurfaceTest, LargeArenaRobotIsALightBlueEllipseOnANonSquareArena) {
    arena(4000, 800);
    place(2000, 400, 0);
    drawRobot(*r);
    // Radius 40 arena units: 4.04 pixels across, 20.2 up and down.
    const QPoint c = surface.toPixel(2000, 400);
    const QRgb lightBlue = qRgb(0, 0, 255);
    auto anyBlueNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(x + dx, y + dy) == lightBlue) return true;
        return false;
    };
    EXPECT_TRUE(anyBlueNear(c.x(), c.y() - 20));
    EXPECT_TRUE(anyBlueNear(c.x() + 4, c.y()));
    EXPECT_EQ(at(c.x(), c.y()), white);        // an outline only
    EXPECT_EQ(at(c.x() + 10, c.y()), white);   // narrow across
    eraseRobot(*r);
    EXPECT_TRUE(allWhite());
    // Just below the limit the full outline is drawn in the robot's colours.
    arena(3999, 3999);
    colours(rgb(255, 0, 0), 0, 0);
    place(2000, 2000, 0);
    drawRobot(*r);
    bool blue = false, red = false;
    const QImage img = surface.snapshot();
    for (int y = 0; y < 404; ++y)
        for (int x = 0; x < 404; ++x) {
            blue |= (img.pixel(x, y) | 0xFF000000) == lightBlue;
            red |= (img.pixel(x, y) | 0xFF000000) == qRgb(255, 0, 0);
        }
    EXPECT_FALSE(blue);
    EXPECT_TRUE(red);
}

TEST_F(SurfaceTest, NoAnimationDrawsNothingYetFollowsTheRobot) {
    w.animDelay = -1;
    place(150, 160, 33);
    drawRobot(*r);
    eraseRobot(*r);
    EXPECT_TRUE(allWhite());
    EXPECT_EQ(r->px, 150);
    EXPECT_EQ(r->py, 160);
    EXPECT_EQ(r->pbodyaim, 33);
}

TEST_F(SurfaceTest, BlastDiscAndMissileMarkEraseToWhite) {
    drawBlast(w, 200, 200, true);
    EXPECT_EQ(at(200, 200), qRgb(255, 191, 0));  // amber, filled
    EXPECT_EQ(at(210, 200), qRgb(255, 191, 0));
    drawBlast(w, 200, 200, false);
    EXPECT_TRUE(allWhite());
    drawMissile(w, 50, 60, colorBlack);
    EXPECT_GT(nonWhite(), 0);
    drawMissile(w, 50, 60, colorWhite);
    EXPECT_TRUE(allWhite());
}

TEST_F(SurfaceTest, ClearWipesEverything) {
    drawRobot(*r);
    drawBlast(w, 300, 300, true);
    surface.clear();
    EXPECT_TRUE(allWhite());
}

TEST_F(SurfaceTest, ChangesAreReportedOnceUntilShown) {
    int reports = 0;
    surface.setChangedHandler([&] { ++reports; });
    for (int i = 0; i < 100; ++i) surface.line(i, 0, i, 10);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(surface.dirty());
    surface.markClean();
    surface.line(0, 0, 5, 5);
    EXPECT_EQ(reports, 2);
}

TEST_F(SurfaceTest, AViewNotShownYetStillAsksAgainForLaterDrawing) {
    // A match started before the window is shown draws into a view whose
    // repaint never comes; drawing after that must still reach the screen.
    ArenaView view(surface);
    surface.line(0, 0, 5, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface.dirty(); }, 5000));
    int reports = 0;
    surface.setChangedHandler([&] { ++reports; });
    surface.line(0, 0, 9, 9);
    EXPECT_EQ(reports, 1);
}

TEST_F(SurfaceTest, FarOffCoordinatesAreClippedNotWrapped) {
    surface.setPenColor(colorBlack);
    surface.circle(2000000000, 5, 17, colorBlack, true);
    surface.arc(-2000000000, 0, 17, 0, 90);
    EXPECT_TRUE(allWhite());
    // A line between two far-off points still crosses the image where it should.
    surface.line(-2000000000, -2000000000, 2000000000, 2000000000);
    EXPECT_EQ(at(200, 200), qRgb(0, 0, 0));
    EXPECT_EQ(at(200, 10), white);
}

// ---------------------------------------------------------------------------
// The surface keeps shapes' points and skips clipping lines that lie on the
// image: the pixels must be those of the plain computation below, which
// works out every point and clips every line.

namespace {

struct Reference {
    QImage img;
    int side;
    explicit Reference(int s) : img(s, s, QImage::Format_RGB32), side(s) { img.fill(Qt::white); }

    void line(int xa, int ya, int xb, int yb, QRgb colour, int width) {
        const double lo = -(2 + width), hi = side - 1 + 2 + width;
        double t0 = 0, t1 = 1;
        const double dx = xb - xa, dy = yb - ya;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {xa - lo, hi - xa, ya - lo, hi - ya};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
            if (t0 > t1) return;
        }
        int x0 = int(std::lround(xa + t0 * dx)), y0 = int(std::lround(ya + t0 * dy));
        const int x1 = int(std::lround(xa + t1 * dx)), y1 = int(std::lround(ya + t1 * dy));
        const int ex = std::abs(x1 - x0), ey = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = ex + ey;
        for (;;) {
            for (int k = -(width - 1) / 2; k <= width / 2; ++k) {
                const int x = ex >= -ey ? x0 : x0 + k, y = ex >= -ey ? y0 + k : y0;
                if (x >= 0 && y >= 0 && x < side && y < side) img.setPixel(x, y, colour);
            }
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= ey) err += ey, x0 += sx;
            if (e2 <= ex) err += ex, y0 += sy;
        }
    }
    void ellipse(QPoint c, double rx, double ry, double startDeg, double spanDeg, QRgb colour, int width) {
        const double a0 = startDeg * M_PI / 180.0, span = spanDeg * M_PI / 180.0;
        const int n = int(std::clamp(std::ceil(span * std::max(rx, ry)), 4.0, 4096.0));
        auto at = [&](int i) {
            const double t = a0 + span * i / n;
            return QPoint(int(std::lround(std::clamp(c.x() + rx * std::cos(t), -1e6, 1e6))),
                          int(std::lround(std::clamp(c.y() - ry * std::sin(t), -1e6, 1e6))));
        };
        for (int i = 1; i <= n; ++i) {
            const QPoint a = at(i - 1), b = at(i);
            line(a.x(), a.y(), b.x(), b.y(), colour, width);
        }
    }
};

struct ShapeCase {
    int side, extent, lineWidth;
};

class SameAsPlainDrawing : public SurfaceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SameAsPlainDrawing, ArcsCirclesAndLinesSetTheSamePixels) {
    const ShapeCase c = GetParam();
    arena(c.extent, c.extent);
    surface.setSide(c.side);
    surface.setLineWidth(c.lineWidth);
    surface.setPenColor(colorBlack);
    Reference ref(c.side);
    const int pen = surface.penScale() * c.lineWidth;
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
    // Centres inside, at the edges, just off and far off the image, each
    // drawn twice (the second time from kept points) at several angles.
    const int e = c.extent;
    const int centres[][2] = {{e / 2, e / 3}, {3, 5}, {e - 2, e / 2}, {e / 2, e + 3}, {-9, -9}, {e + 40, 7},
                              {1, 1}, {e / 7, e - 1}, {e * 3, e * 5}};
    for (int round = 0; round < 2; ++round) {
        for (auto& p : centres) {
            for (int start = 0; start < 360; start += 45) {
                for (double r : {17.0, 2.0, 20.0, 40.5}) {
                    surface.arc(p[0], p[1], r, start, (start + 90) % 360);
                    ref.ellipse(surface.toPixel(p[0], p[1]), r * surface.pixelsPerUnitX(),
                                r * surface.pixelsPerUnitY(), start, 90, black, pen);
                }
                const int x2 = p[0] + (start - 180), y2 = p[1] + (start % 90) - 40;
                surface.line(p[0], p[1], x2, y2);
                const QPoint a = surface.toPixel(p[0], p[1]), b = surface.toPixel(x2, y2);
                ref.line(a.x(), a.y(), b.x(), b.y(), black, pen);
            }
            surface.circle(p[0], p[1], 20.0, colorRed, false);
            ref.ellipse(surface.toPixel(p[0], p[1]), 20.0 * surface.pixelsPerUnitX(), 20.0 * surface.pixelsPerUnitY(),
                        0.0, 360.0, red, pen);
        }
        ASSERT_EQ(surface.image(), ref.img) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SameAsPlainDrawing,
                         ::testing::Values(ShapeCase{404, 404, 1}, ShapeCase{404, 800, 2}, ShapeCase{914, 800, 1},
                                           ShapeCase{1617, 800, 2}, ShapeCase{1000, 1500, 1}));

}  // namespace

namespace {

// The view repaints only what the surface says has changed: every pixel
// that changed must lie in one of its rectangles.
struct DirtyCase {
    int side, extent, lineWidth;
    bool light;
};

class ChangedPixelsAreReported : public SurfaceTest, public ::testing::WithParamInterface<DirtyCase> {};

TEST_P(ChangedPixelsAreReported, EveryChangedPixelIsInADirtyRectangle) {
    const DirtyCase c = GetParam();
    arena(c.extent, c.extent);
    surface.setSide(c.side);
    surface.setLineWidth(c.lineWidth);
    if (c.light) colours(rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 255, 255));
    else colours(rgb(10, 20, 30), rgb(200, 0, 0), 0);
    auto uncovered = [&](const QImage& before) {
        int n = 0;
        const QImage& now = surface.image();
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                if (now.pixel(x, y) == before.pixel(x, y)) continue;
                bool in = false;
                for (const QRect& r : surface.dirtyRects()) in |= r.contains(x, y);
                n += !in;
            }
        return n;
    };
    const int e = c.extent;
    const int spots[][2] = {{e / 2, e / 2}, {0, 0}, {e - 1, 3}, {5, e - 1}, {e + 10, e / 3}, {-8, -8}};
    int frame = 0;
    for (auto& p : spots) {
        for (int aim = 0; aim < 360; aim += 30, ++frame) {
            const QImage before = surface.snapshot();
            surface.markClean();
            eraseRobot(*r);
            place(p[0], p[1], aim);
            r->gunaim = (aim * 5) % 360;
            r->radaraim = (aim * 3 + 7) % 360;
            drawRobot(*r);
            drawMissile(w, p[0] + 30, p[1] - 20, frame % 2 ? colorBlack : colorWhite);
            drawBlast(w, p[0] - 25, p[1] + 25, frame % 3 == 0);
            ASSERT_EQ(uncovered(before), 0) << "at " << p[0] << "," << p[1] << " aim " << aim;
            ASSERT_LE(surface.dirtyRects().size(), ImageSurface::maxDirtyRects);
        }
    }
    // A small change is not reported as the whole image.
    surface.markClean();
    eraseRobot(*r);
    place(e / 2, e / 2, 10);
    drawRobot(*r);
    ASSERT_FALSE(surface.dirtyRects().empty());
    for (const QRect& rect : surface.dirtyRects()) EXPECT_LT(rect.width(), c.side / 4) << c.side;
    // Clearing is.
    surface.markClean();
    surface.clear();
    ASSERT_EQ(surface.dirtyRects().size(), 1u);
    EXPECT_EQ(surface.dirtyRects()[0], surface.image().rect());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChangedPixelsAreReported,
                         ::testing::Values(DirtyCase{404, 800, 1, false}, DirtyCase{914, 800, 2, true},
                                           DirtyCase{1617, 800, 1, true}, DirtyCase{500, 404, 2, false}));

TEST_F(SurfaceTest, TheViewRepaintsTheChangedPartsOnly) {
    ArenaView view(surface);
    view.resize(808, 808);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface.dirty(); }, 5000));
    const std::vector<QRect> small = view.toWidget({QRect(100, 100, 10, 10)});
    ASSERT_EQ(small.size(), 1u);
    EXPECT_TRUE(small[0].contains(view.arenaRect().topLeft() + QPoint(105, 105))) << small[0].x();
    EXPECT_LT(small[0].width(), 40);
    // A change at the far corner maps to the far corner of the view.
    const std::vector<QRect> corner = view.toWidget({QRect(surface.side() - 2, surface.side() - 2, 2, 2)});
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_TRUE(corner[0].contains(view.arenaRect().bottomRight()));
}

// The area the debug shapes are said to cover holds every pixel they paint:
// the view repaints only that area when the shapes change.
struct AreaCase {
    const char* name;
    DrawShape shape;
    QTransform toWidget;
};
class DrawingsArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(DrawingsArea, HoldsEveryPixelTheShapePaints) {
    const AreaCase& c = GetParam();
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QFont font;
    {
        QPainter p(&img);
        font = p.font();
        paintDrawings(p, {c.shape}, c.toWidget);
    }
    const QRegion area = drawingsArea({c.shape}, c.toWidget, font);
    int painted = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) | 0xFF000000) != white) {
                ++painted;
                outside += !area.contains(QPoint(x, y));
            }
    EXPECT_GT(painted, 0);
    EXPECT_EQ(outside, 0);
    // Not the whole picture either: at most the shape's box and a margin.
    EXPECT_LT(area.boundingRect().width() * area.boundingRect().height(), 400 * 400 / 2);
}

using K = DrawShape::Kind;
INSTANTIATE_TEST_SUITE_P(
    Shapes, DrawingsArea,
    ::testing::Values(AreaCase{"Line", {K::Line, 10, 20, 150, 90, 0xFF, {}}, QTransform()},
                      AreaCase{"LineBackwardsScaled", {K::Line, 100, 80, 20, 10, 0xFF00, {}}, QTransform(1.5, 0, 0, 1.5, 7, 3)},
                      AreaCase{"Circle", {K::Circle, 100, 100, 30, 0, 0xFF0000, {}}, QTransform(2, 0, 0, 2, 0, 0)},
                      AreaCase{"Rect", {K::Rect, 150, 120, -40, -30, 0, {}}, QTransform()},
                      AreaCase{"Text", {K::Text, 50, 60, 0, 0, 0, "target 3 at 1204 WWW"}, QTransform(0.5, 0, 0, 0.5, 40, 40)}),
    [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

// Shapes of one turn replaced by the next turn's: the repaint covers where
// the old ones were and where the new ones are, not the whole arena.
TEST_F(SurfaceTest, ChangedShapesRepaintTheirOldAndNewPlacesOnly) {
    ArenaView view(surface);
    view.resize(808, 808);
    std::vector<DrawShape> shapes{{K::Rect, 10, 10, 40, 40, 0xFF, {}}};
    view.setOverlay([&] { return shapes; });
    QRegion painted;
    struct Spy : QObject {
        QRegion* into;
        explicit Spy(QRegion* r) : into(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *into += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy(&painted);
    view.installEventFilter(&spy);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface.dirty(); }, 5000));
    QTest::qWait(50);
    const QTransform t = view.arenaToWidget();
    const QPoint oldPlace = t.map(QPointF(30, 30)).toPoint();
    const QPoint newPlace = t.map(QPointF(350, 350)).toPoint();
    const QPoint elsewhere = t.map(QPointF(30, 350)).toPoint();

    painted = QRegion();
    view.overlayChanged();  // the first shapes appear
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.contains(oldPlace); }, 2000));
    EXPECT_FALSE(painted.contains(newPlace));
    painted = QRegion();
    shapes = {{K::Circle, 350, 350, 20, 0, 0xFF00, {}}};
    view.overlayChanged();
    view.overlayChanged();  // twice in one turn: one repaint
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.contains(newPlace); }, 2000));
    EXPECT_TRUE(painted.contains(oldPlace));
    EXPECT_FALSE(painted.contains(elsewhere));
    painted = QRegion();
    shapes.clear();
    view.overlayChanged();  // gone: only their place is painted again
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.contains(newPlace); }, 2000));
    EXPECT_FALSE(painted.contains(oldPlace));
}

}  // namespace
