// Module state of the data layer: the document, identifiers, change marks,
// counters, listeners, the dirty flag and the shared sync state.
#include "data/DataLayer.h"

#include "data/AppLocalization.h"
#include "data/AppState.h"
#include "data/Catalogs.h"
#include "data/Dialogs.h"
#include "data/RowMerge.h"
#include "data/RowVersion.h"
#include "data/Utils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

namespace DataLayer {

namespace {

Json::object g_doc;
QString g_file;
uint64_t g_generation = 0;
QString g_realm = QStringLiteral("NOTDEFINED");

int64_t g_changedCount = 0;
int64_t g_deletedCount = 0;
std::function<void(std::string_view, std::string_view, const Json::object&)> g_rowDeletedHook;
bool g_dirty = false;
bool g_preventSave = false;

bool g_syncing = false;
int64_t g_availableCount = 0;
bool g_availableChecking = false;

std::vector<Listener> g_changedListeners;
std::vector<Listener> g_syncStatusListeners;
std::vector<Listener> g_availableListeners;
std::vector<Listener> g_editedListeners;
std::vector<Listener> g_replacedListeners;

QTimer* g_timer = nullptr;
std::function<void()> g_availabilityStarter;

void Unregister(std::vector<Listener>& list, const void* owner, const QString& method)
{
    // The last equal entry goes; none found leaves the list as it is.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->owner == owner && it->method == method) {
            list.erase(std::next(it).base());
            return;
        }
    }
}

void Notify(const std::vector<Listener>& list)
{
    const auto copy = list; // a listener may (un)register while being called
    for (const auto& l : copy)
        if (l.call)
            l.call();
}

QString StampText(double v)
{
    if (v == double(int64_t(v)))
        return QString::number(int64_t(v));
    return QString::number(v, 'g', 17);
}

} // namespace

// ---------------------------------------------------------------- document

Json::object& Persistence() { return g_doc; }

void PersistenceReplace(Json::object doc)
{
    g_doc = std::move(doc);
    ++g_generation;
    Notify(g_replacedListeners);
    Notify(g_editedListeners);
}

bool PersistenceOpened()
{
    const Json::object* config = Json::FindObject(g_doc, "_config");
    return config && !Json::ReadStringView(*config, "realm").empty();
}

QString PersistenceFolderItem() { return g_file; }
void SetPersistenceFolderItem(const QString& path) { g_file = path; }

uint64_t DocumentGeneration() { return g_generation; }

void PersistenceClose()
{
    g_file.clear();
    ReleaseDataFile();
    PersistenceReplace(Json::object());
    SetRealm(QStringLiteral("NOTDEFINED"));
    SetPersistenceDirty(false);
    DataChangedLocallyDetect();
    Quillmont::ReferencesCatalogLoadLater();
}

void PersistenceWithdraw()
{
    ++g_generation;
    Notify(g_replacedListeners);
}

bool IsTopicKey(std::string_view key) { return key.find('_') == std::string_view::npos; }

QStringList TopicNames()
{
    QStringList topics;
    for (const auto& kv : g_doc)
        if (IsTopicKey(kv.key()))
            topics << Json::ToQString(kv.key());
    return topics;
}

Json::object* RowFind(std::string_view topic, std::string_view rowId)
{
    Json::object* t = Json::FindObject(g_doc, topic);
    if (!t)
        return nullptr;
    return Json::FindObject(*t, rowId);
}

Json::object& ConfigGet()
{
    Json::value& v = g_doc["_config"];
    if (!v.is_object())
        v = Json::object();
    return v.as_object();
}

static QString SecureRealm()
{
    // Same shape as a RowId, but every digit from the system's secure generator.
    QRandomGenerator* rng = QRandomGenerator::system();
    char buf[64];
    const quint64 first = 1000000000ULL + rng->bounded(quint64(9000000000ULL));
    const quint64 fracHi = rng->bounded(quint64(100000000ULL));
    const quint64 fracLo = rng->bounded(quint64(100000000ULL));
    const unsigned last = rng->bounded(10000u);
    std::snprintf(buf, sizeof buf, "%010llu-%08llu%08llu-%05u", (unsigned long long)first,
                  (unsigned long long)fracHi, (unsigned long long)fracLo, last);
    return QString::fromLatin1(buf);
}

Json::object ConfigPrepare()
{
    Json::object c;
    c["realm"] = Json::FromQString(SecureRealm());
    return c;
}

// ---------------------------------------------------------------- identifiers

