// The data document's life on disk: start-up, open, read, new, save, save
// as, duplicate, and the completion of a document with its default keys.
#include "data/DataLayer.h"

#include "data/AppState.h"
#include "data/Attachments.h"
#include "data/Catalogs.h"
#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"
#include "data/FileTypeGroup1.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace DataLayer {

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

void ReadError(const QString& path) { Dialogs::MessageBox(AppLocalization::kErrorAccessingPersistenceFile(QString()) + Native(path)); }

void ReadError(const QString& path, const QString& reason)
{
    Dialogs::MessageBox(Utils::FailureMessage(AppLocalization::kErrorAccessingPersistenceFile(), path, reason));
}

// ---------------------------------------------------------------- the file on disk

// The current file as it was read or last saved by this program.
Utils::FileStamp g_stamp;
QString g_stampPath;

// The lock of the current file, while this program holds it, and the file
// it locks (its canonical path).
std::unique_ptr<QLockFile> g_lock;
QString g_lockedPath;

// The file a lock is about: the canonical path, so that the same file
// reached through a symbolic link or another folder name has one lock.
QString LockTarget(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool LockedByUs(const QString& path) { return g_lock && g_lockedPath == LockTarget(path); }

// The lock of a data file is a hidden file beside it: ".NAME.lock".
constexpr QLatin1String kLockSuffix(".lock");

QString LockPath(const QString& path)
{
    const QFileInfo info(LockTarget(path));
    return info.absoluteDir().filePath("." + info.fileName() + kLockSuffix);
}

bool IsLockName(const QString& fileName)
{
    return fileName.size() > kLockSuffix.size() + 1 && fileName.startsWith(QLatin1Char('.'))
        && fileName.endsWith(kLockSuffix, Qt::CaseInsensitive);
}

} // namespace

// The settings file or a damaged copy of it, the log, a lock (of the open
// file or named as any lock is) or the temporary file of a copy being
// made. Taken as the write would reach it: links followed, ".." resolved,
// and the same file on disk under any other name.
bool IsProgramFile(const QString& path)
{
    const QString name = QFileInfo(Utils::WrittenPath(path)).fileName();
    if (IsLockName(name) || Utils::IsTemporaryCopyName(name))
        return true;
    if (g_lock && Utils::SameFile(path, LockPath(g_lockedPath)))
        return true;
    return Utils::SameFile(path, Utils::LogFileTarget()) || SettingsManagement::IsSettingsFile(path);
}

namespace {

// What became of a lock file from which no lock can be read (empty, cut
// short, garbage, or not a file one can read).
enum class InvalidLock {
    Removed,   // left by a copy that ended while making it
    BeingMade, // a running copy holds it locked: it is making its lock now
    Kept,      // no file that could be a lock (a folder): no lock can be made there
};

InvalidLock RemoveInvalidLock(const QString& lockPath)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return InvalidLock::Kept;
    InvalidLock result = InvalidLock::Kept;
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        result = InvalidLock::Kept;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A copy making its lock holds it locked from the start.
        result = InvalidLock::BeingMade;
    } else if (::lstat(name.constData(), &named) == 0 && named.st_ino == opened.st_ino
               && named.st_dev == opened.st_dev && ::unlink(name.constData()) == 0) {
        result = InvalidLock::Removed;
    } else {
        result = InvalidLock::BeingMade; // replaced meanwhile: by a copy taking it
    }
    ::close(fd);
    return result;
#else
    return QFile::remove(lockPath) ? InvalidLock::Removed : InvalidLock::Kept;
#endif
}

