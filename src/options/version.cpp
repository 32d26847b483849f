#include "options/version.h"

namespace gorvik {

const char* version() { return GORVIK_VERSION; }

}  // namespace gorvik
