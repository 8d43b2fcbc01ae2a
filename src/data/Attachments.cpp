/*
 * Keeps the attachments folder in one module-level string, loaded from the settings by Init and
 * replaced when the user picks a folder. Rows list their files under "attachments": a file below
 * the folder is stored as the part after the folder, and any other file keeps its whole path.
 * Reading an entry back joins its parts onto the folder, and Inside checks that the result stays
 * in the folder, by text and by canonical paths, before anything opens it. Removal resolves each
 * entry the same way and compares it, ignoring case, with the given file.
 */
#include "data/Attachments.h"

#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstddef>
#include <optional>

namespace Attachments {

namespace {

// Native separators; empty until Init or a selection sets it.
QString g_folder;

// Walks the parts of an entry below the folder, as the row detail lists it.
QString WalkBelowFolder(const QString& entry)
{
    QString path = g_folder;
    // Both separator kinds split, and empty parts are skipped. "/sub/a.pdf" and "sub\a.pdf" both
    // give folder/sub/a.pdf; ".." parts are joined as they stand and left for Inside to judge.
    const QStringList parts = QString(entry).replace('\\', '/').split('/');
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        path = QDir(path).filePath(part);
    }
    return path;
}

bool Inside(const QString& folder, const QString& candidate)
{
    const QString root = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(candidate);
    // The cleaned candidate must equal the root or start with root plus a slash. Root "/x/att"
    // rejects "/x/attic/f.pdf", and cleanPath has already turned "/x/att/../y" into "/x/y", which
    // fails here.
    if (clean != root && !clean.startsWith(root.endsWith('/') ? root : root + '/'))
        return false;
    // Through symbolic links: compare the canonical forms when they exist.
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    QString probe = clean;
    // The candidate may not exist, so climb to its nearest existing ancestor to get a canonical
    // path. At the filesystem root, path() returns the path itself, which ends the climb.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    const QString canonProbe = QFileInfo(probe).canonicalFilePath();
    if (canonRoot.isEmpty() || canonProbe.isEmpty())
        return true; // nothing on disk to follow
    // A symbolic link inside the folder that points elsewhere makes the canonical probe leave the
    // canonical root.
    return canonProbe == canonRoot || canonProbe.startsWith(canonRoot + '/');
}

} // namespace

QString AttachmentsFolderItems() { return g_folder; }

void Init()
{
    // An empty stored value leaves the folder unchanged.
    const QString stored = SettingsManagement::SettingGetString("attachmentsfolder", QString());
    if (!stored.isEmpty())
        g_folder = stored;
}

bool SelectFolderForAttachments()
{
    Dialogs::FileRequest r;
    r.actionCaption = AppLocalization::kSelect();
    r.title = AppLocalization::kSelectAFolderForAttachments();
    r.prompt = AppLocalization::kThisFolderWillBePopulatedWithAttachmentReceivedFromSync();
    r.initialFolder = Utils::DocumentsFolder();
    const QString chosen = Dialogs::SelectFolder(r);
    if (chosen.isEmpty())
        return false;
    g_folder = QDir::toNativeSeparators(chosen);
    SettingsManagement::SettingPut("attachmentsfolder", Json::value(Json::FromQString(g_folder)));
    return true;
}

bool EnsureFolderForAttachments()
{
    if (!g_folder.isEmpty())
        return true;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kAttachmentFolderItemNeedToBeSet();
    q.explanation = AppLocalization::kAttachmentFolderItemNeedToBeSetExplanation();
    q.actionCaption = AppLocalization::kSHOWConfig();
    q.cancelVisible = true;
    // The folder dialog opens only after the action button; Cancel on either dialog gives false.
    return Dialogs::Ask(q) && SelectFolderForAttachments();
}