QString IdGenerate()
{
    const double now = Utils::Now();
    char buf[96];
    // Plain digits, sixteen decimals, the separator becomes the dash.
    std::snprintf(buf, sizeof buf, "%.16f", now);
    QString id = QString::fromLatin1(buf);
    const int sep = id.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (sep >= 0)
        id[sep] = '-';
    const unsigned rnd = QRandomGenerator::system()->bounded(10000u);
    std::snprintf(buf, sizeof buf, "-%05u", rnd);
    id += QString::fromLatin1(buf);
    return id;
}

QString IdGenerateUniqueIn(const Json::object& container)
{
    for (;;) {
        QString id = IdGenerate();
        const QByteArray key = id.toUtf8();
        if (container.find(std::string_view(key.constData(), size_t(key.size()))) == container.end())
            return id;
    }
}

// ---------------------------------------------------------------- change tracking

namespace {
// The marks of a change (the tool's field, or none: an edit of the user's;
// the fields it changed, or none: the edit did not say).
// The count follows the row from what the recount said before the edit to
// what it says after it (a row without an account is not sent, so it does
// not count), so the two never disagree. The marks are written before any
// listener runs: the row reference is not used once other code has had a
// chance to change the document.
void MarkChanged(Json::object& row, bool countedBefore, std::optional<std::string_view> toolField,
                 bool userEditedBefore, const RowVersion::Fields& fields)
{
    row["_lastSync"] = int64_t(-1);
    row["lastedit"] = Utils::Now();
    RowVersion::MarkEdited(row);
    if (toolField)
        RowVersion::NoteToolChange(row, *toolField, userEditedBefore);
    else
        RowVersion::ForgetToolChange(row);
    RowVersion::NoteFieldsAfter(row, fields);
    const bool countedAfter = RowChangedLocally(row);
    if (countedAfter != countedBefore) {
        if (countedAfter)
            ++g_changedCount;
        else if (g_changedCount > 0)
            --g_changedCount;
        DataChangedLocallyNotify();
    }
    Notify(g_editedListeners);
    SetPersistenceDirty(true);
}
} // namespace

void PersistenceMarkAsChanged(Json::object& row) { PersistenceMarkAsChanged(row, RowChangedLocally(row)); }

void PersistenceMarkAsChanged(Json::object& row, bool countedBefore)
{
    MarkChanged(row, countedBefore, std::nullopt, true, {});
}

void PersistenceMarkAsChanged(Json::object& row, const RowVersion::Fields& fields)
{
    PersistenceMarkAsChanged(row, RowChangedLocally(row), fields);
}

void PersistenceMarkAsChanged(Json::object& row, bool countedBefore, const RowVersion::Fields& fields)
{
    MarkChanged(row, countedBefore, std::nullopt, true, fields);
}

bool PersistenceToolSet(Json::object& row, std::string_view field, const Json::value& value)
{
    if (const Json::value* held = Json::Find(row, field); held && RowVersion::SameValue(held, &value))
        return false;
    const bool countedBefore = RowChangedLocally(row);
    const bool userEdited = RowVersion::EditedByUser(row);
    const RowVersion::Fields fields{std::string(field)};
    PersistenceWillChange(row, fields);
    row[field] = value;
    MarkChanged(row, countedBefore, field, userEdited, fields);
    return true;
}

void PersistenceWillChange(Json::object& row) { RowVersion::NoteBase(row); }

void PersistenceWillChange(Json::object& row, const RowVersion::Fields& fields)
{
    RowVersion::NoteBase(row);
    RowVersion::NoteFieldsBefore(row, fields);
}

void RowCalculate(Json::object& row)
{
    double parts[2] = {0, 0};
    const char* keys[2] = {"amount", "vat"};
    for (int i = 0; i < 2; ++i) {
        Json::value* v = Json::Find(row, keys[i]);
        if (!v || v->is_null()) {
            row[keys[i]] = int64_t(0);
            continue;
        }
        parts[i] = Json::ToDouble(*v).value_or(0.0);
    }
    row["total"] = Utils::TotalWithVat(parts[0], parts[1]);
}

bool TotalFollows(std::string_view field) { return field == "amount" || field == "vat"; }

std::vector<std::string> PersistenceFieldSet(Json::object& row, std::string_view field, const Json::value& value)
{
    const bool figure = TotalFollows(field);
    std::vector<std::string> fields{std::string(field)};
    if (figure)
        fields.emplace_back("total");
    PersistenceWillChange(row, fields);
    row[field] = value;
    if (figure)
        RowCalculate(row);
    return fields;
}

void SetRowDeletedHook(std::function<void(std::string_view, std::string_view, const Json::object&)> hook)
{
    g_rowDeletedHook = std::move(hook);
}

