// A program's text with its line numbers in a margin. A click in the margin
// sets or clears a breakpoint on that line (or only says so, for a debugger
// that decides where breakpoints go); a line can be marked as the one
// with an error (with its message) and as the one being run.
#pragma once

#include <QPlainTextEdit>
#include <QSet>

namespace gorvik {

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // 1-based lines; 0 clears.
    void setErrorLine(int line, const QString& message);
    int errorLine() const { return errorLine_; }
    const QString& errorMessage() const { return errorMessage_; }
    void setCurrentLine(int line);
    int currentLine() const { return currentLine_; }

    const QSet<int>& breakpoints() const { return breakpoints_; }
    void setBreakpoints(const QSet<int>& lines);
    void toggleBreakpoint(int line);
    // Whether a click in the margin toggles a breakpoint (on by default).
    void setBreakpointsByClick(bool on) { breakpointsByClick_ = on; }
    bool breakpointsByClick() const { return breakpointsByClick_; }

    int marginWidth() const;
    // The line shown at a point of the margin (0: none).
    int lineAt(int y) const;
    QWidget* margin() const { return margin_; }

signals:
    void breakpointsChanged();
    // Every click on a line's number, whether or not it toggles a breakpoint
    // (a debugger may put it on another line).
    void marginClicked(int line);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class CodeMargin;
    void paintMargin(QPaintEvent* e);
    void updateMarks();

    QWidget* margin_;
    QSet<int> breakpoints_;
    int errorLine_ = 0;
    QString errorMessage_;
    int currentLine_ = 0;
    bool breakpointsByClick_ = true;
};

}  // namespace gorvik