// Takes the lock of path when it is free. A lock counts as stale only when
// its process has gone (a crash, kill -9) or when it holds no lock at all,
// never because it is old: a copy of the program may run for days.
// heldElsewhere tells a lock held by a running copy from one that cannot be
// made here (a read-only folder).
std::unique_ptr<QLockFile> TryLock(const QString& path, bool& heldElsewhere)
{
    const QString lockPath = LockPath(path);
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    heldElsewhere = !taken && lock->error() == QLockFile::LockFailedError;
    qint64 pid = 0;
    QString host, app;
    if (heldElsewhere && !lock->getLockInfo(&pid, &host, &app)) {
        switch (RemoveInvalidLock(lockPath)) {
        case InvalidLock::Removed:
            taken = lock->tryLock(0);
            heldElsewhere = !taken && lock->error() == QLockFile::LockFailedError;
            break;
        case InvalidLock::BeingMade: break;
        case InvalidLock::Kept: heldElsewhere = false; break;
        }
    }
    return taken ? std::move(lock) : nullptr;
}

// The lock for path, taken before the file is read. Sets proceed to false
// when another running copy of the program holds it and the user cancels.
// The result is empty when the file is already ours, when it is opened
// anyway, or when no lock can be made there.
std::unique_ptr<QLockFile> LockForOpening(const QString& path, bool& proceed)
{
    proceed = true;
    if (LockedByUs(path))
        return nullptr;
    bool heldElsewhere = false;
    std::unique_ptr<QLockFile> lock = TryLock(path, heldElsewhere);
    if (!heldElsewhere)
        return lock;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kFileOpenInAnotherCopy();
    q.explanation = AppLocalization::kFileOpenInAnotherCopyExplanation();
    q.actionCaption = AppLocalization::kOpenAnyway();
    q.cancelCaption = AppLocalization::kCancel();
    q.cancelVisible = true;
    proceed = Dialogs::Ask(q);
    return nullptr;
}

// Makes path the current file: its lock (when one was taken for it) and its
// stamp go with it; the lock of the file before is released.
void AdoptFile(const QString& path, std::unique_ptr<QLockFile> lock)
{
    SetPersistenceFolderItem(path);
    if (lock) {
        g_lock = std::move(lock);
        g_lockedPath = LockTarget(path);
    } else if (path.isEmpty() || !LockedByUs(path)) {
        g_lock.reset();
        g_lockedPath.clear();
    }
}

// After a save to a new path: the lock of that file when no other copy holds it.
std::unique_ptr<QLockFile> LockIfFree(const QString& path)
{
    if (LockedByUs(path))
        return nullptr;
    bool heldElsewhere = false;
    return TryLock(path, heldElsewhere);
}

enum class Overwrite { Write, SaveAs, Cancel };

// Before writing over path: when another program changed or replaced the
// file since this program read or saved it, the user decides, once for
// the saves of one piece of work (messages): declined, the saves after it
// write nothing over that file either.
Overwrite ConfirmOverwrite(const QString& path, SaveMessages* messages)
{
    if (!g_stamp.valid || g_stampPath != path)
        return Overwrite::Write;
    const Utils::FileStamp now = Utils::StampOf(path);
    if (!now.valid || now.SameFileAs(g_stamp))
        return Overwrite::Write; // unchanged, or gone: nothing to lose
    if (messages && messages->overwriteDeclined)
        return Overwrite::Cancel;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kFileChangedByAnotherProgram();
    q.explanation = AppLocalization::kFileChangedByAnotherProgramExplanation();
    q.actionCaption = AppLocalization::kOverwrite();
    q.cancelCaption = AppLocalization::kCancel();
    q.cancelVisible = true;
    switch (Dialogs::Choose(q, AppLocalization::kSaveAs())) {
    case Dialogs::Choice::Action: return Overwrite::Write;
    case Dialogs::Choice::Alternative: return Overwrite::SaveAs;
    case Dialogs::Choice::Cancel: break;
    }
    if (messages)
        messages->overwriteDeclined = true;
    return Overwrite::Cancel;
}

// What opening a file needs to know of every row, gathered in the one walk
// over the rows that checks their shape: whether a row lacks a key that the
// program adds, the catalogs, and how many rows are changed locally.
struct RowsRead {
    // The accounts are gathered on the way (a missing one changes the
    // document); the references only when first asked for.
    RowsRead() : catalogs(0, true, false) {}
    bool complete = true;
    int64_t changed = 0;
    Quillmont::CatalogsLoader catalogs;
};