void PersistenceMarkAsDeleted(const QString& topic, const QString& rowId)
{
    const std::string topicKey = Json::ToStd(topic);
    const std::string id = Json::ToStd(rowId);
    // A row counted as changed is no longer one once it is gone.
    if (const Json::object* row = RowFind(topicKey, id)) {
        if (RowChangedLocally(*row) && g_changedCount > 0)
            --g_changedCount;
        if (g_rowDeletedHook)
            g_rowDeletedHook(topicKey, id, *row);
    }
    const std::string key = "_deleted_" + topicKey;
    Json::value& map = g_doc[key];
    if (!map.is_object())
        map = Json::object();
    const double stamp = PersistenceLastSync();
    // Re-find: reading the stamp did not change the document, but keep the
    // lookup local to this statement all the same.
    Json::object& deleted = g_doc[key].as_object();
    // An id already waiting is not counted twice.
    if (!deleted.contains(id))
        ++g_deletedCount;
    deleted[id] = stamp;
    DataChangedLocallyNotify();
    Notify(g_editedListeners);
    SetPersistenceDirty(true);
}

bool RowAwaitsSync(const Json::object& row)
{
    // Marks are written as -1 or as the service's stamp; older files may
    // hold -1.0 or a text. A mark that reads as no number is due, so the
    // row's content is never held back.
    const Json::value* mark = Json::Find(row, "_lastSync");
    if (!mark)
        return true;
    const std::optional<double> stamp = Json::ToDouble(*mark);
    return !stamp || *stamp == -1;
}

bool isDataSynced(const Json::object& row) { return !RowAwaitsSync(row); }

int64_t DataChangedLocallyCount() { return g_changedCount; }
void SetDataChangedLocallyCount(int64_t n) { g_changedCount = n; }
int64_t DataDeletedLocallyCount() { return g_deletedCount; }
void SetDataDeletedLocallyCount(int64_t n) { g_deletedCount = n; }

bool RowChangedLocally(const Json::object& row)
{
    // Exactly the rows the next sync sends: waiting, and with an account (a
    // row without one is never sent; the sync names such rows in the log).
    return RowAwaitsSync(row) && !Json::ReadStringView(row, "account").empty();
}

void DataChangedLocallyDetect()
{
    int64_t changed = 0;
    ForEachRow(std::as_const(g_doc), [&](const Json::object& row) { changed += RowChangedLocally(row) ? 1 : 0; });
    DataChangedLocallySet(changed);
}

void DataChangedLocallySet(int64_t changedRows)
{
    g_changedCount = changedRows;
    g_deletedCount = 0;
    for (const auto& kv : g_doc) {
        if (!IsTopicKey(kv.key()))
            continue;
        const std::string del = "_deleted_" + std::string(kv.key());
        if (const Json::object* map = Json::FindObject(g_doc, del))
            g_deletedCount += int64_t(map->size());
    }
    DataChangedLocallyNotify();
}

void DataChangedLocallyNotify() { Notify(g_changedListeners); }

void DocumentEditedNotify() { Notify(g_editedListeners); }

void PersistenceDataChangedLocallyRegister(const Listener& l) { g_changedListeners.push_back(l); }

void PersistenceDataChangedLocallyRegisterUndo(const void* owner, const QString& method)
{
    Unregister(g_changedListeners, owner, method);
}

int DataChangedLocallyListenerCount() { return int(g_changedListeners.size()); }

void PersistenceDocumentEditedRegister(const Listener& l) { g_editedListeners.push_back(l); }

void PersistenceDocumentEditedRegisterUndo(const void* owner, const QString& method)
{
    Unregister(g_editedListeners, owner, method);
}

int DocumentEditedListenerCount() { return int(g_editedListeners.size()); }

void PersistenceDocumentReplacedRegister(const Listener& l) { g_replacedListeners.push_back(l); }

void PersistenceDocumentReplacedRegisterUndo(const void* owner, const QString& method)
{
    Unregister(g_replacedListeners, owner, method);
}

bool PersistenceDirty() { return g_dirty; }

void SetPersistenceDirty(bool value)
{
    g_dirty = value;
    AppState::MainWindowSetSaveButtonEnabled(value);
}

namespace {
int g_changesIntoTheCopy = 0;
} // namespace

UnsavedChangesGoIntoTheCopy::UnsavedChangesGoIntoTheCopy() { ++g_changesIntoTheCopy; }
UnsavedChangesGoIntoTheCopy::~UnsavedChangesGoIntoTheCopy() { --g_changesIntoTheCopy; }

