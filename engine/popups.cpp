// Modal popups: message, yes/no question, three-button question and file
// selection. For a user they are Qt's own widget dialogs; in test mode they
// show nothing, record what they would show and take scripted answers.
#include "userint.h"
#include "utility.h"
#include "internal/services.h"
#include "internal/servicehooks.h"
#include "internal/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <string>
#include <vector>

using enginetest::PopupKind;
using enginetest::PopupRecord;

namespace {

// A null pointer becomes the empty string, so callers never build a std::string from null.
std::string Text(const char *s) { return s ? std::string(s) : std::string(); }

QString QText(const char *s) { return QString::fromUtf8(s ? s : ""); }

// Only the fields common to every kind are filled here. Each popup then adds its own buttons and
// settings.
PopupRecord Record(PopupKind kind, const char *title, const char *text)
{
    PopupRecord record;
    record.kind = kind;
    record.title = Text(title);
    record.text = Text(text);
    return record;
}

// In test mode: records the popup and lets a queued test action act on it.
void ShowForTest(PopupRecord record)
{
    // The record is stored before the queued action runs, so that action can see what the popup
    // would have shown.
    engine::hooks::RecordPopup(std::move(record));
    engine::RunPendingModalAction();
}

// Only A to Z are folded. Every other byte, including UTF-8 bytes, must match exactly, so ".AVI"
// equals ".avi".
bool AsciiEqualNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The patterns of a type list such as "*.sdt;*.avi;*.pic" (empty entries dropped).
std::vector<std::string> Patterns(const std::string &typeList)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The <= bound lets the piece after the last ';' be read. For "*.sdt;*.avi", pieces end at 5
    // and 11, and start becomes 12, which ends the loop. For "" the single piece is empty and
    // dropped, giving no patterns.
    while (start <= typeList.size()) {
        size_t end = typeList.find(';', start);
        if (end == std::string::npos) {
            end = typeList.size();
        }
        std::string item = typeList.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) {
            out.push_back(item);
        }
        start = end + 1;
    }
    return out;
}

// ".ext" of a pattern "*.ext" when it names one concrete extension.
std::string PatternExtension(const std::string &pattern)
{
    // "*.sdt" gives ".sdt". "*." is too short, and "*.*" or "*.s?t" contain a wildcard after the
    // '*', so they give "".
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) {
        return std::string();
    }
    std::string ext = pattern.substr(1);
    if (ext.find_first_of("*?[") != std::string::npos) {
        return std::string();
    }
    return ext;
}

// A chosen name that ends in none of the list's extensions gets the first.
std::string RestrictExtension(const std::string &path, const std::string &typeList,
                              const std::string &defaultSpec)
{
    std::vector<std::string> extensions;
    for (const std::string &p : Patterns(typeList)) {
        std::string ext = PatternExtension(p);
        if (!ext.empty()) {
            extensions.push_back(ext);
        }
    }
    // When the type list names no extension, the default spec's extension is used. With neither,
    // the path is returned unchanged.
    if (extensions.empty()) {
        std::string ext = PatternExtension(defaultSpec);
        if (ext.empty()) {
            return path;
        }
        extensions.push_back(ext);
    }
    // Only the part after the last '/' is checked, so a dot in a directory name does not count.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string &ext : extensions) {
        // The name must be longer than the extension. A name that is only ".sdt" therefore becomes
        // ".sdt.sdt".
        if (name.size() > ext.size() &&
            AsciiEqualNoCase(name.substr(name.size() - ext.size()), ext)) {
            return path;
        }
    }
    // With "*.sdt;*.avi", "/data/run1" becomes "/data/run1.sdt" and "/data/run1.AVI" stays as it
    // is.
    return path + extensions.front();
}

bool IsPattern(const std::string &spec) { return spec.find_first_of("*?") != std::string::npos; }

// Qt's file dialog that can refuse to be cancelled, and that gives a typed
// name its extension before accepting it, so that the check for an
// existing file (and the overwrite question) concerns the final name.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool allowCancel = true;
    std::string typeList, defaultSpec;   // set when the extension is restricted
    bool restrictExtension = false;

protected:
    // When cancelling is not allowed, Escape and the close box leave the dialog open.
    void reject() override
    {
        if (allowCancel) {
            QFileDialog::reject();
        }
    }
    // A selected directory passes through unchanged so that the base dialog can open it rather
    // than accept it as a file.
    void accept() override
    {
        QStringList files = selectedFiles();
        if (restrictExtension && files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            std::string chosen = files.first().toUtf8().toStdString();
            std::string restricted = RestrictExtension(chosen, typeList, defaultSpec);
            if (restricted != chosen) {
                selectFile(QString::fromUtf8(restricted.c_str()));
            }
        }
        QFileDialog::accept();
    }
};