// Checks the shapes the program relies on (topics and rows are objects, so
// are "_accounts" and "_config"; "_templates" is an array) and reads every
// row into out on the way. At the first wrong shape: false, with why in
// reason.
bool ReadRows(const Json::object& doc, RowsRead& out, QString& reason)
{
    for (const auto& kv : doc) {
        const std::string_view key = kv.key();
        if (IsTopicKey(key)) {
            const Json::object* rows = kv.value().if_object();
            if (!rows) {
                reason = AppLocalization::kDataFileEntryNotAnObject().arg(Json::ToQString(key));
                return false;
            }
            for (const auto& r : *rows) {
                const Json::object* row = r.value().if_object();
                if (!row) {
                    reason = AppLocalization::kDataFileEntryNotAnObject().arg(Json::ToQString(key) + "/"
                                                                              + Json::ToQString(r.key()));
                    return false;
                }
                out.complete = out.complete && !Quillmont::RowLacksKeys(*row);
                out.changed += RowChangedLocally(*row) ? 1 : 0;
                out.catalogs.AddRow(*row);
            }
        } else if (key == "_accounts" || key == "_config") {
            if (!kv.value().is_object()) {
                reason = AppLocalization::kDataFileEntryNotAnObject().arg(Json::ToQString(key));
                return false;
            }
        } else if (key == "_templates") {
            if (!kv.value().is_array()) {
                reason = AppLocalization::kDataFileEntryNotAnArray().arg(Json::ToQString(key));
                return false;
            }
        }
    }
    return true;
}

// Why the parser refused a data file, in the user's language.
QString ParseFailureReason(const Json::ParseFailure& f)
{
    using Kind = Json::ParseFailure::Kind;
    const QString line = QString::number(f.line);
    const QString column = QString::number(f.column);
    switch (f.kind) {
    case Kind::Unreadable: return f.systemReason;
    case Kind::Syntax: return AppLocalization::kJsonSyntaxErrorAt().arg(line, column);
    case Kind::NotUtf8: return AppLocalization::kTextNotUtf8At().arg(line, column);
    case Kind::NumberOutOfRange: return AppLocalization::kNumberOutOfRangeAt().arg(line, column);
    case Kind::TooDeep:
        return AppLocalization::kNestedTooDeeplyAt().arg(line, column, QString::number(Json::kMaxDepth));
    case Kind::TooLarge: return AppLocalization::kDataFileTooLarge().arg(kMaxDataFileSize >> 20);
    case Kind::RepeatedKey: return AppLocalization::kKeyRepeatedAt().arg(Json::ToQString(f.key), line, column);
    case Kind::ChangedWhileRead: return AppLocalization::kFileChangedByAnotherProgram();
    }
    return QString();
}

struct DocumentRead {
    Json::object doc;
    RowsRead rows;
};

// Reads and checks a data file without touching the current document. A
// file is refused, with why in reason, when it is no JSON, when an object
// in it holds a key twice (the copies before the last would be lost at the
// next save), or when its shape is not a data file's.
std::optional<DocumentRead> ReadDocument(const QString& path, QString& reason)
{
    Json::ParseFailure failure;
    auto parsed = Json::ParseFile(path, Json::RepeatedKeys::Refuse, &failure);
    if (!parsed) {
        reason = ParseFailureReason(failure);
        return std::nullopt;
    }
    if (!parsed->is_object()) {
        reason = AppLocalization::kDataFileNotAnObject();
        return std::nullopt;
    }
    Json::object doc = std::move(parsed->as_object());
    RowsRead rows;
    const bool shaped = ReadRows(doc, rows, reason);
    rows.catalogs.WalkEnd(); // no view into the rows outlives the walk
    if (!shaped)
        return std::nullopt;
    return DocumentRead{std::move(doc), std::move(rows)};
}