bool PersistenceUnsavedChangesGiveUp()
{
    // What is being typed counts as an unsaved change; a refused value
    // keeps its editor open and stops the command.
    if (!AppState::TypingCommit())
        return false;
    if (!g_dirty || AppState::UnsavedChangesGivenUp())
        return true;
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kPERSISTENCEDIRTYMESSAGE(QString());
    q.explanation = g_changesIntoTheCopy > 0
                        ? AppLocalization::kDuplicateTakesTheModifications(QString())
                              .arg(QFileInfo(PersistenceFolderItem()).fileName())
                        : AppLocalization::kPERSISTENCEDIRTYEXPLANATION(QString());
    q.actionCaption = QStringLiteral("OK");
    q.cancelVisible = true;
    q.cancelIsDefault = true;
    // A sync that ends while the question is up does not write the changes
    // the user may be about to give up.
    bool giveUp = false;
    {
        const SavesHeld held;
        giveUp = Dialogs::Ask(q);
    }
    if (!giveUp)
        return false;
    // Given up, they are not written later either: a sync still waiting
    // for the service ends here, before its end-of-sync save.
    PersistenceWithdraw();
    AppState::SetUnsavedChangesGivenUp();
    return true;
}

// ---------------------------------------------------------------- save switch

bool PreventPersistenceSave() { return g_preventSave; }

void SetPreventPersistenceSave(bool value, SaveMessages* messages)
{
    g_preventSave = value;
    if (!value && g_dirty)
        PersistenceSave(messages);
}

// ---------------------------------------------------------------- synchronisation state

QString Realm() { return g_realm; }

void SetRealm(const QString& realm)
{
    if (realm == g_realm)
        return;
    g_realm = realm;
    Notify(g_replacedListeners);
}

bool RealmIsSet(const QString& realm) { return !realm.isEmpty() && realm != QLatin1String("NOTDEFINED"); }

double PersistenceLastSync() { return Json::ReadDouble(g_doc, "_lastSync", -1); }

void SetPersistenceLastSync(double value)
{
    const Json::value* cur = Json::Find(g_doc, "_lastSync");
    if (!cur || value > Json::ToDouble(*cur).value_or(-1))
        g_doc["_lastSync"] = value;
    Utils::LogToWindow("---- " + Utils::LogTimeText() + " : LastSync : " + StampText(value));
}

bool SyncStatusSyncing() { return g_syncing; }

void SetSyncStatusSyncing(bool value)
{
    g_syncing = value;
    Notify(g_syncStatusListeners);
}

void PersistenceSyncStatusRegister(const Listener& l) { g_syncStatusListeners.push_back(l); }
void PersistenceSyncStatusRegisterUndo(const void* owner, const QString& method)
{
    Unregister(g_syncStatusListeners, owner, method);
}

int64_t DataAvailableCount() { return g_availableCount; }
void SetDataAvailableCount(int64_t n) { g_availableCount = n; }
bool DataAvailableChecking() { return g_availableChecking; }
void SetDataAvailableChecking(bool v) { g_availableChecking = v; }

void PersistenceSyncCheckForAvailableRegister(const Listener& l) { g_availableListeners.push_back(l); }
void PersistenceSyncCheckForAvailableRegisterUndo(const void* owner, const QString& method)
{
    Unregister(g_availableListeners, owner, method);
}
void DataAvailableNotify() { Notify(g_availableListeners); }

static QTimer& Timer()
{
    if (!g_timer) {
        g_timer = new QTimer();
        g_timer->setInterval(5000);
        QObject::connect(g_timer, &QTimer::timeout, [] { PersistenceSyncCheckForAvailableStart(); });
    }
    return *g_timer;
}

void PersistenceCheckTimerOn() { Timer().start(); }
void PersistenceCheckTimerOff() { Timer().stop(); }
bool PersistenceCheckTimerActive() { return g_timer && g_timer->isActive(); }

void PersistenceSyncCheckForAvailableStart()
{
    if (g_availabilityStarter)
        g_availabilityStarter();
}

void SetAvailabilityCheckStarter(std::function<void()> starter) { g_availabilityStarter = std::move(starter); }

void ReachableChanged(bool reachable)
{
    if (reachable)
        return;
    g_availableChecking = false;
    if (g_syncing)
        SetSyncStatusSyncing(false);
}

void ResetForTests()
{
    ReleaseDataFile();
    g_doc = Json::object();
    g_file.clear();
    g_realm = QStringLiteral("NOTDEFINED");
    // The generation keeps growing: work of an earlier test never meets a
    // document of a later one.
    g_changedCount = 0;
    g_deletedCount = 0;
    g_dirty = false;
    g_preventSave = false;
    g_syncing = false;
    g_availableCount = 0;
    g_availableChecking = false;
    g_changedListeners.clear();
    g_syncStatusListeners.clear();
    g_availableListeners.clear();
    g_editedListeners.clear();
    g_replacedListeners.clear();
    if (g_timer)
        g_timer->stop();
    g_availabilityStarter = nullptr;
}

} // namespace DataLayer
