/*
 * Shows a plain-text document beside a margin of line numbers. CodeMargin is a child widget that
 * hands its painting and clicks back to CodeEditor, which holds all the state: the breakpoint set,
 * the error line and the current line. The editor reserves the margin's room through viewport
 * margins that follow the block count, scrolls or repaints the margin on each updateRequest, and
 * places it in resizeEvent. Error and current lines are full-width background highlights; the
 * margin draws breakpoints as red dots, the current line as an arrow and the error line's number
 * in red.
 */
#include "ui/code_editor.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

namespace gorvik {

class CodeMargin : public QWidget {
public:
    explicit CodeMargin(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    // Only the width matters: resizeEvent sets the margin's height from the contents rectangle.
    QSize sizeHint() const override { return {editor_->marginWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* e) override { editor_->paintMargin(e); }
    void mousePressEvent(QMouseEvent* e) override {
        // lineAt gives 0 below the last line, so a click there does nothing.
        const int line = editor_->lineAt(static_cast<int>(e->position().y()));
        if (line <= 0) return;
        // Toggling comes before the signal, so a listener already sees the new breakpoint set.
        if (editor_->breakpointsByClick()) editor_->toggleBreakpoint(line);
        emit editor_->marginClicked(line);
    }

private:
    CodeEditor* editor_;
};

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), margin_(new CodeMargin(this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    // The margin widens with the digit count (going from 99 to 100 lines adds a digit), so the
    // viewport's left margin is reset whenever the block count changes.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(marginWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A nonzero dy is a scroll: the margin moves by the same pixels so its numbers stay beside
        // their lines; otherwise only the changed band is repainted.
        if (dy) margin_->scroll(0, dy);
        else margin_->update(0, rect.y(), margin_->width(), rect.height());
    });
    setViewportMargins(marginWidth(), 0, 0, 0);
}

int CodeEditor::marginWidth() const {
    int digits = 1;
    // Counts the digits of the block count, at least one: 1234 goes 1234, 123, 12, 1, giving 4.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
    // The numbers and room for a breakpoint's dot on their left.
    return fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 1) + fontMetrics().height() + 4;
}

int CodeEditor::lineAt(int y) const {
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = blockBoundingGeometry(b).translated(contentOffset());
        // Blocks come in order from the top, so the walk stops once a block starts below y.
        if (r.top() > y) break;
        if (y < r.bottom()) return b.blockNumber() + 1;
    }
    return 0;
}

void CodeEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    const QRect cr = contentsRect();
    // Viewport margins only leave room; the margin widget must be placed into it, at full height
    // on the left of the contents.
    margin_->setGeometry(QRect(cr.left(), cr.top(), marginWidth(), cr.height()));
}

void CodeEditor::setErrorLine(int line, const QString& message) {
    errorLine_ = line;
    errorMessage_ = message;
    updateMarks();
}

void CodeEditor::setCurrentLine(int line) {
    currentLine_ = line;
    updateMarks();
    if (line > 0) {
        const QTextBlock b = document()->findBlockByNumber(line - 1);
        if (b.isValid()) {
            QTextCursor c(b);
            setTextCursor(c);
            centerCursor();  // with the lines around it in view
        }
    }
}

void CodeEditor::setBreakpoints(const QSet<int>& lines) {
    breakpoints_ = lines;
    margin_->update();
    emit breakpointsChanged();
}

void CodeEditor::toggleBreakpoint(int line) {
    if (line <= 0 || line > blockCount()) return;
    // remove() returns false when the line was absent, which is exactly the case to insert it.
    if (!breakpoints_.remove(line)) breakpoints_.insert(line);
    margin_->update();
    emit breakpointsChanged();
}

void CodeEditor::updateMarks() {
    QList<QTextEdit::ExtraSelection> marks;
    auto lineMark = [&](int line, const QColor& colour) {
        const QTextBlock b = document()->findBlockByNumber(line - 1);
        if (!b.isValid()) return;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(b);
        s.format.setBackground(colour);
        s.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(s);
    };
    if (errorLine_ > 0) lineMark(errorLine_, QColor(255, 215, 215));
    if (currentLine_ > 0) lineMark(currentLine_, QColor(255, 245, 170));
    setExtraSelections(marks);
    margin_->update();
}

void CodeEditor::paintMargin(QPaintEvent* e) {
    QPainter p(margin_);
    p.fillRect(e->rect(), QColor(240, 240, 240));
    const int h = fontMetrics().height();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = blockBoundingGeometry(b).translated(contentOffset());
        if (r.top() > e->rect().bottom()) break;
        // Folded blocks are skipped; the loop ends at the first block below the exposed area.
        if (!b.isVisible() || r.bottom() < e->rect().top()) continue;
        const int line = b.blockNumber() + 1;
        const int top = static_cast<int>(r.top());
        if (breakpoints_.contains(line)) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(200, 0, 0));
            p.setPen(Qt::NoPen);
            // The dot sits inside the line's height with 2 pixels around it, in the room
            // marginWidth adds for it.
            p.drawEllipse(QRectF(2, top + 2, h - 4, h - 4));
        }
        if (line == currentLine_) {
            p.setBrush(QColor(230, 170, 0));
            p.setPen(Qt::NoPen);
            const QPointF arrow[3] = {{2.0, top + 3.0}, {h - 2.0, top + h / 2.0}, {2.0, top + h - 3.0}};
            p.drawPolygon(arrow, 3);
        }
        p.setPen(line == errorLine_ ? QColor(200, 0, 0) : QColor(120, 120, 120));
        p.drawText(QRect(0, top, margin_->width() - 3, h), Qt::AlignRight | Qt::AlignVCenter, QString::number(line));
    }
}

}  // namespace gorvik
