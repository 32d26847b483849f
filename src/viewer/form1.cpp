#include "viewer/form1.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/cmdlg.h"
#include "recording/format.h"

namespace gorvik::view {

std::string chooseRecording(Cmdlg& cmdlg, QWidget* owner) {
    cmdlg.setOwner(owner);
    cmdlg.setFilter(rec::fileFilter);
    cmdlg.chooseOpenFile("Choose recording to playback");
    return cmdlg.dialogFileName;
}

QImage toImage(const Picture& p, int scale) {
    QImage img(reinterpret_cast<const uchar*>(p.px.data()), viewSize, viewSize, viewSize, QImage::Format_Indexed8);
    QList<QRgb> colors(16, qRgb(255, 255, 255));
    colors[black] = qRgb(0, 0, 0);
    img.setColorTable(colors);
    if (scale <= 1) return img.copy();
    return img.scaled(viewSize * scale, viewSize * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

ArenaBox::ArenaBox(QWidget* parent) : QWidget(parent) {
    setObjectName("Arena");
    setFixedSize(viewSize + 2, viewSize + 2);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage ArenaBox::image() const { return picture_ ? toImage(*picture_) : QImage(); }

void ArenaBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (picture_)
        painter.drawImage(1, 1, toImage(*picture_));
    else
        painter.fillRect(1, 1, viewSize, viewSize, Qt::white);
}

void ArenaBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit clicked();
}

Form1::Form1(const std::string& recordingName, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      player_(recordingName, this) {
    setObjectName("Form1");
    setWindowTitle("Robot match viewer");
    setFixedSize(269, 365);

    arena_ = new ArenaBox(this);
    arena_->move(6, 6);
    arena_->setPicture(&player_.view().picture);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("Text1");
    text_->setGeometry(6, 270, 259, 91);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The log of a long match, or a damaged file that is all text, must not
    // fill the memory: the panel keeps the last lines.
    text_->setMaximumBlockCount(20000);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    pal.setColor(QPalette::Text, pal.color(QPalette::ButtonText));
    text_->setPalette(pal);

    start_ = new QPushButton("&Start", this);
    start_->setObjectName("Command1");
    start_->setGeometry(96, 120, 79, 31);

    connect(start_, &QPushButton::clicked, &player_, &Player::play);
    connect(arena_, &ArenaBox::clicked, &player_, &Player::play);
    connect(&player_, &Player::frameShown, arena_, qOverload<>(&QWidget::update));
    connect(&player_, &Player::textAdded, this, &Form1::addText);
    clock_.setInterval(500);
    connect(&clock_, &QTimer::timeout, this, &Form1::updateCaption);
    clock_.start();
}

void Form1::updateCaption() {
    if (player_.stopped()) return;
    const double s = std::nearbyint(player_.elapsed());
    setWindowTitle(QString("Robot match viewer - %1 seconds").arg(static_cast<long long>(s)));
}

void Form1::addText(const QString& text) {
    // The recording's lines end with CR LF; the panel wants one line break.
    QString t = text;
    t.replace("\r\n", "\n");
    QTextCursor c = text_->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(t);
    text_->setTextCursor(c);
    text_->ensureCursorVisible();
}

}  // namespace gorvik::view