// Streams the indented text of the document into file: the whole text is
// never held in memory beside the document.
bool WriteDocumentTo(QIODevice& file)
{
    return Json::WriteIndentedTo(Persistence(), [&file](const char* data, std::size_t n) {
        return file.write(data, qint64(n)) == qint64(n);
    });
}

// Every write of the data document to a file of its own goes here: never
// over a file of the program's own (IsProgramFile).
bool WriteDocument(const QString& path, QString* error, Utils::FileStamp* written)
{
    if (IsProgramFile(path)) {
        if (error)
            *error = AppLocalization::kFileIsTheProgramsOwn();
        return false;
    }
    AppState::BusyScope busy;
    return Utils::WriteFileAtomically(path, &WriteDocumentTo, error, written);
}

// After the document was written to path: the dirty flag goes, the stamp
// of the file written is kept and the file enters the recent list.
void RecordWritten(const QString& path, const Utils::FileStamp& written)
{
    g_stamp = written;
    g_stampPath = path;
    SetPersistenceDirty(false);
    SettingsManagement::SettingsLastOpenedFilesAdd(path, false);
}

// Writes the document to path; on success records it, on failure reports
// it (with the file and the system's reason, unless messages shows one was
// reported already) and changes nothing.
bool WriteAndRecord(const QString& path, SaveMessages* messages)
{
    QString reason;
    Utils::FileStamp written;
    if (!WriteDocument(path, &reason, &written)) {
        if (!messages || !messages->failureShown)
            Dialogs::MessageBox(
                Utils::FailureMessage(AppLocalization::kErrorWritingPersistenceFile(QString()), path, reason));
        if (messages)
            messages->failureShown = true;
        return false;
    }
    RecordWritten(path, written);
    return true;
}

QString DisplayName(const QString& path) { return QFileInfo(path).fileName(); }

// Reads path into the document. On any failure, or when the user cancels
// because another copy of the program has the file open, the document, the
// current file and the file on disk stay as they were.
bool ReadFileAt(const QString& path, bool reportMissing)
{
    if (path.isEmpty())
        return false;
    // A read that fails leaves the document open before as it was: its main
    // window, closed for the read, comes back and names its file.
    bool done = false;
    const auto reshow = qScopeGuard([&done] {
        if (!done && PersistenceOpened())
            AppState::MainWindowShow();
    });
    const QFileInfo info(path);
    if (!info.exists()) {
        if (reportMissing)
            ReadError(path);
        return false;
    }
    // A pipe or a device would block the program or never end.
    if (!info.isFile()) {
        ReadError(path, AppLocalization::kNotARegularFile());
        return false;
    }
    if (info.size() > kMaxDataFileSize) {
        ReadError(path, AppLocalization::kDataFileTooLarge().arg(kMaxDataFileSize >> 20));
        return false;
    }
    bool proceed = true;
    std::unique_ptr<QLockFile> lock = LockForOpening(path, proceed);
    if (!proceed)
        return false;
    // Taken before the read: a change made while reading shows at the next save.
    const Utils::FileStamp stamp = Utils::StampOf(path);
    std::optional<DocumentRead> read;
    QString refused;
    {
        AppState::BusyScope busy;
        read = ReadDocument(path, refused);
    }
    if (!read) {
        ReadError(path, refused);
        return false;
    }
    // The rows were read while their shape was checked: what the walks of
    // the completion, the catalogs and the counters would find is known.
    PersistenceReplace(std::move(read->doc));
    AdoptFile(path, std::move(lock));
    g_stamp = stamp;
    g_stampPath = path;
    SettingsManagement::SettingsLastOpenedFilesAdd(path, false);
    Quillmont::DataLayerPrepare(read->rows.complete);
    {
        AppState::BusyScope busy;
        read->rows.catalogs.Commit();
        Quillmont::ReferencesCatalogLoadLater();
        DataChangedLocallySet(read->rows.changed);
    }
    done = true;
    AppState::MainWindowShow();
    return true;
}

