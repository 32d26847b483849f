// Gorview's window: the arena view with the "&Start" button over it and the
// log text under it. A click on the button or on the arena plays the
// recording from its start.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "viewer/player.h"

class QPlainTextEdit;
class QPushButton;

namespace gorvik {
class Cmdlg;
}

namespace gorvik::view {

// Start-up: the open dialog "Choose recording to playback" for recordings,
// owned by the window. Returns the chosen name, empty when cancelled.
std::string chooseRecording(Cmdlg& cmdlg, QWidget* owner);

// The arena picture box: 256 x 256 inside a 1-pixel border.
class ArenaBox : public QWidget {
    Q_OBJECT
public:
    explicit ArenaBox(QWidget* parent);
    void setPicture(const Picture* p) { picture_ = p; }
    // The view as shown (also for tests and screenshots).
    QImage image() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    const Picture* picture_ = nullptr;
};

// The picture in its two colours, for the screen or a PNG.
QImage toImage(const Picture& p, int scale = 1);

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(const std::string& recordingName = "", QWidget* parent = nullptr);

    Player& player() { return player_; }
    ArenaBox* arena() const { return arena_; }
    QPushButton* startButton() const { return start_; }
    QPlainTextEdit* textPanel() const { return text_; }

    // "Robot match viewer - N seconds" while playing (every 500 ms).
    void updateCaption();

private:
    void addText(const QString& text);

    Player player_;
    ArenaBox* arena_;
    QPushButton* start_;
    QPlainTextEdit* text_;
    QTimer clock_;
};

}  // namespace gorvik::view
