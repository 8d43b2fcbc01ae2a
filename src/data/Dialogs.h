// The one seam through which the program shows message boxes, asks
// questions, picks files and folders and opens files with the system's
// default application. The windowed program installs a backend built on Qt
// widgets; tests install a scripted one, so nothing ever blocks a test.
#pragma once

#include <QString>
#include <QStringList>

namespace Dialogs {

enum class Icon { Note = 0, Caution = 1, Stop = 2 };

struct Question {
    Icon icon = Icon::Caution;
    QString message;
    QString explanation;
    QString actionCaption = QStringLiteral("OK");
    // Empty: the platform's own Cancel button, in the user's language.
    QString cancelCaption;
    bool cancelVisible = true;
    // Return presses Cancel instead of the action button (questions whose
    // action cannot be undone or throws work away).
    bool cancelIsDefault = false;
};

struct FileRequest {
    QString title;
    QString prompt;
    QString actionCaption;
    QString initialFolder;   // native path, may be empty
    QString suggestedName;   // save dialog only
    // Save dialog only: the suffix (without its dot) the caller gives a name
    // typed without one, or ending in "." (WithDefaultSuffix). The dialog
    // itself neither completes the name nor asks whether to replace a file:
    // the caller asks, about the file it then writes.
    QString defaultSuffix;
    QString filter;          // Qt name filter, e.g. "Quillmont data file (*.json)"
    bool multiple = false;   // open dialog only
};

// The file a save dialog's answer names under a default suffix (without
// its dot): a name without a suffix, or ending in ".", gets it ("Budget"
// and "Budget." both name "Budget.json"), unless the name before its last
// dots ends in it already ("Budget.json." names "Budget.json"); any other
// name stays as typed. A path that names no file (ending in "/") stays too.
// A save completes what the dialog returns so, before it asks whether to
// replace the file.
QString WithDefaultSuffix(const QString& path, const QString& suffix);

// The answer to a question with a second action beside the action and Cancel.
enum class Choice { Action, Alternative, Cancel };

class Backend {
public:
    virtual ~Backend() = default;
    // A message box with one text and OK.
    virtual void MessageBox(const QString& text) = 0;
    // A message dialog; true when the action button was pressed.
    virtual bool Ask(const Question& q) = 0;
    // A message dialog with a second action button captioned alternative.
    // Backends without one offer the action and Cancel only.
    virtual Choice Choose(const Question& q, const QString& alternative)
    {
        (void)alternative;
        return Ask(q) ? Choice::Action : Choice::Cancel;
    }
    // Chosen files (empty when cancelled).
    virtual QStringList OpenFiles(const FileRequest& r) = 0;
    // The file named in the save dialog, as typed there (from the dialog's
    // folder when not absolute, ".." kept), or empty when cancelled. Asks
    // nothing about a file already there.
    virtual QString SaveFile(const FileRequest& r) = 0;
    // Chosen folder or empty when cancelled.
    virtual QString SelectFolder(const FileRequest& r) = 0;
    // Opens a local file or URL with the system's default application.
    virtual bool OpenWithDefaultApplication(const QString& pathOrUrl) = 0;
};

// Installs a backend (not owned; nullptr restores the headless default, which
// writes messages to stderr and answers every question with Cancel).
void SetBackend(Backend* backend);
Backend& Current();

inline void MessageBox(const QString& text) { Current().MessageBox(text); }
inline bool Ask(const Question& q) { return Current().Ask(q); }
inline Choice Choose(const Question& q, const QString& alternative) { return Current().Choose(q, alternative); }
QString OpenFile(const FileRequest& r);
inline QStringList OpenFiles(const FileRequest& r) { return Current().OpenFiles(r); }
inline QString SaveFile(const FileRequest& r) { return Current().SaveFile(r); }
inline QString SelectFolder(const FileRequest& r) { return Current().SelectFolder(r); }
inline bool OpenWithDefaultApplication(const QString& p) { return Current().OpenWithDefaultApplication(p); }

} // namespace Dialogs
