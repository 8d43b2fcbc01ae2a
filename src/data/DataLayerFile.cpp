// The data document's life on disk: start-up, open, read, new, save, save
// as, duplicate, and the completion of a document with its default keys.
#include "data/DataLayer.h"

#include "data/AppState.h"
#include "data/Attachments.h"
#include "data/Catalogs.h"
#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "shell/core/AppLocalization.h"
#include "shell/core/FileTypeGroup1.h"
#include "sync/Communications.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <string>
#include <vector>

namespace DataLayer {

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

void ReadError(const QString& path) { Dialogs::MessageBox("Error accessing PERSISTENCE file:" + Native(path)); }

// What opening a file needs to know of every row, gathered in the one walk
// over the rows that checks their shape: whether a row lacks a key that the
// program adds, the catalogs, and how many rows are changed locally.
struct RowsRead {
    explicit RowsRead(std::size_t rows) : catalogs(rows, true, true) {}
    bool complete = true;
    int64_t changed = 0;
    Quillmont::CatalogsLoader catalogs;
};

std::size_t RowCount(const Json::object& doc)
{
    std::size_t n = 0;
    for (const auto& kv : doc)
        if (IsTopicKey(kv.key()))
            if (const Json::object* rows = kv.value().if_object())
                n += rows->size();
    return n;
}

// Checks the shapes the program relies on (topics and rows are objects, so
// are "_accounts" and "_config"; "_templates" is an array) and reads every
// row into out on the way. False at the first wrong shape.
bool ReadRows(const Json::object& doc, RowsRead& out)
{
    for (const auto& kv : doc) {
        const std::string_view key = kv.key();
        if (IsTopicKey(key)) {
            const Json::object* rows = kv.value().if_object();
            if (!rows)
                return false;
            for (const auto& r : *rows) {
                const Json::object* row = r.value().if_object();
                if (!row)
                    return false;
                out.complete = out.complete && !Quillmont::RowLacksKeys(*row);
                out.changed += RowChangedLocally(*row) ? 1 : 0;
                out.catalogs.AddRow(*row);
            }
        } else if (key == "_accounts" || key == "_config") {
            if (!kv.value().is_object())
                return false;
        } else if (key == "_templates") {
            if (!kv.value().is_array())
                return false;
        }
    }
    return true;
}

struct DocumentRead {
    Json::object doc;
    RowsRead rows;
};

// Reads and checks a data file without touching the current document.
std::optional<DocumentRead> ReadDocument(const QString& path)
{
    auto parsed = Json::ParseFile(path);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    Json::object doc = std::move(parsed->as_object());
    RowsRead rows(RowCount(doc));
    if (!ReadRows(doc, rows))
        return std::nullopt;
    return DocumentRead{std::move(doc), std::move(rows)};
}

// Streams the indented text into the temporary file: the whole text is
// never held in memory beside the document.
bool WriteDocument(const QString& path)
{
    return Utils::WriteFileAtomically(path, [](QIODevice& file) {
        return Json::WriteIndentedTo(Persistence(), [&file](const char* data, std::size_t n) {
            return file.write(data, qint64(n)) == qint64(n);
        });
    });
}

// Writes the document to path; on success clears the dirty flag and records
// the file in the recent list, on failure reports it and changes nothing.
bool WriteAndRecord(const QString& path)
{
    if (!WriteDocument(path)) {
        Dialogs::MessageBox(QStringLiteral("Error writing PERSISTENCE file."));
        return false;
    }
    SetPersistenceDirty(false);
    SettingsManagement::SettingsLastOpenedFilesAdd(path);
    return true;
}

QString DisplayName(const QString& path) { return QFileInfo(path).fileName(); }

// Reads path into the document. On any failure the document, the current
// file and the file on disk stay as they were.
bool ReadFileAt(const QString& path, bool reportMissing)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        if (reportMissing)
            ReadError(path);
        return false;
    }
    auto read = ReadDocument(path);
    if (!read) {
        ReadError(path);
        return false;
    }
    // The rows were read while their shape was checked: what the walks of
    // the completion, the catalogs and the counters would find is known.
    PersistenceReplace(std::move(read->doc));
    SetPersistenceFolderItem(path);
    SettingsManagement::SettingsLastOpenedFilesAdd(path);
    Quillmont::DataLayerPrepare(read->rows.complete);
    read->rows.catalogs.Commit();
    Communications::SetRealm(Json::ReadString(ConfigGet(), "realm"));
    DataChangedLocallySet(read->rows.changed);
    AppState::MainWindowShow();
    return true;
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
    Utils::SetLogOn(true);
    PersistenceCheckTimerOff(); // creates the timer (5000 ms)
    Communications::SetURL(Communications::DefaultURL());
    Utils::Log("^^^^" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               + " App started");
    SettingsManagement::SettingsLoad();
    Communications::URLFromSettings();
    PersistenceReplace(Json::object());
    PersistenceLoad(false);
    DataChangedLocallyDetect();
    Communications::ReachableRegister({nullptr, QStringLiteral("DataLayer.ReachableChanged"),
                                       [](bool r) { ReachableChanged(r); }});
    PersistenceCheckTimerOn();
    Attachments::Init();
    PersistenceSyncCheckForAvailableStart();
}

