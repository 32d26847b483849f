/*
 * Gives every window the bundled resource icon and ties the application to its desktop entry.
 */
#include "app_icon.h"

#include <QGuiApplication>
#include <QIcon>

namespace gorvik {

void useAppIcon(const char* desktopFile) {
    QGuiApplication::setWindowIcon(QIcon(":/gorvik/gorvik.png"));
    QGuiApplication::setDesktopFileName(desktopFile);
}

}  // namespace gorvik
