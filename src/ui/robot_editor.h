// A robot's program in a window of its own: line numbers, colours for both
// languages, the compiler's first error marked on its line as you type,
// breakpoints in the margin, saving, and reloading into the match.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <string>

#include "scripting/languages.h"

class QAction;
class QLabel;

namespace gorvik {

class CodeEditor;
class ScriptHighlighter;

class RobotEditor : public QMainWindow {
    Q_OBJECT
public:
    // Compiles a program (Latin-1 text, as the engines take it) without
    // running any of it; an error with its line when it does not compile.
    using Checker = std::function<ScriptError(const std::string& text, const Language& language)>;
    // Asks whether to save changes before closing: true to save, false to
    // throw them away, nullopt to stay open. Unset: a message box asks.
    using SaveQuestion = std::function<std::optional<bool>(const QString& file)>;

    explicit RobotEditor(Checker checker, QWidget* parent = nullptr);

    // Opens a robot file; false with `problem` set when it cannot be read.
    bool open(const QString& path, QString& problem);
    // Writes the text back to its file whole (a temporary file, then a
    // rename): false with `problem` set when it cannot be written. The file
    // keeps its encoding, byte-order mark and line ends; a text that was not
    // changed is written back as the very bytes that were read.
    bool save(QString& problem);
    // The file's bytes for the text as it stands.
    QByteArray fileBytes() const;

    const QString& path() const { return path_; }
    const Language& language() const { return *language_; }
    bool modified() const;
    CodeEditor* code() const { return code_; }
    QAction* reloadAction() const { return reload_; }
    QLabel* statusText() const { return status_; }
    void setSaveQuestion(SaveQuestion q) { question_ = std::move(q); }
    // Whether the match is between games (reloading is possible).
    void setReloadable(bool on);

    // Checks the text now instead of after the pause in typing.
    void checkNow();
    // Puts the cursor at the start of `line` (1-based, held to the text) and
    // shows it in the middle of the view.
    void goToLine(int line);

signals:
    // Saved, and to be loaded again into the slots that play this file.
    void reloadRequested(const QString& path);
    void saved(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showTitle();
    void saveClicked();

    Checker checker_;
    SaveQuestion question_;
    CodeEditor* code_;
    ScriptHighlighter* highlighter_;
    QLabel* status_;
    QAction* save_;
    QAction* reload_;
    QTimer checkTimer_;
    QString path_;
    const Language* language_ = &languages().front();
    // The text as the document holds it: no-break spaces and line
    // separators kept, each line break one '\n'.
    QString text() const;

    bool utf8_ = false;  // the file was UTF-8 (written back the same way)
    bool bom_ = false;   // ... with a byte-order mark
    QByteArray lineEnd_ = "\n";
    QByteArray read_;    // the bytes as read (or last written)
    QString readText_;   // the text they gave
};

}  // namespace gorvik
