// The data layer: the one data document of a run, its file, identifiers,
// change marks, counters, listeners and the dirty flag.
//
// Rows are handed out by reference only for the length of the current call;
// callers keep a topic and a RowId and look the row up again (RowFind).
#pragma once

#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace DataLayer {

// ---------------------------------------------------------------- document

// The data document. An empty object until Init; replaced by PersistenceNew,
// reloaded in place by PersistenceReadFile.
Json::object& Persistence();
// Replaces the whole document (used by New, by a successful read and by tests).
void PersistenceReplace(Json::object doc);
// Whether a document is open: one read from a file or made new, complete
// with its realm; false for the empty document of a start-up that read no
// file.
bool PersistenceOpened();

// Whether a file written to path would land on one of the program's own
// files (the settings, the log, a lock, a copy being made), whatever name
// leads there. No write of the program's goes there: no save or copy of a
// data file, no export.
bool IsProgramFile(const QString& path);

// The current data file as a native path; empty = no file ("Nil").
QString PersistenceFolderItem();
void SetPersistenceFolderItem(const QString& path);

// The identity of the open document: it changes every time the document is
// replaced (new, opened, read again) or closed, never by an edit or a save.
// Work that outlives a call (a sync) belongs to the document of one
// identity, not to a path: the same file opened again is another document.
uint64_t DocumentGeneration();
// The open document is closed without another one taking its place (its
// window closed, then the open dialog cancelled): the document is empty
// again, as at a start-up that read no file, without a file, a realm or
// unsaved changes, and it gets a new identity as a replaced document does.
// Nothing brings its rows back in a window that names no file.
void PersistenceClose();
// The open document gets a new identity without any other change: the
// work that belonged to it ends (see PersistenceCloseWindowForReplace).
void PersistenceWithdraw();

// A top-level key is a topic when it holds no "_" anywhere.
bool IsTopicKey(std::string_view key);

// The topics of the document, in document order.
QStringList TopicNames();

// Calls f(row) for every row object of every topic, in document order (doc
// is the document, const or not). f must not add or remove rows.
template <typename Doc, typename F>
void ForEachRow(Doc& doc, F&& f)
{
    for (auto& kv : doc) {
        if (!IsTopicKey(kv.key()))
            continue;
        auto* rows = kv.value().if_object();
        if (!rows)
            continue;
        for (auto& r : *rows)
            if (auto* row = r.value().if_object())
                f(*row);
    }
}

// The row rowId of topic, or nullptr. Valid until the document changes shape.
Json::object* RowFind(std::string_view topic, std::string_view rowId);

// The "_config" object of the document (created empty when missing or ill-typed).
Json::object& ConfigGet();
// A new config record with a fresh realm; not stored.
Json::object ConfigPrepare();

// ---------------------------------------------------------------- identifiers

// A new RowId: "<seconds>-<16 digits of the fraction>-0dddd".
QString IdGenerate();
// A RowId that is not yet a key of the given object (regenerated on collision).
QString IdGenerateUniqueIn(const Json::object& container);
// The random group of a RowId comes from the system's secure generator.

// ---------------------------------------------------------------- change tracking

