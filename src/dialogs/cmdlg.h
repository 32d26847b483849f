// The file dialog module: one small set of state per program through which
// every open and save dialog is shown. A caller sets the filter, may fix the
// starting folder, and opens a dialog; the chosen path comes back in
// `dialogFileName`, which is also the name the next dialog opens with.
//
// The dialog itself is behind FileChooser, so tests can answer in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QStringList>

class QFileDialog;
class QWidget;

namespace gorvik {

// What a dialog is asked to show.
struct FileRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::string filter;                 // description NUL patterns NUL ... NUL NUL
    std::optional<std::string> folder;  // starting folder; none: the dialog's own choice
    std::string initialName;            // the name shown when the dialog opens
    QWidget* owner = nullptr;
    // Open only: several existing files may be chosen; `chosen` then holds
    // their paths separated by NUL characters.
    bool many = false;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Shows the dialog modally. True with `chosen` set when a file was chosen,
    // false when the user cancelled.
    virtual bool choose(const FileRequest& request, std::string& chosen) = 0;
};

// The real dialogs: QFileDialog.
class QtFileChooser : public FileChooser {
public:
    bool choose(const FileRequest& request, std::string& chosen) override;
};

// "Robots|*.vbr;*.jsr" as NUL-separated text -> {"Robots (*.vbr *.jsr)"}.
// "*.*" means every file, also those without an extension.
QStringList qtNameFilters(const std::string& dialogFilter);
// A QFileDialog set up for the request, not yet shown.
QFileDialog* makeFileDialog(const FileRequest& request, QWidget* parent);

class Cmdlg {
public:
    // Longest path handed back. A longer choice is treated as cancelled, so
    // a path never comes back cut short.
    static constexpr size_t maxPathLength = 4095;

    // `chooser` null: the real dialogs.
    explicit Cmdlg(FileChooser* chooser = nullptr) : chooser_(chooser) {}

    std::string dialogFileName;
    std::string dialogFilter;
    std::optional<std::string> dialogFolder;
    // Every file the last dialog handed back (one, or those of chooseRobotFiles).
    std::vector<std::string> dialogFileNames;

    // The window every dialog belongs to; none: the window active at the call.
    void setOwner(QWidget* owner) { owner_ = owner; }

    // "A|*.a" -> "A" NUL "*.a" NUL NUL.
    void setFilter(const std::string& text);
    // The program's folder becomes the starting folder of every later dialog.
    void useProgramFolder(const std::string& programFolder);
    // Open dialog "Choose robot to load".
    void chooseRobotFile();
    // The same dialog taking several files at once (dialogFileNames).
    void chooseRobotFiles();
    // Save dialog with the given title.
    void chooseSaveFile(const std::string& title);
    // Open dialog with the given title.
    void chooseOpenFile(const std::string& title);

private:
    void choose(FileRequest::Kind kind, const std::string& title, bool many = false);

    FileChooser* chooser_;
    QWidget* owner_ = nullptr;
};

// Leading and trailing blanks removed.
std::string trimBlanks(const std::string& text);

}  // namespace gorvik