// The open dialog for a data file; empty when cancelled.
QString ChooseDataFile(const QString& initialFolder)
{
    Dialogs::FileRequest r;
    r.title = AppLocalization::kSelectADataFile(QString());
    r.initialFolder = initialFolder.isEmpty() ? Utils::DocumentsFolder() : initialFolder;
    r.filter = DataFileFilter();
    return Dialogs::OpenFile(r);
}

// Whether path may be written over: when something is there already, the
// user decides, told the file's name and folder; Return and Escape keep it.
bool ReplaceConfirmed(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kFileExistsReplace().arg(info.fileName());
    q.explanation = AppLocalization::kFileExistsReplaceExplanation().arg(Native(info.absolutePath()));
    q.actionCaption = AppLocalization::kReplace();
    q.cancelCaption = AppLocalization::kCancel();
    q.cancelVisible = true;
    q.cancelIsDefault = true;
    return Dialogs::Ask(q);
}

enum class SaveTarget {
    Write,       // target is the file to write
    ChooseAgain, // the user keeps the file there: the dialog comes again
    NoFile,      // the answer names no file: said so
};

// The one check of a save dialog's answer, for every save that asks where
// to write: the name is completed (Dialogs::WithDefaultSuffix), and the
// file then named is the file asked about and the file written. A name
// ending in "/" or naming a folder names no file: a folder never becomes
// a file's name. "." and ".." are taken as the dialog shows them, by the
// text: "Documents/../x" is "x" beside Documents. The system would go
// through the folder named before ".." (a link leads elsewhere, a missing
// one nowhere), and Qt's own writing does part of either; with the text
// made plain the file checked is the file written. A file there already
// is replaced only when the user says so; a file of the program's own is
// left to the write, which refuses it with no question before.
SaveTarget CheckSaveTarget(const QString& answer, const QString& suffix, QString& target)
{
    const auto noFile = [](const QString& path, const QString& reason) {
        Dialogs::MessageBox(
            Utils::FailureMessage(AppLocalization::kErrorWritingPersistenceFile(QString()), path, reason));
        return SaveTarget::NoFile;
    };
    if (answer.endsWith(QLatin1Char('/')) || answer.endsWith(QDir::separator()))
        return noFile(answer, AppLocalization::kFileNameMissing(QString()));
    const QString plain = QDir::cleanPath(answer);
    target = Dialogs::WithDefaultSuffix(plain, suffix);
    for (const QString& path : {plain, target})
        if (QFileInfo(path).isDir())
            return noFile(path, AppLocalization::kFileNameIsAFolder(QString()));
    if (IsProgramFile(target) || ReplaceConfirmed(target))
        return SaveTarget::Write;
    return SaveTarget::ChooseAgain;
}

// Asks for a file to save under and writes the document there. The chosen
// file becomes the current one only when it was written. The dialog comes
// again, in the folder and with the name chosen, when the user keeps the
// file of that name.
bool SaveToChosenFile(SaveMessages* messages = nullptr)
{
    Dialogs::FileRequest r;
    r.initialFolder = Utils::DocumentsFolder();
    r.suggestedName = QStringLiteral("Quillmont");
    r.filter = DataFileFilter();
    r.defaultSuffix = QStringLiteral("json");
    QString chosen;
    for (;;) {
        const QString answer = Dialogs::SaveFile(r);
        if (answer.isEmpty())
            return false;
        const SaveTarget checked = CheckSaveTarget(answer, r.defaultSuffix, chosen);
        if (checked == SaveTarget::Write)
            break;
        if (checked == SaveTarget::NoFile)
            return false;
        r.initialFolder = QFileInfo(chosen).absolutePath();
        r.suggestedName = QFileInfo(chosen).fileName();
    }
    if (!WriteAndRecord(chosen, messages))
        return false;
    AdoptFile(chosen, LockIfFree(chosen));
    AppState::MainWindowSetTitle(DisplayName(chosen));
    Utils::FilePrefixSet(DisplayName(chosen));
    return true;
}

