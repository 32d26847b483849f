// The icon every Gorvik window shows, and the desktop entry it belongs to.
#pragma once

namespace gorvik {

// Call once the application object exists. `desktopFile` is the entry's name
// without ".desktop" ("gorvik", "gorview").
void useAppIcon(const char* desktopFile);

}  // namespace gorvik
