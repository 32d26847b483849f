// The spectator's page as the program carries it, and the page of one
// recording in a single file (page, player and recording inside) that plays
// from any web host or straight from disk.
#pragma once

#include <QByteArray>
#include <QString>

namespace gorvik::web {

// An asset of the page ("index.html", "gorvik.js", "gorvik.css"); empty when
// there is none of that name.
QByteArray asset(const QString& name);

// The self-contained page that plays `recording` (the bytes of a .rec file);
// `name` is shown as its title.
QByteArray recordingPage(const QByteArray& recording, const QString& name);

}  // namespace gorvik::web