// A new file for a copy under fileName in folder, or under the first free
// name after it ("name 2.json", ...): no file there is ever written over,
// and the name shows only once the copy is complete. A copy that fails is
// reported and leaves no file behind. Empty when nothing was written.
QString WriteCopyUnderFreeName(const QString& folder, const QString& fileName,
                               const std::function<bool(QIODevice&)>& write, Utils::FileStamp* written = nullptr)
{
    QString reason;
    QString path;
    // A copy asked for under the name of one of the program's own files is
    // refused, as a save there is.
    if (IsProgramFile(QDir(folder).filePath(fileName)))
        reason = AppLocalization::kFileIsTheProgramsOwn();
    else
        path = Utils::WriteNewFileUnderFreeName(folder, fileName, write, &reason, written);
    if (path.isEmpty())
        Dialogs::MessageBox(Utils::FailureMessage(AppLocalization::kErrorWritingPersistenceFile(),
                                                  QDir(folder).filePath(fileName), reason));
    return path;
}

QString DuplicateName(const QString& fileName, double now)
{
    QString name = fileName;
    const int at = name.indexOf(QStringLiteral(".json"));
    if (at >= 0)
        name.remove(at, 5);
    QStringList parts = name.split('_');
    if (parts.size() == 1)
        parts << QString();
    parts[1] = QString::number(qint64(std::llround(now)));
    return parts.join('_') + QStringLiteral(".json");
}

} // namespace

QString DataFileFilter() { return FileTypeGroup1::QuillmontDataFileFilter(); }

void Init()
{
    Utils::FileSizeLimitFailsWrites();
    Utils::SetLogOn(true);
    PersistenceCheckTimerOff(); // creates the timer (5000 ms)
    Utils::Log("^^^^" + Utils::LogTimeText() + " App started");
    SettingsManagement::SettingsLoad();
    PersistenceReplace(Json::object());
    PersistenceLoad(false);
    DataChangedLocallyDetect();
    PersistenceCheckTimerOn();
    Attachments::Init();
    PersistenceSyncCheckForAvailableStart();
}

bool PersistenceCloseWindowForReplace()
{
    if (AppState::MainWindowActivated()) {
        AppState::MainWindowClose(); // its closing asks about unsaved changes
        if (AppState::MainWindowActivated())
            return false;
    } else if (!PersistenceUnsavedChangesGiveUp()) {
        return false; // no main window to close: asked all the same
    }
    PersistenceWithdraw();
    return true;
}

void PersistenceLoad(bool showDialog, const QString& initialFolder)
{
    if (showDialog) {
        if (!PersistenceCloseWindowForReplace())
            return; // the user kept the window and its unsaved changes
        const QString chosen = ChooseDataFile(initialFolder);
        if (chosen.isEmpty()) {
            PersistenceClose();
            return;
        }
        ReadFileAt(chosen, true);
        return;
    }
    const bool hadRecent = !SettingsManagement::SettingsLastOpenedFilesGet().empty();
    const QString first = SettingsManagement::SettingsLastOpenedFilesFirstEntryGet();
    if (first.isEmpty())
        return; // empty list and the dialog cancelled
    if (ReadFileAt(first, !hadRecent))
        return;
    if (hadRecent) {
        // The newest recent file is missing or damaged: let the user choose
        // another one instead of starting with nothing to show.
        PersistenceLoad(true, QFileInfo(first).absolutePath());
    }
}