bool RowAttachFiles(const QString& topic, const QString& rowId)
{
    // The folder is asked for the first time it is needed; Cancel there
    // cancels this attach only.
    if (!EnsureFolderForAttachments())
        return false;
    Dialogs::FileRequest r;
    r.actionCaption = AppLocalization::kSelect();
    r.title = AppLocalization::kSelectFilesToAttach();
    r.prompt = AppLocalization::kSelectedFilesWillBeAttachedToTheOperation();
    r.initialFolder = g_folder;
    r.multiple = true;
    const QStringList files = Dialogs::OpenFiles(r);
    if (files.isEmpty())
        return false;

    // The dialog ran an event loop: look the row up only now.
    Json::object* row = DataLayer::RowFind(Json::ToStd(topic), Json::ToStd(rowId));
    if (!row)
        return false;
    const std::vector<std::string> fields{"attachments"};
    DataLayer::PersistenceWillChange(*row, fields);
    Json::value& list = (*row)["attachments"];
    // A missing or non-array value is replaced by an empty array.
    if (!list.is_array())
        list = Json::array();
    // A file inside the folder is stored relative to it ("/sub/a.pdf"); the
    // folder must be a whole leading part of the path ("/x/att" is not a
    // part of "/x/attic/f.pdf"). Any other file keeps its whole path.
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(g_folder));
    const QString rootWithSlash = root.endsWith('/') ? root : root + '/';
    for (const QString& f : files) {
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(f));
        // The slash is part of rootWithSlash, so size() - 1 keeps it. "/x/att/sub/a.pdf" under
        // root "/x/att" gives "/sub/a.pdf".
        const QString entry = clean.startsWith(rootWithSlash) ? clean.mid(rootWithSlash.size() - 1) : clean;
        list.as_array().emplace_back(Json::FromQString(QDir::toNativeSeparators(entry)));
    }
    DataLayer::PersistenceMarkAsChanged(*row, fields);
    return true;
}

QString AttachmentFolderItemFromPath(const QString& entry)
{
    if (g_folder.isEmpty())
        return QString();
    const QString path = WalkBelowFolder(entry);
    // A path that leaves the folder gives empty, the same as no folder.
    return Inside(g_folder, path) ? QDir::toNativeSeparators(path) : QString();
}

bool EntryIsInsideFolder(const QString& entry)
{
    return !g_folder.isEmpty() && Inside(g_folder, WalkBelowFolder(entry));
}

void AttachmentOpen(const QString& path)
{
    // The empty result of AttachmentFolderItemFromPath also lands here and is reported as a
    // missing file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Dialogs::MessageBox(AppLocalization::kFileDoesNotExist() + ": " + QDir::toNativeSeparators(path));
        return;
    }
    Dialogs::OpenWithDefaultApplication(QUrl::fromLocalFile(path).toString());
}

void AttachmentOpenEntry(const QString& entry)
{
    // With no folder set, nothing opens and no message is shown.
    if (g_folder.isEmpty())
        return;
    if (!EntryIsInsideFolder(entry)) {
        Dialogs::MessageBox(AppLocalization::kAttachmentOutsideFolder(QString()).arg(entry));
        return;
    }
    AttachmentOpen(AttachmentFolderItemFromPath(entry));
}

bool AttachmentRemoveFromRow(const QString& topic, const QString& rowId, const QString& file)
{
    Json::object* row = DataLayer::RowFind(Json::ToStd(topic), Json::ToStd(rowId));
    if (!row)
        return false;
    bool removed = false;
    std::optional<std::size_t> at;
    if (const Json::array* list = Json::FindArray(*row, "attachments")) {
        // Cleaned and native, like each resolved entry below, so the two compare as equals.
        const QString target = QDir::toNativeSeparators(QDir::cleanPath(file));
        // The loop stops at the first match, so only the first of duplicate entries is found.
        for (std::size_t i = 0; i < list->size() && !at; ++i) {
            const Json::value* it = &(*list)[i];
            if (!it->is_string())
                continue;
            const QString entry = Json::ToQString(it->get_string());
            // QDir::filePath returns an absolute entry unchanged, so whole-path entries resolve to
            // themselves. On Unix, "/sub/a.pdf" is absolute and usually missing, which is what the
            // fallback handles.
            QString resolved = QDir(g_folder).filePath(entry);
            if (!QFileInfo::exists(resolved)) {
                // The fallback strips the edge slashes and joins the parts, so "/sub/a.pdf" gives
                // folder/sub/a.pdf.
                QString rest = entry;
                if (rest.endsWith('/'))
                    rest.chop(1);
                if (rest.startsWith('/'))
                    rest.remove(0, 1);
                resolved = g_folder;
                for (const QString& part : rest.split('/'))
                    resolved = QDir(resolved).filePath(part);
            }
            resolved = QDir::toNativeSeparators(QDir::cleanPath(resolved));
            if (resolved.compare(target, Qt::CaseInsensitive) == 0)
                at = i;
        }
    }
    // Noted before the list is changed: noting may move the row's values.
    const std::vector<std::string> fields{"attachments"};
    DataLayer::PersistenceWillChange(*row, fields);
    if (at) {
        // The array is fetched again and addressed by index, because the pointer used in the
        // search may no longer be valid after noting.
        Json::array& list = (*row)["attachments"].as_array();
        list.erase(list.begin() + std::ptrdiff_t(*at));
        removed = true;
    }
    DataLayer::PersistenceMarkAsChanged(*row, fields);
    return removed;
}

void ResetForTests() { g_folder.clear(); }

} // namespace Attachments