// Marks the row changed locally (sync mark -1, lastedit now, the revision
// of the version it was made on kept: RowVersion.h). The changed
// count moves from whether the row counted before the edit to whether it
// counts after it: the one-argument form reads the former from the row as it
// is now, so it suits edits that leave the account and the sync mark alone;
// an edit that may fill in or clear the account, or a row copied from
// another one, passes what held before (false for a row that is new to the
// document).
// An edit of the user's that does not say what it changed: the whole row is
// this computer's to send (kept over another computer's version).
void PersistenceMarkAsChanged(Json::object& row);
void PersistenceMarkAsChanged(Json::object& row, bool countedBefore);
// An edit of the user's that changed these fields, each noted with its
// value before by PersistenceWillChange(row, fields): a sync that finds a
// newer version on the service puts them on top of it (RowMerge.h).
void PersistenceMarkAsChanged(Json::object& row, const std::vector<std::string>& fields);
void PersistenceMarkAsChanged(Json::object& row, bool countedBefore, const std::vector<std::string>& fields);
// A tool of the program (a split making room, a renumbering) sets a field
// of a row: changed like an edit, but until the user edits the row, a sync
// that finds a newer version on the service puts the field on top of it
// instead of keeping the whole row over it. A value equal to the one held
// changes and marks nothing. Returns whether the row changed.
bool PersistenceToolSet(Json::object& row, std::string_view field, const Json::value& value);
// Called just before a row held here is changed (once the change is sure):
// a row without revision notes the version the change is made on, so that
// the version it becomes is known to be made on that one.
// With the fields the change is about to set (the same as the mark's that
// follows): each one's value before is noted.
void PersistenceWillChange(Json::object& row);
void PersistenceWillChange(Json::object& row, const std::vector<std::string>& fields);
// The total follows the amount and the VAT, and nothing else moves it:
// the amount with its VAT, rounded to cents on the exact product
// (Utils::TotalWithVat), an amount or a VAT that is null (or missing)
// becoming 0. A total stored otherwise (rounded as an
// earlier version rounded it) stays as it is until its amount or VAT
// changes.
void RowCalculate(Json::object& row);
// Whether the total follows the field (the amount, the VAT).
bool TotalFollows(std::string_view field);
// An edit of one field of the user's (a cell): its value before noted, the
// value set, and the total computed when it follows the field. Returns the
// fields the edit changed, for the mark that follows
// (PersistenceMarkAsChanged).
std::vector<std::string> PersistenceFieldSet(Json::object& row, std::string_view field, const Json::value& value);
// Puts the id into the topic's map of deletions. Called while the row is
// still in the document: a row counted as changed leaves the changed count.
void PersistenceMarkAsDeleted(const QString& topic, const QString& rowId);
// Told of each row marked as deleted, while it is still in the document
// (the sync keeps which version was deleted).
void SetRowDeletedHook(std::function<void(std::string_view topic, std::string_view id, const Json::object& row)> hook);
// The row has been sent and not changed since (it does not wait).
bool isDataSynced(const Json::object& row);
// Whether the row waits to be sent: its sync mark is missing, is -1 (also
// when stored as -1.0 or "-1"), or does not read as a number. The one
// reading of the mark, for the counters and the sync engine alike.
bool RowAwaitsSync(const Json::object& row);

int64_t DataChangedLocallyCount();
void SetDataChangedLocallyCount(int64_t n);
int64_t DataDeletedLocallyCount();
void SetDataDeletedLocallyCount(int64_t n);

// Recounts both counters from the document, then notifies.
void DataChangedLocallyDetect();
// The same with the rows changed locally counted by the caller (a walk over
// the rows that does other work too).
void DataChangedLocallySet(int64_t changedRows);
// A row counts as changed locally while it awaits sync and has an account:
// the rows the next sync sends.
bool RowChangedLocally(const Json::object& row);
void DataChangedLocallyNotify();

// A listener without argument. Two listeners are equal when they have the
// same owner and the same method name.
struct Listener {
    const void* owner = nullptr;
    QString method;
    std::function<void()> call;
};
void PersistenceDataChangedLocallyRegister(const Listener& l);
void PersistenceDataChangedLocallyRegisterUndo(const void* owner, const QString& method);
int DataChangedLocallyListenerCount();

// Listeners told when the document was replaced or closed and when its
// realm changed, before anything else hears of the new document; each reads
// DocumentGeneration() and Realm() itself. The sync engine ends there a
// check or a sync whose document is no longer open.
void PersistenceDocumentReplacedRegister(const Listener& l);
void PersistenceDocumentReplacedRegisterUndo(const void* owner, const QString& method);

// Listeners told after every edit of the document: each row marked as
// changed or deleted, and a document replaced (new, opened, reread), also
// when the changed count stays where it was.
void PersistenceDocumentEditedRegister(const Listener& l);
// Tells those listeners that rows changed without a local edit (the sync
// marks of rows acknowledged or received).
void DocumentEditedNotify();
void PersistenceDocumentEditedRegisterUndo(const void* owner, const QString& method);
int DocumentEditedListenerCount();

