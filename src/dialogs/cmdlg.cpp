#include "dialogs/cmdlg.h"

#include <memory>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace gorvik {

std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

QStringList qtNameFilters(const std::string& dialogFilter) {
    // Split at the NULs; an empty piece ends the list.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < dialogFilter.size()) {
        const size_t nul = dialogFilter.find('\0', at);
        const size_t end = nul == std::string::npos ? dialogFilter.size() : nul;
        if (end == at) break;
        parts.push_back(dialogFilter.substr(at, end - at));
        at = end + 1;
    }
    QStringList filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString description = QString::fromStdString(parts[i]).trimmed();
        // "Text files (*.txt)" already names its patterns: they are named again
        // below from the pattern list itself.
        if (description.endsWith(')')) {
            const qsizetype open = description.lastIndexOf('(');
            if (open > 0) description = description.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString& p : QString::fromStdString(parts[i + 1]).split(';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern.isEmpty()) continue;
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
        }
        if (patterns.isEmpty()) patterns << "*";
        filters << description + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

QFileDialog* makeFileDialog(const FileRequest& request, QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (request.kind == FileRequest::Kind::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // The file must exist.
        dialog->setFileMode(request.many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    if (request.folder) dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(*request.folder)));
    if (!request.initialName.empty()) {
        // A relative name is shown in the starting folder; a full path opens
        // in its own folder.
        dialog->selectFile(QFile::decodeName(QByteArray::fromStdString(request.initialName)));
    }
    return dialog;
}

bool QtFileChooser::choose(const FileRequest& request, std::string& chosen) {
    QWidget* owner = request.owner ? request.owner : QApplication::activeWindow();
    // The owner may go away while the dialog is open (the program closing).
    QPointer<QFileDialog> dialog = makeFileDialog(request, owner);
    const int result = dialog->exec();
    if (!dialog) return false;
    std::unique_ptr<QFileDialog> own(dialog.data());
    if (result != QDialog::Accepted) return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return false;
    chosen = QFile::encodeName(files.first()).toStdString();
    if (request.many)
        for (qsizetype i = 1; i < files.size(); ++i) chosen += '\0' + QFile::encodeName(files[i]).toStdString();
    return true;
}

void Cmdlg::setFilter(const std::string& text) {
    dialogFilter = text;
    for (char& c : dialogFilter)
        if (c == '|') c = '\0';
    dialogFilter.push_back('\0');
    dialogFilter.push_back('\0');
}

void Cmdlg::useProgramFolder(const std::string& programFolder) { dialogFolder = programFolder; }

void Cmdlg::chooseRobotFile() { choose(FileRequest::Kind::Open, "Choose robot to load"); }

void Cmdlg::chooseRobotFiles() { choose(FileRequest::Kind::Open, "Choose robot to load", true); }

void Cmdlg::chooseSaveFile(const std::string& title) { choose(FileRequest::Kind::Save, title); }

void Cmdlg::chooseOpenFile(const std::string& title) { choose(FileRequest::Kind::Open, title); }

void Cmdlg::choose(FileRequest::Kind kind, const std::string& title, bool many) {
    FileRequest request;
    request.many = many && kind == FileRequest::Kind::Open;
    request.kind = kind;
    request.title = title;
    request.filter = dialogFilter;
    request.folder = dialogFolder;
    // The name shown is the text up to its first NUL.
    request.initialName = dialogFileName.substr(0, dialogFileName.find('\0'));
    request.owner = owner_;

    QtFileChooser real;
    FileChooser& chooser = chooser_ ? *chooser_ : real;
    std::string chosen;
    const bool ok = chooser.choose(request, chosen);
    dialogFileNames.clear();
    if (ok) {
        // Each path of a choice of several, none cut short.
        size_t from = 0;
        while (from < chosen.size()) {
            size_t end = chosen.find('\0', from);
            if (end == std::string::npos) end = chosen.size();
            std::string one = trimBlanks(chosen.substr(from, end - from));
            if (!one.empty() && one.size() <= maxPathLength) dialogFileNames.push_back(std::move(one));
            if (!request.many) break;
            from = end + 1;
        }
        chosen = chosen.substr(0, chosen.find('\0'));
        // A path too long to hand back whole is not handed back at all.
        if (chosen.size() <= maxPathLength) request.initialName = chosen;
    }
    // Cancelled or not, the result is the name the dialog ends with, trimmed.
    dialogFileName = trimBlanks(request.initialName);
}

}  // namespace gorvik
