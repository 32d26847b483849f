/*
 * Edits one robot program file in its own window and writes it back with the encoding, byte-order
 * mark and line ends it was read with. open records the bytes read and the text they gave, so
 * fileBytes returns the exact original bytes while the text is unchanged. save writes through a
 * QSaveFile and makes its bytes the new baseline. Each edit restarts a single-shot timer whose
 * timeout runs checkNow, which compiles the would-be file contents and marks the first error.
 */
#include "ui/robot_editor.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStatusBar>
#include <QStringDecoder>
#include <QToolBar>

#include "scripting/loading.h"
#include "ui/code_editor.h"
#include "ui/script_highlighter.h"

namespace gorvik {

namespace {

// A pause in typing this long, and the text is checked.
constexpr int checkDelayMs = 400;

bool isUtf8(const QByteArray& bytes) {
    // A stateless decoder reports an invalid sequence through hasError() once the bytes have been
    // decoded.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = d.decode(bytes);  // decoding happens here, not in decode()
    return !d.hasError();
}

}  // namespace

RobotEditor::RobotEditor(Checker checker, QWidget* parent)
    : QMainWindow(parent), checker_(std::move(checker)), code_(new CodeEditor(this)),
      highlighter_(new ScriptHighlighter(code_->document(), false)), status_(new QLabel(this)) {
    // Closing only hides the window, and the object lives on until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCentralWidget(code_);
    // Breakpoints belong to the robots' debuggers (RobotEditors sets them
    // there on a click in the margin and shows them here).
    code_->setBreakpointsByClick(false);
    statusBar()->addWidget(status_, 1);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    save_ = new QAction(tr("&Save"), this);
    save_->setShortcut(QKeySequence::Save);
    connect(save_, &QAction::triggered, this, &RobotEditor::saveClicked);
    reload_ = new QAction(tr("&Reload into the match"), this);
    reload_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    reload_->setToolTip(tr("Save, and give the robots that play this file the new program from the next game on"));
    reload_->setEnabled(false);
    connect(reload_, &QAction::triggered, this, [this] {
        QString problem;
        // An unmodified text is already on disk and is not saved again. A failed save shows its
        // problem and asks for no reload.
        if (modified() && !save(problem)) {
            status_->setText(problem);
            return;
        }
        emit reloadRequested(path_);
    });
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(save_);
    file->addAction(reload_);
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    QToolBar* bar = addToolBar(tr("Program"));
    bar->setObjectName(QStringLiteral("programBar"));
    bar->addAction(save_);
    bar->addAction(reload_);

    checkTimer_.setSingleShot(true);
    checkTimer_.setInterval(checkDelayMs);
    connect(&checkTimer_, &QTimer::timeout, this, &RobotEditor::checkNow);
    // Every change restarts the 400 ms timer, so the check waits for a pause in typing.
    connect(code_, &QPlainTextEdit::textChanged, this, [this] { checkTimer_.start(); });
    connect(code_->document(), &QTextDocument::modificationChanged, this, &RobotEditor::showTitle);
    resize(760, 680);
}

bool RobotEditor::open(const QString& path, QString& problem) {
    std::string bytes, why;
    if (readProgramFile(path.toStdString(), bytes, why) != ProgramRead::read) {
        problem = QString::fromStdString(latin1ToUtf8(why));
        return false;
    }
    read_ = QByteArray::fromStdString(bytes);
    QByteArray raw = read_;
    bom_ = raw.startsWith("\xEF\xBB\xBF");
    if (bom_) raw.remove(0, 3);
    // A file of ASCII alone is valid UTF-8 and counts as UTF-8.
    utf8_ = bom_ || isUtf8(raw);
    // The first line end says how new lines end.
    const qsizetype nl = raw.indexOf('\n');
    // nl > 0 keeps index nl - 1 inside the data. A file with no line end, or whose first byte is
    // one, is written with "\n".
    lineEnd_ = nl > 0 && raw[nl - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
    const QString text = utf8_ ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
    path_ = path;
    language_ = &languageOf(programText(bytes), programExtension(path.toStdString()));
    highlighter_->setJScript(language_->cLike);
    code_->setPlainText(text);
    // The document is marked unmodified and readText_ is taken from it, so fileBytes returns read_
    // until the text changes. The timer that textChanged started is stopped, and the check runs at
    // once.
    code_->document()->setModified(false);
    readText_ = this->text();
    checkTimer_.stop();
    checkNow();
    showTitle();
    return true;
}

QString RobotEditor::text() const {
    QString t = code_->document()->toRawText();
    // Blocks in the raw text are joined by U+2029; turning each into '\n' leaves no-break spaces
    // and U+2028 as they are, unlike toPlainText.
    t.replace(QChar::ParagraphSeparator, u'\n');
    return t;
}

QByteArray RobotEditor::fileBytes() const {
    const QString t = text();
    if (t == readText_) return read_;
    bool latin1 = !utf8_;
    // A Latin-1 file stays Latin-1 unless the text holds a character above 0xFF.
    if (latin1)
        for (const QChar c : t)
            if (c.unicode() > 0xFF) latin1 = false;  // kept whole: the file becomes UTF-8
    QByteArray bytes = latin1 ? t.toLatin1() : t.toUtf8();
    // A file read with CR LF gets each '\n' written back as CR LF.
    if (lineEnd_ != "\n") bytes.replace("\n", lineEnd_);
    if (bom_ && !latin1) bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

bool RobotEditor::modified() const { return code_->document()->isModified(); }

bool RobotEditor::save(QString& problem) {
    const QByteArray bytes = fileBytes();
    if (static_cast<size_t>(bytes.size()) > maxProgramFileBytes) {
        // Shifting by 10 divides by 1024, rounding down, to state the limit in KB.
        problem = tr("The program is bigger than %1 KB; it was not saved.").arg(maxProgramFileBytes >> 10);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        problem = tr("Cannot write %1: %2").arg(path_, out.errorString());
        return false;
    }
    // What is on disk now is what an unchanged text writes back.
    read_ = bytes;
    readText_ = text();
    // A Latin-1 file that was just saved as UTF-8 is UTF-8 from now on, so later saves keep that
    // encoding.
    if (!utf8_) {
        bool latin1 = true;
        for (const QChar c : readText_)
            if (c.unicode() > 0xFF) latin1 = false;
        utf8_ = !latin1;
    }
    code_->document()->setModified(false);
    emit saved(path_);
    return true;
}

void RobotEditor::saveClicked() {
    QString problem;
    if (!save(problem)) status_->setText(problem);
}

void RobotEditor::setReloadable(bool on) { reload_->setEnabled(on && !path_.isEmpty()); }

void RobotEditor::checkNow() {
    checkTimer_.stop();
    if (!checker_) return;
    // The program as the match would load it from the saved file.
    const ScriptError e = checker_(programText(fileBytes().toStdString()), *language_);
    if (!e.any()) {
        code_->setErrorLine(0, {});
        status_->setText(tr("No errors (%1)").arg(QString::fromLatin1(language_->name.data(), static_cast<qsizetype>(language_->name.size()))));
        return;
    }
    const QString message = QString::fromStdString(latin1ToUtf8(e.description));
    code_->setErrorLine(e.line, message);
    status_->setText(e.line > 0 ? tr("Line %1: %2").arg(e.line).arg(message) : message);
}

void RobotEditor::showTitle() {
    const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    setWindowTitle((modified() ? QStringLiteral("*") : QString()) + name + QStringLiteral(" - Gorvik"));
}

void RobotEditor::closeEvent(QCloseEvent* e) {
    if (!modified()) {
        e->accept();
        return;
    }
    // nullopt, whether from the hook or from Cancel or a dismissed box, keeps the window open.
    std::optional<bool> answer;
    if (question_) {
        answer = question_(path_);
    } else {
        const auto b = QMessageBox::question(this, windowTitle(), tr("Save the changes to %1?").arg(QFileInfo(path_).fileName()),
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (b == QMessageBox::Save) answer = true;
        else if (b == QMessageBox::Discard) answer = false;
    }
    if (!answer) {
        e->ignore();
        return;
    }
    if (*answer) {
        QString problem;
        if (!save(problem)) {
            status_->setText(problem);
            e->ignore();
            return;
        }
    } else {
        // For a discard the flag is cleared, so modified() reads false once the window closes.
        code_->document()->setModified(false);
    }
    e->accept();
}

void RobotEditor::goToLine(int line) {
    const int blocks = code_->document()->blockCount();
    QTextCursor c(code_->document()->findBlockByNumber(std::clamp(line, 1, std::max(1, blocks)) - 1));
    code_->setTextCursor(c);
    code_->centerCursor();
    code_->setFocus();
}

}  // namespace gorvik
