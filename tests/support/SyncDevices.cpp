/*
 * Lets one process play several devices that share one FakeSyncService. Each Device keeps its
 * document in d.doc. A change loads that document into the single DataLayer persistence, acts
 * through the program's own calls, and takes the result back into d.doc. Other helpers write
 * straight to the service, either as another device or through OtherWriter, which keeps a row in a
 * reduced form. Further helpers read back rows, converted rows and log warnings.
 */
#include "SyncDevices.h"

#include "DocFixture.h"
#include "data/DataLayer.h"
#include "data/QuillmontConvert.h"
#include "data/QuillmontRows.h"
#include "data/Utils.h"
#include "sync/Communications.h"

namespace Fixture {

// Begins with the same " : " separator that LastLine splits on.
const QString kWentBack = QStringLiteral(" : The sync service appears to have been reset or restored from an older state (");

DevicesEnv::DevicesEnv(FakeSyncService& server) : SyncEnvBase(server)
{
    Communications::SetURL(server.BaseUrl());
    DataLayer::SetRealm(QStringLiteral("realm1"));
    Communications::ReachableRegister({nullptr, "DataLayer.ReachableChanged",
                                       [](bool r) { DataLayer::ReachableChanged(r); }});
}

// A copy, or an empty object when the topic or the row is missing, so tests compare without
// checking first.
Json::object Held(const Device& d, const char* id)
{
    const Json::object* rows = Json::FindObject(d.doc, "actual");
    const Json::object* row = rows ? Json::FindObject(*rows, id) : nullptr;
    return row ? *row : Json::object();
}

void SendAsAnotherDevice(FakeSyncService& server, const QString& id, Json::object row)
{
    // The row reaches the service without "_sentStamp", and Put gives it a new stamp.
    Json::EraseStable(row, "_sentStamp");
    server.Put(QStringLiteral("actual"), id, std::move(row));
}

Json::object NewVersion(const char* note, double lastedit)
{
    Json::object row = Object("{\"account\":\"ACC\",\"transactionid\":\"\"}");
    row["note"] = note;
    row["lastedit"] = lastedit;
    return row;
}

QStringList Warnings(const QStringList& log) { return log.filter(QStringLiteral("???? ")); }

// The text after the first " : " of the last line, for example "10:02 : Row sent" gives "Row
// sent"; empty when the log is empty or has no separator.
QString LastLine(const Device& d) { return d.log.isEmpty() ? QString() : d.log.last().section(" : ", 1); }

void Delete(Device& d, const char* id)
{
    DataLayer::PersistenceReplace(d.doc);
    // An unknown id leaves the document as it was loaded.
    if (DataLayer::RowFind("actual", id)) {
        DataLayer::PersistenceMarkAsDeleted(QStringLiteral("actual"), QString::fromLatin1(id));
        Json::EraseStable(Quillmont::TopicItemsGet("actual"), id);
    }
    d.doc = DataLayer::Persistence();
}

void EditOn(Device& d, const char* topic, const char* id, const std::vector<std::string>& fields,
               const std::function<void(Json::object&)>& change)
{
    DataLayer::PersistenceReplace(d.doc);
    Json::object& row = *DataLayer::RowFind(topic, id);
    // Read before PersistenceWillChange, so that MarkAsChanged learns whether the row already had
    // local changes. The id must exist, because RowFind's result is dereferenced.
    const bool before = DataLayer::RowChangedLocally(row);
    DataLayer::PersistenceWillChange(row, fields);
    change(row);
    DataLayer::PersistenceMarkAsChanged(row, before, fields);
    d.doc = DataLayer::Persistence();
}

std::string ConvertOn(Device& d, const char* topic, const char* id)
{
    DataLayer::PersistenceReplace(d.doc);
    std::string made;
    // The new row takes the next number in the target topic: a highest number of 7 gives 8.
    // Returns "" when the topic has no conversion target.
    if (const std::optional<Quillmont::ConversionStep> step = Quillmont::ConversionTarget(topic))
        made = Quillmont::RowConvert(topic, id, Quillmont::GetMaxRowNumber(Quillmont::TopicItemsGet(step->target)) + 1);
    d.doc = DataLayer::Persistence();
    return made;
}

void UndoConvertOn(Device& d, const char* topic, const char* id)
{
    DataLayer::PersistenceReplace(d.doc);
    Quillmont::RowConvertUndo(topic, id);
    d.doc = DataLayer::Persistence();
}

QStringList MadeFrom(const Json::object& doc, const char* topic, const char* fatherTopic, const char* fatherId)
{
    QStringList ids;
    // Skips rows marked "_deleted". The ids are sorted so that comparisons do not depend on the
    // store's order.
    if (const Json::object* rows = Json::FindObject(doc, topic))
        for (const auto& kv : *rows)
            if (const Json::object* row = kv.value().if_object();
                row && !row->contains("_deleted") && Json::ReadStringView(*row, "fathertopic") == fatherTopic
                && Json::ReadStringView(*row, "fatherrowid") == fatherId)
                ids << Json::ToQString(kv.key());
    ids.sort();
    return ids;
}

const char* StartName(Start start)
{
    switch (start) {
    case Start::Revised: return "rows made here";
    case Start::Published: return "rows of a file without revisions, sent";
    case Start::Upgraded: return "rows without revision everywhere";
    }
    // Reached only for a value that no case lists.
    return "";
}

void PutUnrevised(Device& d, const char* id, const char* note)
{
    Json::object row = Object("{\"account\":\"ACC\",\"_lastSync\":-1}");
    row["note"] = note;
    row["lastedit"] = Utils::Now();
    Json::value& rows = d.doc["actual"];
    // Creates "actual" when it is missing or is not an object.
    if (!rows.is_object())
        rows = Json::object();
    rows.as_object()[id] = std::move(row);
}

void DropRevisions(FakeSyncService& server, std::initializer_list<Device*> devices)
{
    auto drop = [](Json::object& doc) {
        if (Json::object* rows = Json::FindObject(doc, "actual"))
            for (auto& r : *rows)
                if (Json::object* row = r.value().if_object())
                    Json::EraseStable(*row, "_rev");
    };
    drop(server.store);
    for (Device* d : devices)
        drop(d->doc);
}

const char* OtherFormName(OtherForm form)
{
    switch (form) {
    case OtherForm::KeepsEveryKey: return "another program that keeps every key";
    case OtherForm::DropsRev: return "another program that drops \"_rev\"";
    case OtherForm::FieldsOnly: return "another program that keeps the row's fields only";
    }
    return "";
}

bool OtherWriter::Fetch(const FakeSyncService& server, const QString& id)
{
    const Json::object* row = StoreRow(server, "actual", qPrintable(id));
    if (!row || row->contains("_deleted"))
        return false;
    // KeepsEveryKey keeps the row whole. DropsRev removes "_rev". FieldsOnly also removes the four
    // marks.
    Json::object kept = *row;
    if (form != OtherForm::KeepsEveryKey)
        Json::EraseStable(kept, "_rev");
    if (form == OtherForm::FieldsOnly)
        for (const char* mark : {"_lastSync", "_sentStamp", "receivedon", "senton"})
            Json::EraseStable(kept, mark);
    holds[id] = std::move(kept);
    return true;
}

void OtherWriter::Write(FakeSyncService& server, const QString& id, std::string_view key, const Json::value& value,
                        double lastedit)
{
    auto it = holds.find(id);
    // A row never fetched starts from a bare account. Each write then sends the whole held row,
    // earlier writes included.
    if (it == holds.end())
        it = holds.emplace(id, Object("{\"account\":\"ACC\"}")).first;
    it->second[key] = value;
    it->second["lastedit"] = lastedit;
    SendAgain(server, id);
}

void OtherWriter::SendAgain(FakeSyncService& server, const QString& id)
{
    // Does nothing for an id never fetched or written.
    if (const auto it = holds.find(id); it != holds.end())
        SendAsAnotherDevice(server, id, it->second);
}

} // namespace Fixture
