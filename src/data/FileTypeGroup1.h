// The type of the data file, declared once at start-up; the open and save
// dialogs of the data file offer only files of this type.
#pragma once

#include <QList>
#include <QString>

namespace FileTypeGroup1 {

struct FileType {
    QString name;
    QString extensions;   // ";"-separated, each with its leading "."
    QString macType;
    QString macCreator;
    QString mimeType;
    bool imported = false;
    QString conformsTo;
    QString uti;

    // The text form of the type: its name.
    QString ToString() const { return name; }
    // The Qt file-dialog filter: name and patterns, e.g.
    // "Quillmont data file (*.json)".
    QString DialogFilter() const;
};

// Builds the data-file type and lists it in AllFileTypes. Called once at
// start-up; later calls change nothing.
void Initialize();

// The data-file type; nullptr until Initialize has run, then the same
// object for the whole run.
const FileType* QuillmontDataFile();

// Every file type of the group (the data-file type after Initialize).
const QList<const FileType*>& AllFileTypes();

// The filter of the data-file type for the open and save dialogs,
// "Quillmont data file (*.json)" (the name in the user's language). Builds the type first when Initialize has
// not run yet, so a dialog is never left without its filter.
QString QuillmontDataFileFilter();

} // namespace FileTypeGroup1