bool PersistenceOpenExample(const QString& examplesFolder)
{
    const QString chosen = ChooseDataFile(examplesFolder);
    if (chosen.isEmpty()) {
        PersistenceClose();
        return false;
    }
    // The installed examples may be read-only and are shared by every user:
    // the user works on a copy of their own in Documents.
    const QString folder = QFileInfo(examplesFolder).canonicalFilePath();
    const QString file = QFileInfo(chosen).canonicalFilePath();
    if (folder.isEmpty() || !file.startsWith(folder + '/'))
        return ReadFileAt(chosen, true); // another file chosen: opened as Open would
    // A sample that cannot be copied leaves the document open before as it
    // was, in its window, as a read that fails does.
    const auto keepOpen = [] {
        if (PersistenceOpened())
            AppState::MainWindowShow();
        return false;
    };
    QString reason;
    const auto bytes = Utils::ReadWholeFile(chosen, &reason);
    if (!bytes) {
        ReadError(chosen, reason);
        return keepOpen();
    }
    const QString copy =
        WriteCopyUnderFreeName(Utils::DocumentsFolder(), QFileInfo(chosen).fileName(),
                               [&](QIODevice& file) { return file.write(*bytes) == bytes->size(); });
    if (copy.isEmpty())
        return keepOpen();
    return ReadFileAt(copy, true);
}

bool PersistenceReadFile() { return ReadFileAt(PersistenceFolderItem(), false); }

bool PersistenceOpen(const QString& path) { return ReadFileAt(path, true); }

void PersistenceNew()
{
    AdoptFile(QString(), nullptr);
    PersistenceReplace(Json::object());
    Quillmont::DataLayerPrepare();
    Quillmont::ReferencesCatalogLoad();
    DataChangedLocallyDetect();
    AppState::MainWindowShow();
}

namespace {
// A save that waits for the user (its file dialog, its question or its
// message is open) runs an event loop, in which the end of a sync may ask
// for a save too. That one is not made: it would stack a second dialog over
// the first or write the file behind the user's back. The save that is
// open writes the document as it is when the user answers. The same holds
// while the user decides whether to give the unsaved changes up.
int g_savesHeld = 0;
} // namespace

SavesHeld::SavesHeld() { ++g_savesHeld; }
SavesHeld::~SavesHeld() { --g_savesHeld; }

bool PersistenceSave(SaveMessages* messages)
{
    if (PreventPersistenceSave() || g_savesHeld > 0)
        return false;
    SavesHeld open;
    const QString path = PersistenceFolderItem();
    if (path.isEmpty())
        return SaveToChosenFile(messages);
    switch (ConfirmOverwrite(path, messages)) {
    case Overwrite::Write: break;
    case Overwrite::SaveAs:
        if (SaveToChosenFile(messages))
            return true;
        if (messages)
            messages->overwriteDeclined = true; // no file chosen instead: asked all the same
        return false;
    case Overwrite::Cancel: return false;
    }
    if (!WriteAndRecord(path, messages))
        return false;
    AppState::MainWindowSetTitle(DisplayName(path));
    Utils::FilePrefixSet(DisplayName(path));
    return true;
}

bool PersistenceSaveUnchanged()
{
    if (PreventPersistenceSave() || g_savesHeld > 0 || PersistenceDirty())
        return false;
    const QString path = PersistenceFolderItem();
    if (path.isEmpty() || !g_stamp.valid || g_stampPath != path)
        return false;
    // Another program's change is never written over without a question.
    const Utils::FileStamp now = Utils::StampOf(path);
    if (!now.valid || !now.SameFileAs(g_stamp))
        return false;
    QString reason;
    Utils::FileStamp written;
    if (!WriteDocument(path, &reason, &written))
        return false;
    g_stamp = written;
    return true;
}

bool PersistenceSaveAs()
{
    if (PreventPersistenceSave() || g_savesHeld > 0)
        return false;
    SavesHeld open;
    return SaveToChosenFile();
}

