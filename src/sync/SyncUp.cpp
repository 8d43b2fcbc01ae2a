// The sync engine's sync up: the rows and deletions sent, their
// acknowledgements, and the requests that got no usable answer (what the
// engine's files share is in SyncEngineState.h).
#include "sync/SyncEngine.h"

#include "sync/ServiceHistory.h"
#include "sync/SyncEngineState.h"

#include "data/RowMerge.h"
#include "data/RowVersion.h"

#include "data/DataLayer.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>

using namespace SyncEngine::Internal;

namespace DataLayer {

// ---------------------------------------------------------------- sync up

namespace {

// The row as it goes out, when it differs from the row held: the stamp of
// the version acknowledged here and the fields changed here are this
// computer's own record, other devices do not get them.
std::optional<Json::object> SentCopy(const Json::object& row)
{
    if (!Json::Find(row, "_sentStamp") && !Json::Find(row, RowVersion::kToolKey)
        && !Json::Find(row, RowVersion::kChangedKey))
        return std::nullopt;
    static const std::unordered_set<std::string> kOwnKeys{"_sentStamp", std::string(RowVersion::kToolKey),
                                                          std::string(RowVersion::kChangedKey)};
    Json::object copy = row;
    Json::EraseStable(copy, kOwnKeys);
    return copy;
}

} // namespace

void PersistenceSyncUpStart()
{
    SetPreventPersistenceSave(true);
    const uint64_t serial = NewPhase(Phase::Up);
    g_sentRows.clear();
    g_deleteAcks.clear();
    g_acknowledged = 0;
    CarryChangesToConversionCopies();
    const std::string deletedPrefix = "_deleted_";
    QStringList withoutAccount;
    for (auto& kv : Persistence()) {
        const std::string_view key = kv.key();
        const QString keyText = Json::ToQString(key);
        if (IsTopicKey(key)) {
            Json::object* rows = kv.value().if_object();
            // A topic the service did not list in this sync: the service's
            // side of its rows is unknown, nothing of it is sent.
            if (!rows || g_skipped.contains(keyText))
                continue;
            for (auto& r : *rows) {
                Json::object* row = r.value().if_object();
                if (!row || !RowIsDue(*row))
                    continue;
                if (!RowCanBeSent(*row)) {
                    // Changed here (a blank row never filled in is no change).
                    if (Json::Find(*row, "_lastSync"))
                        withoutAccount << keyText + "/" + Json::ToQString(r.key());
                    continue;
                }
                const QString id = Json::ToQString(r.key());
                // The version sent carries its revision.
                RowVersion::Settle(*row);
                const std::optional<Json::object> copy = SentCopy(*row);
                const Json::object& sent = copy ? *copy : *row;
                Communications::Update(keyText, id, sent);
                g_queueCount += 1;
                g_sentRows[Key(key, r.key())] = Json::ReadDouble(*row, "lastedit", 0);
                g_sentInSync << keyText + "/" + id;
                Log(">>>> ", " : Row sent for topic : " + keyText + ", id: " + id + " | "
                                 + QString::fromStdString(Json::WriteCompact(sent)));
            }
        } else if (key.substr(0, deletedPrefix.size()) == deletedPrefix) {
            const Json::object* map = kv.value().if_object();
            if (!map)
                continue;
            const std::string_view topic = key.substr(deletedPrefix.size());
            const QString topicText = Json::ToQString(topic);
            if (g_skipped.contains(topicText))
                continue;
            for (const auto& d : *map) {
                const QString id = Json::ToQString(d.key());
                Communications::Delete(topicText, id);
                g_queueCount += 1;
                g_sentInSync << topicText + "/" + id + " (deleted)";
                Log(">>>> ", " : Row sent deleted for topic : " + topicText + ", id: " + id);
            }
        }
    }
    if (!withoutAccount.isEmpty())
        Log("???? ", " : Rows changed here are not sent, they have no account: " + IdList(withoutAccount));
    // Saves at once when the sync down brought rows. A message box of the
    // save runs an event loop in which every acknowledgement may arrive: the
    // end of the sync then waits for this save to return, so that two saves
    // (and their messages) are never stacked.
    const bool sent = g_queueCount > 0;
    const bool savesNow = PersistenceDirty();
    g_savingWhileSending = true;
    SetPreventPersistenceSave(false, &g_saveMessages);
    g_savingWhileSending = false;
    if (g_phase == Phase::Up && g_serial == serial && g_queueCount == 0) {
        if (sent) {
            EndSyncUp();
            return;
        }
        // Nothing to send: done once what the sync down brought is saved
        // (or, when it brought nothing, the record of the service).
        if (!savesNow)
            KeepRecord();
        LogSyncEnd(false, !PersistenceDirty());
        SyncEnded();
    }
}

bool PersistenceSyncUpDone(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* idValue = Json::Find(answer, "id");
    const Json::value* topicValue = Json::Find(answer, "topic");
    const Json::value* stampValue = Json::Find(answer, "_lastSync");
    const QString action = Json::ReadString(answer, "action").toLower();
    if (!idValue || !idValue->is_string() || !topicValue || !topicValue->is_string() || !stampValue)
        return false;
    const std::optional<double> stampNumber = SyncEngine::ServiceStamp(stampValue);
    if (!stampNumber || *stampNumber != std::floor(*stampNumber)
        || (action != QLatin1String("update") && action != QLatin1String("delete"))) {
        Log("???? ", QStringLiteral(" : Acknowledgement refused, its _lastSync is not a whole stamp"));
        return false;
    }
    const std::optional<int64_t> stamp = int64_t(*stampNumber);
    const std::string id(idValue->get_string());
    const std::string topic(topicValue->get_string());
    const QString idText = Json::ToQString(id);
    const QString topicText = Json::ToQString(topic);
    if (req && (req->id != idText || req->topic != topicText || req->action != action))
        return false;
    if (!IsCurrent(req, Phase::Up)) {
        // Its sync is over; the row keeps its mark and is sent again.
        if (ForClosedDocument(req))
            Log("???? ", " : Acknowledgement ignored, its document is no longer open, for topic : " + topicText
                             + ", id: " + idText);
        else
            Log("???? ", " : Late acknowledgement ignored for topic : " + topicText + ", id: " + idText);
        return true;
    }
    g_queueCount -= 1;
    g_acknowledged += 1;
    g_sentAny = true;
    // The stamp of an acknowledgement does not move the stamps of the
    // document: another client may have written a row with a smaller stamp
    // meanwhile, which the catch-up (or the next sync down) must still ask
    // for. It must be above them all the same: the service gave every row
    // listed so far its stamp before it took this request.
    if (const double listedUpTo = TopicStamp(topic); double(*stamp) <= listedUpTo)
        ServiceWentBack("the acknowledgement of topic : " + topicText + ", id: " + idText + " has the stamp "
                            + SyncEngine::StampText(double(*stamp)) + ", rows up to "
                            + SyncEngine::StampText(listedUpTo) + " were listed before",
                        double(*stamp));
    // A stamp the service gave just now: it holds this record of ours.
    ServiceHistory::NoteGiven(double(*stamp));
    ServiceHistory::NoteSeen(topic, double(*stamp));
    const std::string key = Key(topic, id);
    if (action == QLatin1String("update")) {
        g_ownVersions[key] = double(*stamp);
        if (Json::object* row = RowFind(topic, id)) {
            auto sent = g_sentRows.find(key);
            const bool editedSince = sent != g_sentRows.end()
                                     && Json::ReadDouble(*row, "lastedit", 0) != sent->second;
            // An edit made while the row was on its way is sent next time.
            // The stamp is kept twice: the row holds the version written
            // here as long as its mark equals the acknowledged stamp.
            if (!editedSince) {
                (*row)["_lastSync"] = *stamp;
                if (!g_resentCopies.count(key))
                    (*row)["_sentStamp"] = *stamp;
                RowVersion::ForgetChanges(*row);
            }
            (*row)["senton"] = SyncSeconds();
            Log("<<<< ", " : Row sent OK for topic : " + topicText + ", id: " + idText);
            // Unsaved until the end of the sync has written the file.
            SetPersistenceDirty(true);
        }
        g_sentRows.erase(key);
    } else {
        const std::string mapKey = "_deleted_" + topic;
        auto& pending = g_deleteAcks[mapKey];
        const Json::object* map = Json::FindObject(Persistence(), mapKey);
        if (map && Json::Find(*map, id) && !pending.count(id)) {
            pending.insert(id);
            // Remembered: an older version of the row that comes back has
            // its deletion sent again.
            ServiceHistory::NoteDeletionAcknowledged(topic, id, SyncSeconds(), double(*stamp));
            Log("<<<< ", " : Row removed OK for topic : " + topicText + ", id: " + idText);
            SetPersistenceDirty(true);
        }
    }
    if (g_queueCount == 0)
        EndSyncUp();
    return true;
}

void PersistenceRequestFailed(const Communications::RequestInfo& req)
{
    if (g_phase == Phase::None || req.phase != g_serial)
        return; // its phase is over
    // A topic beside the four that the service answers badly (a key of the
    // data file added by hand or by another tool) fails alone: it is left
    // out, the others sync. A service that cannot be reached fails them all.
    if ((g_phase == Phase::Down || g_phase == Phase::Check) && !SyncEngine::IsMainTopic(req.topic)
        && Communications::Reachable()) {
        if (g_phase == Phase::Down && !g_skipped.contains(req.topic)) {
            g_skipped << req.topic;
            Log("???? ", " : Topic " + req.topic + " left out of this sync, the service does not list it; "
                         "its rows and deletions are not sent");
        }
        AnswerCounted();
        return;
    }
    // An update without an answer may still be stored by the service, later
    // than a newer version sent afterwards: its revision says it is older.
    if (g_phase == Phase::Up && req.action == QLatin1String("update"))
        g_sentRows.erase(Key(Json::ToStd(req.topic), Json::ToStd(req.id)));
    if (g_phase == Phase::Down && !g_failed) {
        RestoreStartStamp();
        Log("???? ", " : Sync down failed for topic : " + req.topic + ", LastSync kept at "
                         + SyncEngine::StampText(PersistenceLastSync()));
    }
    g_failed = true;
    AnswerCounted();
}

} // namespace DataLayer
