// The project's one version, set in the top CMakeLists.txt (project VERSION):
// every program's --version and the About box show it.
#pragma once

namespace gorvik {

const char* version();

}  // namespace gorvik