// Shows the dialog; returns the chosen full path or "" when cancelled.
std::string AskUserForFile(const std::string &defaultDirectory, const std::string &defaultSpec,
                           const std::string &typeList, const char *title, int buttonLabel,
                           int restrictDirectory, int restrictExtension, int allowCancel,
                           int allowMakeDirectory)
{
    FileDialog dialog(QApplication::activeWindow(), QText(title));
    dialog.restrictExtension = restrictExtension != 0;
    dialog.typeList = typeList;
    dialog.defaultSpec = defaultSpec;
    // The Qt widget dialog is required because its button box is looked up below to hide the
    // cancel button.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // ReadOnly stops the dialog from creating folders when allowMakeDirectory is 0.
    dialog.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Only VAL_SAVE_BUTTON accepts names that do not exist yet. Every other label requires an
    // existing file.
    bool save = buttonLabel == VAL_SAVE_BUTTON;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);

    // The filters are the type list's patterns in order, then a pattern default spec at the front
    // if it is not already there, then "All files (*)". For a spec of "*.txt" and types "*.sdt",
    // this gives "*.txt", "*.sdt", "All files (*)", with "*.txt" selected.
    QStringList filters;
    for (const std::string &p : Patterns(typeList)) {
        filters << QString::fromUtf8(p.c_str());
    }
    QString selectedFilter;
    if (IsPattern(defaultSpec)) {
        selectedFilter = QString::fromUtf8(defaultSpec.c_str());
        if (!filters.contains(selectedFilter)) {
            filters.prepend(selectedFilter);
        }
    }
    filters << QStringLiteral("All files (*)");
    dialog.setNameFilters(filters);
    if (!selectedFilter.isEmpty()) {
        dialog.selectNameFilter(selectedFilter);
    }
    QString startDir = QString::fromUtf8(defaultDirectory.c_str());
    if (startDir.isEmpty()) {
        startDir = QDir::currentPath();
    }
    dialog.setDirectory(startDir);
    // A concrete default name is preselected. A pattern default was used above as a filter
    // instead.
    if (!defaultSpec.empty() && !IsPattern(defaultSpec)) {
        dialog.selectFile(QString::fromUtf8(defaultSpec.c_str()));
    }
    if (restrictDirectory) {
        // The start directory is read back after setDirectory in absolute form. Entering any other
        // directory sends the dialog straight back there.
        QString home = dialog.directory().absolutePath();
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, home](const QString &dir) {
                             if (QDir(dir).absolutePath() != home) {
                                 dialog.setDirectory(home);
                             }
                         });
    }
    if (!allowCancel) {
        dialog.allowCancel = false;
        // Only the button is hidden here. Escape and the close box are stopped by the overridden
        // reject.
        if (auto *box = dialog.findChild<QDialogButtonBox *>()) {
            if (QPushButton *cancel = box->button(QDialogButtonBox::Cancel)) {
                cancel->hide();
            }
        }
    }
    // An empty result is what FileSelectPopup treats as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::string();
    }
    // cleanPath removes "." and ".." parts and doubled separators from the absolute path.
    return QDir::cleanPath(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath())
        .toUtf8()
        .toStdString();
}

}  // namespace