// The dirty flag. Every set reaches the Save button of the open main window
// through the main-window seam; it never brings a main window up.
bool PersistenceDirty();
void SetPersistenceDirty(bool value);
// The one question about unsaved changes, whatever window is open (the
// main window's closing, a command that replaces the document, Quit). What
// is being typed is committed first (AppState::TypingCommit): a refused
// value stops here, after its message. When the document then has unsaved
// changes, the user is asked whether to give them up ("Warning: data are
// not saved"). True when nothing is lost or the user gives them up, which
// ends the work that belongs to the document (PersistenceWithdraw): a sync
// ending meanwhile writes nothing. Within one command the user is asked
// once (AppState::CommandScope).
bool PersistenceUnsavedChangesGiveUp();
// While one exists (Duplicate closing the main window before it writes the
// copy), the question about unsaved changes tells what becomes of them:
// the copy holds them, and the current file keeps what it was last saved
// with. "OK" goes on as an answer giving them up does.
class UnsavedChangesGoIntoTheCopy {
public:
    UnsavedChangesGoIntoTheCopy();
    ~UnsavedChangesGoIntoTheCopy();
    UnsavedChangesGoIntoTheCopy(const UnsavedChangesGoIntoTheCopy&) = delete;
    UnsavedChangesGoIntoTheCopy& operator=(const UnsavedChangesGoIntoTheCopy&) = delete;
};

// ---------------------------------------------------------------- file operations

// The largest data file that is opened (1 GiB, about twice the size of a
// file of a million rows); a larger one is refused with a message.
inline constexpr qint64 kMaxDataFileSize = qint64(1024) << 20;

// While a data file is the current file, a lock file beside it (".NAME.lock")
// tells other running copies of the program; opening a file locked by a
// running copy asks first. Saving over the current file asks first when
// another program changed or replaced it since it was read or saved. No
// save or copy of a data file is ever written over one of the program's own
// files (the settings file and the damaged ones kept beside it, the log, a
// lock file, a copy's temporary file), however the name reaches it (a link,
// "..", another name of the same file): it is refused with a message, and
// the document stays unsaved.
void Init();
// Closes the main window when it is open, before another document takes
// the open one's place; false when it stayed open (the user kept the
// unsaved changes). With no main window open the unsaved changes are
// asked about all the same (PersistenceUnsavedChangesGiveUp): false when
// the user keeps them. Once it closed, the open document is on its way out:
// it keeps its content and file (a read that fails brings it back), but
// work that belongs to it ends, as when it is replaced, so that a sync
// ending while the user chooses the next file writes nothing the user has
// just chosen not to save.
bool PersistenceCloseWindowForReplace();
void PersistenceLoad(bool showDialog, const QString& initialFolder = QString());
// Offers the sample files of examplesFolder; the one chosen is copied into
// the Documents folder (numbered when the name is taken) and the copy is
// opened. A file chosen outside examplesFolder is opened as it is.
bool PersistenceOpenExample(const QString& examplesFolder);
// Reads the current file. Returns true when the document now holds it.
bool PersistenceReadFile();
// Reads path and makes it the current file; on failure (message shown) the
// document and the current file stay as they were.
bool PersistenceOpen(const QString& path);
void PersistenceNew();
// What the saves of one piece of work that saves on its own more than once
// (a sync) have shown the user: a write that fails is reported at its
// first failure only, not again at each save of that work after it; the
// question about a file another program changed is asked once, and once
// the user declined to write over that file, the later saves of that work
// leave it alone without asking again.
struct SaveMessages {
    bool failureShown = false;
    bool overwriteDeclined = false;
};
// Returns true when the document was written. A save asked for while
// saves are held (another save waits for the user, or the user is asked
// about the unsaved changes) is not made and returns false. A failure is
// reported unless messages says one was shown already.
bool PersistenceSave(SaveMessages* messages = nullptr);
bool PersistenceSaveAs();
// Writes the document to its file without a dialog, only when the document
// has no unsaved changes and the file is still the one read or last saved
// here: what changed is not the user's (the sync's record of the service).
// False, with nothing written, otherwise or when the write fails.
bool PersistenceSaveUnchanged();
bool PersistenceDuplicate();
// Held while the user is asked about the document: a save's own dialogs,
// and the main window's question whether to give the unsaved changes up.
// Work that runs on in the dialog's event loop (the end of a sync) saves
// nothing meanwhile: it would stack a second dialog over the first, or
// write behind the user's back the changes the user is deciding about.
class SavesHeld {
public:
    SavesHeld();
    ~SavesHeld();
    SavesHeld(const SavesHeld&) = delete;
    SavesHeld& operator=(const SavesHeld&) = delete;
};

