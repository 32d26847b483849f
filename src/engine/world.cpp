#include "engine/world.h"

#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "robot/robot.h"
#include "robot/robot_grid.h"
#include "robot/robot_interface.h"

namespace gorvik {

World::World() : grid(std::make_unique<RobotGrid>()) { fillTrigTables(*this); }
World::~World() = default;

void fillTrigTables(World& w) {
    for (int d = 0; d < 360; ++d) {
        const double rad = d * std::numbers::pi / 180.0;
        w.sinTable[d] = static_cast<int32_t>(roundHalfEven(std::sin(rad) * 65536.0));
        w.cosTable[d] = static_cast<int32_t>(roundHalfEven(std::cos(rad) * 65536.0));
    }
}

void updateAspects(World& w) {
    // A height of 0 (possible from an old settings file) is taken as the width
    // so that the aspect stays finite; a width of 0 likewise gives 1.
    const double height = w.arenaHeight > 0 ? w.arenaHeight : (w.arenaWidth > 0 ? w.arenaWidth : 1);
    const double width = w.arenaWidth > 0 ? w.arenaWidth : height;
    w.arenaAspect = width / height;
    w.circleAspect = w.arenaAspect > 1.0 ? w.arenaAspect : 1.0;
}

std::string inFolder(const World& w, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (w.folder.empty()) return name;
    return w.folder.back() == '/' ? w.folder + name : w.folder + "/" + name;
}

}  // namespace gorvik