bool PersistenceDuplicate()
{
    if (PersistenceFolderItem().isEmpty())
        return PersistenceSaveAs();
    const QFileInfo current(PersistenceFolderItem());
    Utils::FileStamp written;
    const QString path = WriteCopyUnderFreeName(
        current.absolutePath(), DuplicateName(current.fileName(), Utils::Now()),
        [](QIODevice& file) {
            AppState::BusyScope busy;
            return WriteDocumentTo(file);
        },
        &written);
    const bool ok = !path.isEmpty();
    if (ok) {
        RecordWritten(path, written);
        // From here on Save writes to the copy: the title says so.
        AdoptFile(path, LockIfFree(path));
        AppState::MainWindowSetTitle(DisplayName(path));
        Utils::FilePrefixSet(DisplayName(path));
    }
    AppState::MainWindowShow();
    return ok;
}

void ReleaseDataFile()
{
    g_lock.reset();
    g_lockedPath.clear();
    g_stamp = Utils::FileStamp();
    g_stampPath.clear();
}

} // namespace DataLayer

namespace Quillmont {

Json::object& TopicItemsGet(std::string_view key)
{
    Json::value& v = DataLayer::Persistence()[key];
    if (!v.is_object())
        v = Json::object();
    return v.as_object();
}

Json::object& Accounts() { return TopicItemsGet("_accounts"); }

void DataLayerPrepare(bool rowsComplete)
{
    Json::object& doc = DataLayer::Persistence();
    for (std::string_view topic : kTopics)
        if (doc.find(topic) == doc.end())
            doc[topic] = Json::object();
    if (doc.find("_accounts") == doc.end())
        doc["_accounts"] = Json::object();
    if (doc.find("_templates") == doc.end())
        doc["_templates"] = Json::array();
    if (doc.find("_config") == doc.end())
        doc["_config"] = DataLayer::ConfigPrepare();
    else if (Json::ReadString(DataLayer::ConfigGet(), "realm").isEmpty())
        DataLayer::ConfigGet()["realm"] = DataLayer::ConfigPrepare()["realm"];
    // The realm is the document's before the save below runs an event loop:
    // no request of the service goes out for it under the realm of the
    // document before.
    DataLayer::SetRealm(Json::ReadString(DataLayer::ConfigGet(), "realm"));

    const std::string adjust = Json::ToStd(AppLocalization::kCashflowAdjustAccount());
    Json::object& accounts = Accounts();
    bool unsaved = false;
    if (accounts.find(adjust) == accounts.end()) {
        Json::object entry;
        entry["type"] = 1;
        entry["direction"] = 2;
        accounts[adjust] = std::move(entry);
        // A file that could not take the completion keeps the document
        // unsaved; a new document without a file has nothing to lose.
        unsaved = !DataLayer::PersistenceSave() && !DataLayer::PersistenceFolderItem().isEmpty();
    }
    if (rowsComplete)
        DataLayer::SetPersistenceDirty(false); // what DataModelUpdate finds then
    else
        DataModelUpdate();
    if (unsaved)
        DataLayer::SetPersistenceDirty(true);
}

bool AsCompletedAtOpen(std::string_view key, const Json::value& value)
{
    return std::any_of(std::begin(kKeysCompletedAtOpen), std::end(kKeysCompletedAtOpen),
                       [&](const KeyCompletedAtOpen& k) {
                           return k.key == key && value.is_string() && value.get_string() == k.value;
                       });
}

bool RowLacksKeys(const Json::object& row)
{
    return std::any_of(std::begin(kKeysCompletedAtOpen), std::end(kKeysCompletedAtOpen),
                       [&](const KeyCompletedAtOpen& k) { return row.find(k.key) == row.end(); });
}

void DataModelUpdate()
{
    bool changed = false;
    DataLayer::ForEachRow(DataLayer::Persistence(), [&](Json::object& row) {
        if (RowLacksKeys(row)) {
            // Not an edit: the row stays the version it was, which the
            // service may hold without the key.
            DataLayer::PersistenceWillChange(row);
            for (const KeyCompletedAtOpen& k : kKeysCompletedAtOpen)
                if (row.find(k.key) == row.end())
                    row[k.key] = k.value;
            changed = true;
        }
    });
    DataLayer::SetPersistenceDirty(changed);
}

} // namespace Quillmont
