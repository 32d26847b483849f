// Colours for robot programs in both languages: keywords, comments,
// strings and numbers. Multi-line comments of JScript carry over lines.
#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace gorvik {

class ScriptHighlighter : public QSyntaxHighlighter {
public:
    ScriptHighlighter(QTextDocument* document, bool jscript);
    void setJScript(bool jscript);
    bool jscript() const { return jscript_; }

    // The kinds of text told apart, as the tests see them.
    enum class Kind { plain, keyword, comment, string, number };
    static Kind kindAt(const QTextBlock& block, int column);

protected:
    void highlightBlock(const QString& text) override;

private:
    void mark(int start, int length, Kind kind);
    void highlightVBScript(const QString& text);
    void highlightJScript(const QString& text);

    bool jscript_;
    QTextCharFormat formats_[5];
};

}  // namespace gorvik