int MessagePopup(const char *title, const char *message)
{
    // Test mode returns before the qApp check, so tests need no QApplication.
    if (engine::TestMode()) {
        PopupRecord record = Record(PopupKind::Message, title, message);
        record.buttons = {"OK"};
        ShowForTest(std::move(record));
        return 0;
    }
    if (!qApp) {
        return UIE_NotInitialized;
    }
    QMessageBox box(QMessageBox::NoIcon, QText(title), QText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 0;
}

int ConfirmPopup(const char *title, const char *message)
{
    if (engine::TestMode()) {
        PopupRecord record = Record(PopupKind::Confirm, title, message);
        record.buttons = {"Yes", "No"};
        ShowForTest(std::move(record));
        // No queued answer counts as No, and any nonzero answer counts as Yes.
        std::optional<int> answer = engine::hooks::TakeConfirmAnswer();
        return answer && *answer ? 1 : 0;
    }
    if (!qApp) {
        return UIE_NotInitialized;
    }
    QMessageBox box(QMessageBox::Question, QText(title), QText(message),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Enter answers Yes and Escape answers No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, char *responseBuffer,
                        int maxResponseLength, int, int, int enterButton, int escapeButton)
{
    // No response field is offered: the buffer, if any, receives "".
    if (responseBuffer && maxResponseLength >= 0) {
        responseBuffer[0] = '\0';
    }
    const char *labels[3] = {button1, button2, button3};
    // Only non-empty labels count. With all three null or empty, there is nothing to click and the
    // call fails.
    int count = 0;
    for (const char *label : labels) {
        if (label && label[0]) {
            ++count;
        }
    }
    if (count == 0) {
        return UIE_InvalidArgument;
    }
    // A button number is valid only if it is 1 to 3 and its label is non-empty. With labels "OK",
    // "" and "Cancel", valid(2) is false.
    auto valid = [&labels](int b) { return b >= 1 && b <= 3 && labels[b - 1] && labels[b - 1][0]; };
    if (engine::TestMode()) {
        PopupRecord record = Record(PopupKind::Generic, title, message);
        // All three labels are recorded, null ones as "", so each label's position matches its
        // button number.
        for (const char *label : labels) {
            record.buttons.push_back(Text(label));
        }
        record.enterButton = enterButton;
        record.escapeButton = escapeButton;
        ShowForTest(std::move(record));
        std::optional<int> answer = engine::hooks::TakeGenericAnswer();
        if (answer) {
            // A scripted answer naming a missing button gives UIE_InvalidValue. With no scripted
            // answer, the result is the same as pressing Escape.
            return valid(*answer) ? *answer : UIE_InvalidValue;
        }
        return valid(escapeButton) ? escapeButton : 1;
    }
    if (!qApp) {
        return UIE_NotInitialized;
    }
    QMessageBox box(QMessageBox::Question, QText(title), QText(message), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *buttons[3] = {nullptr, nullptr, nullptr};
    // Empty labels get no button, so their slot stays null and can never match clickedButton
    // below.
    for (int i = 0; i < 3; ++i) {
        if (valid(i + 1)) {
            buttons[i] = box.addButton(engine::ui::DisplayText(Text(labels[i])),
                                       QMessageBox::ActionRole);
        }
    }
    if (valid(enterButton)) {
        box.setDefaultButton(buttons[enterButton - 1]);
    }
    if (valid(escapeButton)) {
        box.setEscapeButton(buttons[escapeButton - 1]);
    }
    box.exec();
    for (int i = 0; i < 3; ++i) {
        if (buttons[i] && box.clickedButton() == buttons[i]) {
            return i + 1;
        }
    }
    // Closing the box without a matching click gives the escape button's number, or 1 when no
    // valid escape button was set.
    return valid(escapeButton) ? escapeButton : 1;
}

int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char *pathName)
{
    if (!pathName) {
        return UIE_InvalidArgument;
    }
    // The buffer is emptied first, so every return of 0 leaves an empty path.
    pathName[0] = '\0';
    std::string dir = Text(defaultDirectory);
    std::string spec = Text(defaultFileSpec);
    std::string types = Text(fileTypeList);
    std::string chosen;
    int result = 0;
    if (engine::TestMode()) {
        PopupRecord record = Record(PopupKind::FileSelect, title, nullptr);
        record.defaultDirectory = dir;
        record.defaultFileSpec = spec;
        record.fileTypeList = types;
        record.buttonLabel = buttonLabel;
        record.restrictDirectory = restrictDirectory;
        record.restrictExtension = restrictExtension;
        record.allowCancel = allowCancel;
        record.allowMakeDirectory = allowMakeDirectory;
        ShowForTest(std::move(record));
        std::optional<engine::hooks::FileAnswer> answer = engine::hooks::TakeFileSelectAnswer();
        // A missing answer, a result of 0 or less, or an empty path all count as a cancel.
        if (!answer || answer->result <= 0 || answer->path.empty()) {
            return 0;
        }
        chosen = answer->path;
        result = answer->result;
    } else {
        if (!qApp) {
            return UIE_NotInitialized;
        }
        chosen = AskUserForFile(dir, spec, types, title, buttonLabel, restrictDirectory,
                                restrictExtension, allowCancel, allowMakeDirectory);
        if (chosen.empty()) {
            return 0;
        }
    }
    // Scripted paths get their extension only here. A path from the dialog usually already has one
    // and passes through unchanged.
    if (restrictExtension) {
        chosen = RestrictExtension(chosen, types, spec);
    }
    // chosen.size() + 1 bytes are copied below, so the longest path kept is MAX_PATHNAME_LEN - 1
    // characters plus its terminator.
    if (chosen.size() >= MAX_PATHNAME_LEN) {
        // A shortened path would name another file.
        return UIE_InvalidArgument;
    }
    // result is still 0 only for a path chosen in the dialog. It becomes 1 if the file exists and
    // 2 otherwise.
    if (result == 0) {
        result = QFileInfo::exists(QString::fromUtf8(chosen.c_str())) ? 1 : 2;
    }
    std::memcpy(pathName, chosen.c_str(), chosen.size() + 1);
    return result;
}