void PersistenceLoad(bool showDialog, const QString& initialFolder)
{
    if (showDialog) {
        if (AppState::MainWindowActivated()) {
            AppState::MainWindowClose();
            if (AppState::MainWindowActivated())
                return; // the user kept the window and its unsaved changes
        }
        Dialogs::FileRequest r;
        r.title = QStringLiteral("Select a Quillmont (JSON) file");
        r.initialFolder = initialFolder.isEmpty() ? Utils::DocumentsFolder() : initialFolder;
        r.filter = DataFileFilter();
        const QString chosen = Dialogs::OpenFile(r);
        if (chosen.isEmpty()) {
            SetPersistenceFolderItem(QString());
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

bool PersistenceReadFile() { return ReadFileAt(PersistenceFolderItem(), false); }

bool PersistenceOpen(const QString& path) { return ReadFileAt(path, true); }

void PersistenceNew()
{
    SetPersistenceFolderItem(QString());
    PersistenceReplace(Json::object());
    Quillmont::DataLayerPrepare();
    Communications::SetRealm(Json::ReadString(ConfigGet(), "realm"));
    Quillmont::ReferencesCatalogLoad();
    DataChangedLocallyDetect();
    AppState::MainWindowShow();
}

bool PersistenceSave()
{
    if (PreventPersistenceSave())
        return false;
    if (PersistenceFolderItem().isEmpty()) {
        Dialogs::FileRequest r;
        r.initialFolder = Utils::DocumentsFolder();
        r.suggestedName = QStringLiteral("Quillmont");
        r.filter = DataFileFilter();
        QString chosen = Dialogs::SaveFile(r);
        if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".json");
        SetPersistenceFolderItem(chosen);
    }
    const QString path = PersistenceFolderItem();
    if (path.isEmpty())
        return false;
    const bool ok = WriteAndRecord(path);
    AppState::MainWindowSetTitle(DisplayName(path));
    Utils::FilePrefixSet(DisplayName(path));
    return ok;
}

bool PersistenceSaveAs()
{
    SetPersistenceFolderItem(QString());
    return PersistenceSave();
}

bool PersistenceDuplicate()
{
    if (PersistenceFolderItem().isEmpty())
        return PersistenceSaveAs();
    const QFileInfo current(PersistenceFolderItem());
    const QString path = current.absolutePath() + "/" + DuplicateName(current.fileName(), Utils::Now());
    SetPersistenceFolderItem(path);
    const bool ok = WriteAndRecord(path);
    AppState::MainWindowShow();
    return ok;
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

    const std::string adjust = Json::ToStd(AppLocalization::kCashflowAdjustAccount());
    Json::object& accounts = Accounts();
    if (accounts.find(adjust) == accounts.end()) {
        Json::object entry;
        entry["type"] = 1;
        entry["direction"] = 2;
        accounts[adjust] = std::move(entry);
        DataLayer::PersistenceSave();
    }
    if (rowsComplete)
        DataLayer::SetPersistenceDirty(false); // what DataModelUpdate finds then
    else
        DataModelUpdate();
}

bool RowLacksKeys(const Json::object& row) { return row.find("transactionid") == row.end(); }

void DataModelUpdate()
{
    bool changed = false;
    DataLayer::ForEachRow(DataLayer::Persistence(), [&](Json::object& row) {
        if (RowLacksKeys(row)) {
            row["transactionid"] = "";
            changed = true;
        }
    });
    DataLayer::SetPersistenceDirty(changed);
}

} // namespace Quillmont
