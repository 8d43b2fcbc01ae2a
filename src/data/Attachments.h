// Files attached to rows: each row records paths relative to one
// attachments folder kept in the settings. Attached files are never copied,
// moved or deleted.
#pragma once

#include <QString>

namespace Attachments {

// The attachments folder (native path); empty when none is set.
QString AttachmentsFolderItems();
void Init();
// Asks for the folder; true when one was chosen.
bool SelectFolderForAttachments();
// When no folder is set, explains why one is needed and asks for it; true
// when a folder is set afterwards.
bool EnsureFolderForAttachments();
// Lets the user choose files and appends their entries to the row (asking
// for the folder first when none is set).
bool RowAttachFiles(const QString& topic, const QString& rowId);
// The file an entry names below the attachments folder; empty when no folder
// is set. An entry that is absolute or leaves the folder (".." parts,
// symbolic links) gives an empty result too.
QString AttachmentFolderItemFromPath(const QString& entry);
// True when the entry resolves to a path inside the attachments folder.
bool EntryIsInsideFolder(const QString& entry);
// Opens the file with the default application, or reports why it cannot.
void AttachmentOpen(const QString& path);
// Opens a stored entry of a row (refused when it leaves the folder).
void AttachmentOpenEntry(const QString& entry);
// Removes the row's first entry naming file; true when one was removed.
bool AttachmentRemoveFromRow(const QString& topic, const QString& rowId, const QString& file);

void ResetForTests();

} // namespace Attachments