bool PreventPersistenceSave();
// Lifting the switch saves a document with unsaved changes (see
// PersistenceSave for messages).
void SetPreventPersistenceSave(bool value, SaveMessages* messages = nullptr);

// The filter of the data-file type for the file dialogs.
QString DataFileFilter();

// ---------------------------------------------------------------- synchronisation state
// (shared with the sync engine)

// The realm of the open document: the name of its data set at the sync
// service, which every request carries. "NOTDEFINED" until a file has been
// read or a new document made; the completion of a document takes it from
// its "_config". The document-replaced listeners hear of every change.
QString Realm();
void SetRealm(const QString& realm);
// False for the placeholder "NOTDEFINED" and the empty text: no request is
// sent without a realm of a data file.
bool RealmIsSet(const QString& realm);

double PersistenceLastSync();
void SetPersistenceLastSync(double value);

bool SyncStatusSyncing();
void SetSyncStatusSyncing(bool value);
void PersistenceSyncStatusRegister(const Listener& l);
void PersistenceSyncStatusRegisterUndo(const void* owner, const QString& method);

int64_t DataAvailableCount();
void SetDataAvailableCount(int64_t n);
bool DataAvailableChecking();
void SetDataAvailableChecking(bool v);
void PersistenceSyncCheckForAvailableRegister(const Listener& l);
void PersistenceSyncCheckForAvailableRegisterUndo(const void* owner, const QString& method);
void DataAvailableNotify();

// The availability timer (period 5000 ms).
void PersistenceCheckTimerOn();
void PersistenceCheckTimerOff();
bool PersistenceCheckTimerActive();
// Starts an availability check; the sync engine installs the real one.
void PersistenceSyncCheckForAvailableStart();
void SetAvailabilityCheckStarter(std::function<void()> starter);
// The data layer's reachability listener.
void ReachableChanged(bool reachable);

// Resets every piece of module state (tests only).
void ResetForTests();
// Releases the current file's lock and forgets its stamp.
void ReleaseDataFile();

} // namespace DataLayer

namespace Quillmont {

// The top-level object under key (a topic or a "_deleted_" map). Creates an
// empty object when the key is missing or holds another type, so callers
// never crash on a damaged document.
Json::object& TopicItemsGet(std::string_view key);
// The "_accounts" catalog of the current document.
Json::object& Accounts();
// Completes the document with its default keys and the adjustment account,
// then its rows (DataModelUpdate). rowsComplete: the caller has seen every
// row and none lacks a key, so the rows are not walked again.
void DataLayerPrepare(bool rowsComplete = false);
// The keys DataModelUpdate gives a row that lacks them, with the value each
// gets: the program's own completion, nothing a user or another computer
// wrote.
struct KeyCompletedAtOpen {
    std::string_view key;
    std::string_view value;
};
inline constexpr KeyCompletedAtOpen kKeysCompletedAtOpen[] = {{"transactionid", ""}};
// Whether the key is one DataModelUpdate completes and holds the value it
// is completed with.
bool AsCompletedAtOpen(std::string_view key, const Json::value& value);
// Whether DataModelUpdate would give the row a key.
bool RowLacksKeys(const Json::object& row);
// Gives every row the keys it lacks; sets the dirty flag.
void DataModelUpdate();

// The four topics from plan to fact.
inline constexpr std::string_view kTopics[4] = {"budget", "prospect", "order", "actual"};

} // namespace Quillmont
