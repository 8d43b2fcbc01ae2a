// The sync engine's list answers: the rows a topic's answer lists are applied
// to the document (what the engine's files share is in SyncEngineState.h).
#include "sync/SyncEngine.h"

#include "sync/ServiceHistory.h"
#include "sync/SyncEngineState.h"

#include "data/RowMerge.h"
#include "data/RowNumbers.h"
#include "data/RowVersion.h"

#include "data/DataLayer.h"
#include "data/Utils.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace SyncEngine::Internal;

using RowVersion::SameContent;

namespace DataLayer {

namespace {

// Whether a list answer is still for the sync down that runs; otherwise it
// is dealt with here: a late one is logged, one of a sync down that failed
// only counted (the rest is fetched again next time).
bool ListAnswerWanted(const Communications::RequestInfo* req, const QString& topicText)
{
    if (!IsCurrent(req, Phase::Down)) {
        if (ForClosedDocument(req))
            Log("???? ", " : List answer ignored, its document is no longer open, for topic : " + topicText);
        else
            Log("???? ", " : Late list answer ignored for topic : " + topicText);
        return false;
    }
    if (g_failed) {
        AnswerCounted();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- one list answer
//
// A list answer is applied in steps:
// 1. SignOfGoingBack looks at the answer as a whole for a sign that the
//    service went back. An answer that shows one changes no row: every row
//    is fetched again, and that fetch decides.
// 2. Each row: ReadListedRow gathers what the row listed is to this
//    computer, Decide says what becomes of it (which of two versions goes
//    on is RowVersion's to say), and Apply does it and writes its line.
// 3. NoteWhatTheAnswerDid keeps what the answer did to the rows known here
//    (the service's count is compared with it), and the topic's stamp moves.

// The topic a list answer is for.
struct ListedTopic {
    std::string topic;
    QString topicText;
    std::string deletedKey;
    std::optional<TopicAsk> asked;
    double received = 0;
    // The fetch of every row after the service went back.
    bool fetchAfterWentBack = false;
    // While the service's stamps may lie below those held here, which of two
    // versions it wrote last says nothing: versions that do not tell go by
    // their edit times.
    bool serviceOrderHolds = true;
};

// What a listed row is to this computer by its stamp, before anything is
// changed.
struct Seen {
    double stamp = -1;
    bool removal = false;
    bool ownVersion = false; // our own update coming back
    bool localDue = false;
    bool heldVersion = false; // the very version held here, under its stamp
    bool otherVersion = false; // another version under the stamp held here
    bool deletedHere = false; // waiting to be deleted here
};

Seen See(const ListedTopic& t, std::string_view id, const Json::object& row, const Json::object* local)
{
    Seen r;
    r.stamp = *SyncEngine::ServiceStamp(Json::Find(row, "_lastSync"));
    r.removal = Json::Find(row, "_deleted") != nullptr;
    const auto own = g_ownVersions.find(Key(t.topic, id));
    r.ownVersion = own != g_ownVersions.end() && own->second == r.stamp;
    r.localDue = local && RowIsDue(*local);
    // Listed with the stamp of the version held here. A service gives each
    // stamp to one version: another version under it (another content or
    // revision, whatever its edit time) was given a stamp the service had
    // given before it went back.
    const bool sameStamp = local && !r.localDue && Json::ReadDouble(*local, "_lastSync", -1) == r.stamp;
    r.heldVersion = sameStamp && !r.removal && RowVersion::IsHeldVersion(*local, row);
    r.otherVersion = sameStamp && !r.heldVersion;
    const Json::object* deleted = Json::FindObject(DataLayer::Persistence(), t.deletedKey);
    r.deletedHere = deleted && Json::Find(*deleted, id);
    return r;
}

// Why the answer shows a service that went back (empty: it does not), and
// the stamp given again that showed it.
struct GoingBack {
    QString why;
    double given = -1;
};

GoingBack SignOfGoingBack(const ListedTopic& t, const Json::object& data)
{
    GoingBack back;
    const Json::object& rows = DataLayer::Persistence().at(t.topic).as_object();
    const std::optional<TopicAsk>& asked = t.asked;
    std::unordered_set<std::string> probesSeen;
    // A service gives each stamp to one version: another row listed under
    // the stamp of a version held here shows a stamp given again (a removal
    // of a row not held here stays listed as it is, and tells nothing).
    struct ListedUnder {
        std::string_view id;
        bool held = false;
    };
    std::unordered_map<double, ListedUnder> stampsListed;
    for (const auto& kv : data) {
        const std::string_view id = kv.key();
        probesSeen.insert(std::string(id)); // listed again, in whatever form
        const Json::object* row = kv.value().if_object();
        if (!row || !SyncEngine::RowFault(*row).isEmpty())
            continue;
        const QString idText = Json::ToQString(id);
        const Json::object* local = Json::FindObject(rows, id);
        const Seen r = See(t, id, *row, local);
        // A version the service lists again, unchanged under its stamp,
        // above the stamps it gives again, in the fetch after it went back:
        // it kept rows above its counter.
        if (t.fetchAfterWentBack && r.heldVersion && !r.removal && !ServiceHistory::BeforeGivenAgain(r.stamp))
            g_keptAboveGivenAgain = true;
        if (t.fetchAfterWentBack && r.heldVersion && !r.removal) {
            g_keptInFetch = std::max(g_keptInFetch, r.stamp);
            g_stampsKeptInFetch.insert(r.stamp);
        }
        if (!back.why.isEmpty())
            continue;
        if (!r.removal && !g_resetSeen) {
            const auto [other, first] = stampsListed.emplace(r.stamp, ListedUnder{id, r.heldVersion});
            if (!first && other->second.held != r.heldVersion) {
                back.why = "rows " + Json::ToQString(other->second.id) + " and " + idText + " of topic : "
                           + t.topicText + " are listed with the same stamp " + SyncEngine::StampText(r.stamp);
                back.given = r.stamp;
                continue;
            }
        }
        if (!asked)
            continue;
        // A service whose stamps only grow lists no row at or below the
        // stamp asked for (one that lists the row at that stamp again is
        // forgiven when the row is held here in that very version).
        if (asked->since >= 0 && r.stamp <= asked->since && !r.heldVersion && !r.ownVersion) {
            back.why = "row " + idText + " of topic : " + t.topicText + " has the stamp "
                       + SyncEngine::StampText(r.stamp) + ", asked for rows after " + SyncEngine::StampText(asked->since);
            back.given = r.stamp;
        } else if (asked->base >= 0 && r.stamp <= asked->base && !r.heldVersion && !r.ownVersion
                   && (local ? !r.localDue : !r.removal && !r.deletedHere)) {
            // Under a stamp this topic was listed up to (listed whole, or the
            // newest rows asked for again), a version that is not the one
            // held here (nor one changed here) was given a stamp already
            // listed past.
            back.why = "row " + idText + " of topic : " + t.topicText + " is listed with the stamp "
                       + SyncEngine::StampText(r.stamp) + " in a version not held here, rows up to "
                       + SyncEngine::StampText(asked->base) + " were listed before";
            back.given = r.stamp;
        } else if (r.otherVersion && !g_resetSeen && !(WentBack() && KeptUpTo() && r.stamp > GivenSince())) {
            back.why = "row " + idText + " of topic : " + t.topicText + " is listed with the stamp "
                       + SyncEngine::StampText(r.stamp) + " of another version held here";
            back.given = r.stamp;
        }
    }
    if (asked && back.why.isEmpty())
        for (const ServiceHistory::HeldRow& probe : asked->probes)
            if (!probesSeen.count(probe.id)) {
                back.why = "row " + Json::ToQString(probe.id) + " of topic : " + t.topicText + ", stamp "
                           + SyncEngine::StampText(probe.stamp) + ", is no longer listed";
                break;
            }
    return back;
}

// What a listed row is to this computer, with the version held here.
struct ListedRow {
    std::string id;
    QString where; // " topic : ..., id: ..." for the lines
    Seen seen;
    // The version listed; not read for a removal, nor for a row listed in
    // the content held here and not changed here.
    RowVersion::Version version;
    bool held = false; // a row held here (not removed by this answer)
    bool changedHere = false;
    bool canBeSent = false;
    bool writtenHere = false;
    bool sameContent = false;
    // The version a row changed here was changed from (or an older one).
    bool changedFrom = false;
    // The version held (not changed here) is newer than the one listed.
    bool keepHeld = false;
    // Changed here, and the version listed holds that change (the same
    // change made on another computer, and one made on it, or the very
    // content changed here).
    bool changeHeld = false;
    // Changed here by tools alone (a split's or a renumbering's numbers).
    bool toolsOnly = false;
    // Changed here in fields that are known (RowMerge.h), and the version
    // listed is newer than the one the change was made on: the fields go
    // on top of it.
    bool onTop = false;
    // The service stored the version held here after the one listed, as
    // its stamps tell once it went back.
    bool heldStoredLater = false;
    // A row deleted here (or whose removal was taken here), listed again in
    // a version not newer than the one deleted.
    bool deletedBefore = false;
    // The same for a row held here, which came back after that deletion.
    bool olderThanDeletion = false;
    // The service gave this stamp after it went back.
    bool givenSince = false;
    // A version the service stored after it went back (not one a restore
    // brought back): WrittenSinceWentBack.
    bool writtenSince = false;
};

// Whether the version listed is one the service stored after it went back
// (a new write, whatever its bytes: a writer that keeps "_rev" as it found
// it writes its undo in the very bytes of the version it undid), which the
// row held here would replace untold. In the fetch of every row that
// notices it, a copy the restore brought back lists the version at the
// stamp it was stored with, below the one of the version held here (which
// the service stored after it), and only when the copy was taken before the
// version held here was stored. A write since carries a stamp given since:
// at or above the one held here (a stamp is given to one version), the
// stamp of another version held here that the service kept, or any stamp
// once the service showed that it kept a version stored at or after the
// one held here (a copy taken after it holds that version or a later one).
// Where nothing tells (a row changed here or marked to be sent again, which
// no longer holds the service's stamp), it counts as written since: a line
// too many after a restore is the safe side. After that fetch, a version
// listed that is not held here was written since (givenSince).
bool WrittenSinceWentBack(const ListedTopic& t, const ListedRow& r, const Json::object* local)
{
    const Seen& s = r.seen;
    if (t.serviceOrderHolds || s.removal || s.ownVersion || s.heldVersion)
        return false;
    if (!t.fetchAfterWentBack)
        return r.givenSince;
    if (!local)
        return false;
    const double heldStamp = s.localDue ? -1 : Json::ReadDouble(*local, "_lastSync", -1);
    return heldStamp < 0 || s.stamp >= heldStamp || g_keptInFetch >= heldStamp
           || g_stampsKeptInFetch.count(s.stamp);
}

ListedRow ReadListedRow(const ListedTopic& t, std::string id, const Json::object& row, const Json::object* local,
                        const std::unordered_set<std::string>& removed)
{
    ListedRow r;
    r.id = std::move(id);
    r.where = Utils::LogRowPlace(t.topicText, Json::ToQString(r.id));
    r.seen = See(t, r.id, row, local);
    const Seen& s = r.seen;
    r.held = local != nullptr;
    // Changed here: waiting to be sent in a content its revision does not
    // name. A row only marked to be sent again holds the version it names,
    // and is held like any other.
    r.changedHere = s.localDue && RowVersion::Changed(*local);
    r.canBeSent = local && RowCanBeSent(*local);
    r.writtenHere = local && WrittenHere(*local);
    r.sameContent = local && SameContent(*local, row);
    // A row listed in the content held here (most of a listing of every
    // row) is not digested.
    if (!s.removal && (!local || !r.sameContent || r.changedHere))
        r.version = RowVersion::Listed(row);
    // After the service went back and every row was fetched again, its
    // counter may still give stamps it had given before.
    const std::optional<double> kept = KeptUpTo();
    const bool wentBackBefore = WentBack() && kept;
    r.givenSince = wentBackBefore && s.stamp > *kept;
    // Every row held here as the service gave it was fetched again after it
    // went back: another version (or a removal) of one was written since; so
    // was a row this computer has never had.
    if (wentBackBefore && !s.ownVersion
        && (local ? !s.localDue && !s.heldVersion : !s.removal && !s.deletedHere && !removed.count(r.id)))
        r.givenSince = true;
    // In the fetch after it went back: another version of a row held here
    // under a lower stamp was given that stamp after the one held here, or
    // the service went back together with its counter; either way its
    // counter has reached that stamp.
    if (t.fetchAfterWentBack && local && !s.localDue && !s.removal && !r.sameContent
        && s.stamp < Json::ReadDouble(*local, "_lastSync", -1))
        r.givenSince = true;
    const bool listedBefore = t.asked && t.asked->base >= 0 && s.stamp <= t.asked->base;
    if (r.changedHere && !s.removal)
        r.changedFrom = RowVersion::ChangedFrom(*local, r.version, listedBefore, t.serviceOrderHolds);
    // The content changed here listed (both computers typed the same
    // values, on versions apart): nothing of it is lost. Not so a version
    // of a writer without revisions, which may be its old copy sent again
    // over the version the change was made on: that version went, and the
    // line that keeps the change here (made on it) tells it.
    r.changeHeld = r.changedHere && !s.removal && !r.changedFrom
                   && ((r.sameContent && r.version.rev.revised) || RowVersion::HoldsChange(*local, r.version));
    r.toolsOnly = local && !RowVersion::ToolFields(*local).empty();
    r.onTop = local && RowVersion::FieldsKnown(*local) && r.canBeSent && !s.removal && !r.sameContent
              && !s.ownVersion && !s.heldVersion
              && RowVersion::ChangesGoOnTop(*local, r.version, listedBefore, t.serviceOrderHolds);
    r.heldStoredLater = !t.serviceOrderHolds && local && !s.localDue && !s.removal
                        && s.stamp < Json::ReadDouble(*local, "_lastSync", -1);
    if (local && !r.changedHere && !s.removal && !r.sameContent) {
        r.keepHeld = RowVersion::HeldIsNewer(RowVersion::Held(*local), r.version, t.serviceOrderHolds);
        // A row held here that a deletion is remembered of came back after
        // that deletion: a version not newer than the deletion (the one
        // deleted, or an older one, come back late) that replaces it loses
        // it.
        r.olderThanDeletion = !r.keepHeld && ServiceHistory::DeletionIsNewer(t.topic, r.id, row, t.serviceOrderHolds);
    }
    r.deletedBefore = !local && !s.removal && !s.deletedHere && !removed.count(r.id)
                      && ServiceHistory::DeletionIsNewer(t.topic, r.id, row, t.serviceOrderHolds);
    r.writtenSince = WrittenSinceWentBack(t, r, local);
    return r;
}

// What becomes of a listed row.
enum class Fate {
    NothingToRemove,        // a removal of a row not held here
    KeepChangedOverRemoval, // removed on the service, changed here: kept and sent again
    RemovedMadeChanged,     // the same for a row made by a conversion: settled once every topic is listed
    KeepOverOlderDeletion,  // an older deletion listed again over a row that came back after it
    Remove,                 // the removal is taken
    DeletedVersionListed,   // deleted here: the version deleted (or an older one) is no news
    KeepDeletion,           // deleted here: the deletion is kept over another version
    KeepDeletionOverSame,   // deleted here: kept over another version holding the content deleted
    NoNews,                 // our own update back, the version held, the one a change was made from
    KeepChangedOverWrite,   // changed here, made from the version listed, which was written since the service went back
    NewStamp,               // the content held here, under another stamp
    KeepNewer,              // the version held is newer: kept and sent again
    DeleteAgain,            // deleted here (or removed) after the version listed was made
    KeepChanged,            // changed here and on the service: this version is sent over it
    OnTop,                  // changed here in known fields: they go on top of the service's version
    Take,                   // the service's version replaces the one held
};

Fate Decide(const ListedTopic& t, const ListedRow& r, const Json::object& row, const Json::object* local)
{
    const Seen& s = r.seen;
    if (s.removal) {
        if (!r.held)
            return Fate::NothingToRemove;
        // A tool's change alone goes with the row.
        if (r.changedHere && r.canBeSent && !r.toolsOnly)
            return MadeByConversion(*local) ? Fate::RemovedMadeChanged : Fate::KeepChangedOverRemoval;
        // An older deletion listed again carries the stamp it had, below the
        // one the version held here came back with; a removal above it was
        // made since.
        if (!r.changedHere && !t.serviceOrderHolds && s.stamp < Json::ReadDouble(*local, "_lastSync", -1)
            && ServiceHistory::HeldAfterDeletion(t.topic, r.id, *local))
            return Fate::KeepOverOlderDeletion;
        return Fate::Remove;
    }
    if (s.deletedHere) {
        if (ServiceHistory::DeletedVersionOrOlder(t.topic, r.id, row))
            return Fate::DeletedVersionListed;
        return ServiceHistory::DeletedContentListed(t.topic, r.id, row) ? Fate::KeepDeletionOverSame
                                                                        : Fate::KeepDeletion;
    }
    if (r.held && r.changedFrom && r.writtenSince)
        return Fate::KeepChangedOverWrite;
    if (r.held && (s.ownVersion || s.heldVersion || r.changedFrom))
        return Fate::NoNews;
    if (r.held && !r.changedHere && r.sameContent)
        return Fate::NewStamp;
    if (r.onTop)
        return Fate::OnTop;
    if (r.changeHeld)
        return Fate::Take;
    if (r.keepHeld)
        return Fate::KeepNewer;
    if (!r.held && r.deletedBefore)
        return Fate::DeleteAgain;
    if (r.changedHere && r.canBeSent && !r.sameContent)
        return Fate::KeepChanged;
    return Fate::Take;
}

// A row that came from the service carries the stamp its sender was given
// the last time; a service that numbers its rows anew may give the row that
// very stamp again, which would make it look written here.
void DropForeignSentStamp(Json::object& row)
{
    if (WrittenHere(row))
        Json::EraseStable(row, "_sentStamp");
}

// Marks a row held here to be sent again: the service lacks it or holds an
// older version.
void SendAgain(const ListedTopic& t, const ListedRow& r, Json::object& local)
{
    if (!r.writtenHere)
        g_resentCopies.insert(Key(t.topic, r.id));
    RowVersion::MarkToSendAgain(local);
    g_resendMarked = true;
}

// The fields of copy to set so that it also holds what a version of the
// row it was copied from (other) changed against base, the version the
// copy was made from: a field both changed keeps the copy's value when
// copyWins, the other's otherwise, and is named in both.
FieldValues CopyValues(const RowVersion::Fields& changed, const Json::object& base, const Json::object& other,
                       const Json::object& copy, bool copyWins, QStringList& both)
{
    FieldValues values;
    RowVersion::Fields seen;
    for (const std::string& c : changed)
        for (const std::string& field : RowVersion::UnitOf(c)) {
            if (!RowVersion::ConversionCopies(field) || std::find(seen.begin(), seen.end(), field) != seen.end())
                continue;
            seen.push_back(field);
            const Json::value* o = Json::Find(other, field);
            const Json::value* c = Json::Find(copy, field);
            bool conflict = false;
            std::optional<Json::value> result =
                RowVersion::MergeField(field, Json::Find(base, field), copyWins ? c : o, copyWins ? o : c, conflict);
            if (conflict)
                both << Json::ToQString(field);
            if (!RowVersion::SameValue(result ? &*result : nullptr, c))
                values.emplace_back(field, std::move(result));
        }
    return values;
}

// A row converted here, not yet sent, that another computer changed
// meanwhile: what that computer changed reaches the row the conversion
// made as well (the copy made from the version it changed). A field the
// copy changed since, to another value, keeps the copy's value and is
// logged.
void CarryToConversionCopy(const QString& where, const Json::object& here, const Json::object& listed)
{
    if (!Json::ReadBool(here, "converted", false))
        return;
    Json::object* copy = ConversionCopy(here);
    if (!copy)
        return;
    // The service's version stands where the copy did not change a field.
    QStringList kept;
    const FieldValues values =
        CopyValues(RowVersion::ChangedThere(here, listed), RowVersion::BaseContent(here), listed, *copy, true, kept);
    if (!kept.isEmpty())
        Log("???? ", " : Row converted here and changed on the service, the row the conversion made ("
                         + CopyPlace(here) + ") keeps its own values of " + kept.join(", ")
                         + ", the service's version was, for" + where + " | " + RowText(listed));
    if (values.empty())
        return;
    SetAsChangedHere(*copy, values);
    Log("==== ", " : Row converted here and changed on the service, the service's change reaches the row the "
                 "conversion made (" + CopyPlace(here) + "), for" + where);
}

// What an answer did to the numbers of its topic's rows: the number each
// row whose number it changed (or that it brought) had here before, the
// number each row it listed has on the service, and the lines of numbers a
// tool set here that went on top of numbers another computer set: whether
// that computer's order of the rows went is known once every row of the
// answer is in place (NumberApart).
struct NumbersMoved {
    std::unordered_map<std::string, std::optional<int64_t>> before;
    std::unordered_map<std::string, std::optional<int64_t>> listed;
    QStringList toolConflicts;
};

std::optional<int64_t> NumberOf(const Json::object& row)
{
    const Json::value* n = Json::Find(row, "number");
    return n ? Json::ToInt(*n) : std::nullopt;
}

// Notes the number a row had here before an answer replaced it by after
// (held: null for a row the answer brought).
void NoteNumberBefore(NumbersMoved& numbers, const std::string& id, const Json::object* held,
                      const Json::object& after)
{
    const std::optional<int64_t> was = held ? NumberOf(*held) : std::nullopt;
    if (!held || was != NumberOf(after))
        numbers.before.emplace(id, was);
}

// Rows of a conversion made on another computer, which this computer's
// change went on top of: their copies get the change at the sync up, once
// every topic is listed.
std::vector<std::pair<std::string, std::string>> g_convertedElsewhere;

// A row changed here (in known fields) takes the service's version with
// those fields on top, and is sent as made on it. A field the service
// changed too, to another value, keeps this computer's value: the
// service's version is logged whole. The version the change was made on is
// logged as it was stored when the service's order replaces it though
// newer by its revision, as any version held here would be.
void PutChangeOnTop(const ListedTopic& t, const ListedRow& r, Json::object& row, Json::object& rows,
                    NumbersMoved& numbers)
{
    const QString& where = r.where;
    const Json::object here = *Json::FindObject(rows, r.id);
    // The version as it was stored, its edit time among its values.
    RowVersion::Version base = RowVersion::Held(RowVersion::BaseContent(here));
    base.rev = *RowVersion::ChangeBase(here);
    base.drift = false;
    if (RowVersion::LostWhenReplaced(base, r.version, t.serviceOrderHolds, ChangeMadeOnVersionWrittenHere(here),
                                     r.heldStoredLater))
        Log("???? ", " : Row replaced by the service's version with the change made here on top, the version it "
                     "was made on was, for" + where + " | " + RowText(RowVersion::BaseContent(here)));
    const Json::object listed = row;
    CarryToConversionCopy(where, here, listed);
    row["receivedon"] = t.received;
    DropForeignSentStamp(row);
    RowVersion::ForgetChanges(row);
    RowVersion::Take(row, RowVersion::Held(here).rev);
    const RowVersion::OnTop merged = RowVersion::PutOnTop(row, here);
    if (RowVersion::Changed(row))
        row["_lastSync"] = int64_t(-1);
    NoteNumberBefore(numbers, r.id, &here, row);
    // A number a tool set here over one another computer set: that
    // computer's order of the rows goes only where the two orders differ.
    const bool toolsNumbers = r.toolsOnly && merged.conflicts == RowVersion::Fields{"number"};
    auto conflict = [&] {
        QStringList fields;
        for (const std::string& f : RowVersion::NamesForTheUser(merged.conflicts))
            fields << Json::ToQString(f);
        return " : Row changed here and on the service, the fields changed on both sides keep this computer's "
               "values (" + fields.join(", ") + "), the service's version was, for" + where + " | " + RowText(listed);
    };
    if (!merged.conflicts.empty() && !toolsNumbers) {
        Log("???? ", conflict());
    } else if (r.toolsOnly) {
        if (toolsNumbers)
            numbers.toolConflicts << conflict();
        Log("==== ", " : Row changed on the service and by a tool here, the service's version is taken with the "
                     "tool's change and sent, for" + where);
    } else if (merged.convertedTwice) {
        // Converted on both sides: the line that settles the rows it made
        // says what was done.
    } else {
        Log("==== ", " : Row changed here and on the service without a conflict, the service's version is taken "
                     "with the change made here on top and sent, for" + where);
    }
    if (!Json::ReadBool(here, "converted", false) && Json::ReadBool(row, "converted", false) && RowVersion::Changed(row))
        g_convertedElsewhere.emplace_back(t.topic, r.id);
    const QString text = RowText(row);
    rows[r.id] = std::move(row);
    Log("<<<< ", " : Row updated for topic : " + t.topicText + ", id: " + Json::ToQString(r.id) + " | " + text);
}

// Does what Decide said; returns whether the document changed. row is the
// listed row (taken into the topic by Fate::Take).
bool Apply(const ListedTopic& t, const ListedRow& r, Fate fate, Json::object& row,
           std::unordered_set<std::string>& removed, NumbersMoved& numbers)
{
    Json::object& doc = DataLayer::Persistence();
    // Looked up again: storing a stamp may add a key to the document and
    // move its elements.
    Json::object& rows = doc[t.topic].as_object();
    Json::object* local = r.held ? Json::FindObject(rows, r.id) : nullptr;
    const QString& where = r.where;
    switch (fate) {
    case Fate::NothingToRemove:
        // The deletion record of a row deleted here or removed before: it
        // is asked for again under this stamp.
        ServiceHistory::NoteDeletionListed(t.topic, r.id, r.seen.stamp);
        return false;
    case Fate::DeletedVersionListed:
    case Fate::NoNews: return false;
    case Fate::KeepChangedOverWrite:
        // A version the change here was made from, or an older one, that
        // the service may have stored after it went back: a writer that
        // wrote it again (its undo) loses it to this change, and the log
        // holds it.
        Log("???? ", " : Row changed here is newer than the version the service lists, which it may have stored "
                     "since it went back, this version is sent over it, the service's version was, for"
                         + where + " | " + RowText(row));
        return false;
    case Fate::KeepChangedOverRemoval:
        Log("???? ", " : Row removed on the service but changed here, kept and sent again, for" + where);
        return false;
    case Fate::RemovedMadeChanged:
        // Whether its conversion still stands is known once every topic is
        // listed.
        {
            ConversionMet& met = MeetConversion(ConversionMet::Kind::RemovedChanged, t.topic, r.id);
            met.stamp = r.seen.stamp;
            met.received = t.received;
        }
        return false;
    case Fate::KeepOverOlderDeletion:
        // The deletion this row came back after, listed again by a service
        // that went back.
        Log("???? ", " : Row removed on the service in an older deletion, the version held here is kept and "
                     "sent again, for" + where);
        ServiceHistory::ForgetDeletion(t.topic, r.id);
        SendAgain(t, r, *local);
        return true;
    case Fate::Remove: {
        // A removal carries no revision: another program's version held
        // here may be one the computer that deleted the row never held, and
        // that program tells nothing.
        const RowVersion::Version held = RowVersion::Held(*local);
        // A tool's change made on the version this computer wrote: that
        // version goes with the row, and the computer that removed it may
        // never have held it.
        const bool toolOnWrittenHere = r.toolsOnly && ChangeMadeOnVersionWrittenHere(*local);
        QString mark = QStringLiteral("???? ");
        QString line;
        if (r.toolsOnly && held.rev.revised && !toolOnWrittenHere) {
            mark = QStringLiteral("==== ");
            line = " : Row removed on the service, the change a tool made here goes with it, for" + where;
        } else if (r.changedHere && !r.toolsOnly) {
            line = " : Row removed on the service, the unsent version of this computer was, for" + where + " | "
                   + RowText(*local);
        } else if (r.writtenHere || toolOnWrittenHere) {
            line = " : Row removed on the service, the version written on this computer was, for" + where + " | "
                   + RowText(toolOnWrittenHere ? RowVersion::BaseContent(*local) : *local);
        } else if (held.drift && !held.driftBlank && !r.toolsOnly) {
            line = " : Row removed on the service, a change held here that no sync sent was, for" + where + " | "
                   + RowText(*local);
        } else if (!held.rev.revised) {
            line = " : Row removed on the service, another program's version held here was, for" + where + " | "
                   + RowText(*local);
        }
        // A row made by a conversion that no longer stands loses nothing
        // that the row standing instead holds: known once every topic is
        // listed.
        if (!line.isEmpty() && mark == QLatin1String("???? ") && MadeByConversion(*local)) {
            ConversionMet& met = MeetConversion(ConversionMet::Kind::Removed, t.topic, r.id);
            met.row = *local;
            met.mark = mark;
            met.line = line;
        } else if (!line.isEmpty()) {
            Log(mark, line);
        }
        ServiceHistory::NoteRemovalTaken(t.topic, r.id, *local, t.received, r.seen.stamp);
        removed.insert(r.id);
        Log("<<<< ", " : Row removed from topic : " + t.topicText + ", id: " + Json::ToQString(r.id));
        return true;
    }
    case Fate::KeepDeletion:
        // The deletion is sent as made on any other version. A row deleted
        // because its conversion no longer stands gives the change to the
        // row that stands, known once every topic is listed.
        if (ServiceHistory::UndoneRow(t.topic, r.id))
            MeetConversion(ConversionMet::Kind::DeletedChanged, t.topic, r.id).row = row;
        else
            Log("???? ", " : Row deleted here and changed on the service, the deletion is kept and sent, "
                         "the service's version was, for" + where + " | " + RowText(row));
        ServiceHistory::DeletionKeptOver(t.topic, r.id, row);
        return false;
    case Fate::KeepDeletionOverSame:
        // Changed elsewhere and put back: what the user deleted is what the
        // service holds, and the deletion goes as made on that version.
        Log("==== ", " : Row deleted here, the service's version holds what was deleted, the deletion is sent, for"
                         + where);
        ServiceHistory::DeletionKeptOver(t.topic, r.id, row);
        return false;
    case Fate::NewStamp: {
        // What is held here, under another stamp (a service that numbered
        // its rows anew, a version sent from here stored late): the stamp is
        // taken, and the newer of the two revisions goes on.
        const Json::value mark = row.at("_lastSync");
        const RowVersion::Version listed = RowVersion::Listed(row);
        const RowVersion::Order order = RowVersion::Compare(RowVersion::Held(*local), listed);
        (*local)["_lastSync"] = mark;
        // The row is settled: the service holds it (a tool's change sent
        // without an answer, stored late, among them): the notes of what
        // changed here go.
        RowVersion::ForgetChanges(*local);
        if (order == RowVersion::Order::ListedNewer) {
            // Another version of that content (the same change made again
            // elsewhere, an undo): the row holds that version, as written
            // where it was written.
            (*local)["_rev"] = RowVersion::Text(listed.rev);
            if (const Json::value* edited = Json::Find(row, "lastedit"))
                (*local)["lastedit"] = *edited;
            Json::EraseStable(*local, "_sentStamp");
            return true;
        }
        if (r.writtenHere)
            (*local)["_sentStamp"] = mark;
        else
            DropForeignSentStamp(*local);
        if (order == RowVersion::Order::HeldNewer)
            SendAgain(t, r, *local);
        return true;
    }
    case Fate::KeepNewer:
        // A version of this program it was made from is no loss; any other
        // is logged whole. A version of a writer without revisions may be
        // an earlier content that writer wrote again (its undo), which no
        // revision tells from an old copy.
        // A version the service stored after it went back (not one a
        // restore brought back), in the very fetch that noticed it as in
        // any later sync, may be another program's undo that kept the
        // revision it had: it is logged whole as well.
        if (const RowVersion::Rev held = RowVersion::Held(*local).rev; !r.version.rev.revised || r.writtenSince)
            Log("???? ", " : Row held here is newer than the version the service kept, it is kept and sent again, "
                         "the service's version was, for" + where + " | " + RowText(row));
        else if (held.MadeOn(r.version.rev))
            Log("==== ", " : Row held here is newer than the version the service kept, the one it was made on, "
                         "it is sent again, for" + where);
        else if (held.MadeFrom(r.version.rev))
            Log("==== ", " : Row held here is newer than the version the service kept, one it was made from, "
                         "it is sent again, for" + where);
        else
            Log("???? ", " : Row held here is newer than the version the service kept, it is kept and sent again, "
                         "the service's version was, for" + where + " | " + RowText(row));
        // Newer by what it was made from, though not of a higher
        // generation (it was made on a version of a writer without
        // revisions that this computer counted lower): it goes out above
        // the version listed, so that every computer finds it newer.
        RowVersion::RaiseAbove(*local, r.version);
        SendAgain(t, r, *local);
        return true;
    case Fate::DeleteAgain: {
        // A version made on the one deleted is no older version: another
        // computer changed the row after the deletion, and the deletion
        // outranks that change.
        Log("???? ", QString(ServiceHistory::MadeOnDeletedVersion(t.topic, r.id, row)
                                 ? " : Row deleted was changed elsewhere after the deletion, on the version deleted, "
                                   "it is deleted again, the service's version was, for"
                                 : " : Row deleted is listed again in a version older than the deletion, the deletion "
                                   "is sent again, the service's version was, for")
                         + where + " | " + RowText(row));
        const double stamp = DataLayer::PersistenceLastSync();
        Json::value& map = doc[t.deletedKey];
        if (!map.is_object())
            map = Json::object();
        map.as_object()[r.id] = stamp;
        g_resendMarked = true;
        return true;
    }
    case Fate::KeepChanged:
        // A version of a writer without revisions in that content may be its
        // old copy sent again over a newer one: told as any other.
        if (r.version.rev.revised && RowVersion::MadeOnContentListed(*local, row))
            Log("==== ", " : Row changed here and put back on the service to the version this change was made on, "
                         "this version is kept and sent, for" + where);
        else
            Log("???? ", " : Row changed here and on the service, this version is kept and sent, "
                         "the service's version was, for" + where + " | " + RowText(row));
        // Sent as made on top of the service's version, which it replaces on
        // every computer.
        RowVersion::MadeOnTopOf(*local, r.version);
        NoteConversionListed(t.topic, r.id);
        return true;
    case Fate::OnTop:
        PutChangeOnTop(t, r, row, rows, numbers);
        removed.erase(r.id);
        NoteConversionListed(t.topic, r.id);
        return true;
    case Fate::Take: {
        const std::optional<RowVersion::Version> held =
            local ? std::optional<RowVersion::Version>(RowVersion::Held(*local)) : std::nullopt;
        // What was changed here may be in the version listed already.
        if (r.changedHere && !r.sameContent && !r.changeHeld)
            Log("???? ", " : Row changed here and on the service, the service's version is taken, "
                         "the unsent version of this computer was, for" + where + " | " + RowText(*local));
        else if (held && !r.changeHeld
                 && (r.olderThanDeletion
                     || RowVersion::LostWhenReplaced(*held, r.version, t.serviceOrderHolds, r.writtenHere,
                                                     r.heldStoredLater)))
            // Content nobody marked changed (a hand edit of the file among
            // them), a version of ours another was not made on, one the
            // service's order replaced though newer by its revision or by a
            // deletion: no version holds it but this one, which stays in the
            // log.
            Log("???? ", " : Row replaced by the service's version, "
                             + QString(held->drift       ? "a change held here that no sync sent was"
                                       : r.writtenHere ? "the version written on this computer was"
                                                       : "the version held here was")
                             + ", for" + where + " | " + RowText(*local));
        // A row gone from here that comes back newer than its deletion (a
        // change made on the version deleted, or the row made again): the
        // deletion no longer stands, and the log says so.
        if (!local && ServiceHistory::DeletionRemembered(t.topic, r.id))
            Log("==== ", QString(ServiceHistory::RemovedByTheService(t.topic, r.id)
                                    ? " : Row removed on the service is listed again in a version newer than the "
                                      "removal, it is taken, for"
                                    : " : Row deleted here is listed again in a version newer than the deletion, it "
                                      "is taken, for")
                             + where);
        row["receivedon"] = t.received;
        DropForeignSentStamp(row);
        RowVersion::ForgetChanges(row); // marks of this computer's own
        // The revision as its writer made it (a version of a program without
        // revisions is kept as one, with the digest an edit here is made on,
        // made from what it replaced here: the row held, or the version
        // deleted).
        RowVersion::Take(row, held ? std::optional<RowVersion::Rev>(held->rev)
                                   : ServiceHistory::DeletedVersion(t.topic, r.id));
        NoteNumberBefore(numbers, r.id, local, row);
        const QString text = RowText(row);
        rows[r.id] = std::move(row);
        removed.erase(r.id);
        Log("<<<< ", " : Row updated for topic : " + t.topicText + ", id: " + Json::ToQString(r.id) + " | " + text);
        NoteConversionListed(t.topic, r.id);
        return true;
    }
    }
    return false;
}

// Whether a row's number is this computer's own: changed here and waiting
// to be sent (by an edit that did not say what it changed as well).
bool NumberChangedHere(const Json::object& row)
{
    if (!DataLayer::RowAwaitsSync(row) || !RowVersion::Changed(row))
        return false;
    if (!RowVersion::FieldsKnown(row))
        return true;
    const RowVersion::Fields changed = RowVersion::ChangedFields(row);
    return std::find(changed.begin(), changed.end(), "number") != changed.end();
}

// A row's number on the service as far as this computer knows it, for a
// row the answer did not list (changedHere: NumberChangedHere): the number
// of the version its change here was made on, or its own where it did not
// change it here; none for a row that is this computer's whole (made here,
// or changed by an edit that did not say what it changed).
std::optional<int64_t> NumberThere(const Json::object& row, std::optional<int64_t> number, bool changedHere)
{
    if (!changedHere)
        return number;
    if (!RowVersion::FieldsKnown(row))
        return std::nullopt;
    return NumberOf(RowVersion::BaseContent(row));
}

// Once an answer's rows are in place: where this computer's numbers and
// another computer's, put together, leave rows of the topic sharing a
// number or out of the order both gave them, the rows are numbered anew
// (RowNumbers.h), as a tool's change sent in this sync, and the log names
// them. A number a tool set here over another computer's is logged as a
// conflict only where the two orders differ. Returns whether a row changed.
bool NumberApart(const ListedTopic& t, const NumbersMoved& numbers)
{
    if (numbers.before.empty() && numbers.toolConflicts.isEmpty())
        return false;
    Json::object& rows = DataLayer::Persistence()[t.topic].as_object();
    std::vector<RowNumbers::Placed> placed;
    for (const auto& kv : rows) {
        const Json::object* row = kv.value().if_object();
        const std::optional<int64_t> number = row ? NumberOf(*row) : std::nullopt;
        // A row never numbered has no place to keep; one never sent for want
        // of an account (the grid's blank row) has its number here alone; a
        // row whose conversion no longer stands goes at the end of the round.
        if (!number || !RowCanBeSent(*row) || !StillStands(*row, kv.key()))
            continue;
        const bool changedHere = NumberChangedHere(*row);
        RowNumbers::Placed p{std::string(kv.key()), *number, NumberThere(*row, number, changedHere), number};
        // A row the answer listed has its number there from the service
        // itself, kept whole here or not: the order the other computers gave.
        if (const auto listed = numbers.listed.find(p.id); listed != numbers.listed.end())
            p.there = listed->second;
        if (const auto before = numbers.before.find(p.id); before != numbers.before.end())
            p.here = before->second;
        // A row held here whose number this computer did not change has the
        // service's number: it keeps it, this computer's numbers give way.
        p.stays = p.here && !changedHere;
        placed.push_back(std::move(p));
    }
    const RowNumbers::Merged merged = RowNumbers::Merge(placed);
    if (!merged.ordersAgree)
        for (const QString& line : numbers.toolConflicts)
            Log("???? ", line);
    if (merged.moved.empty())
        return false;
    QStringList told;
    for (const RowNumbers::Renumbered& m : merged.moved) {
        if (Json::object* row = Json::FindObject(rows, m.id))
            SetAsChangedHere(*row, {{"number", Json::value(m.number)}}, true);
        told << Json::ToQString(m.id) + " #" + QString::number(m.number);
    }
    g_resendMarked = true;
    Log("==== ", " : Rows of topic : " + t.topicText + " numbered on two computers "
                     + (merged.ordersAgree ? QStringLiteral("are numbered anew in the order both gave them: ")
                                           : QStringLiteral("in orders that differ would share a number, they are "
                                                            "numbered apart: "))
                     + told.join(", "));
    return true;
}

// A version held here, unchanged, listed again under a stamp this computer
// did not give it: another device sent it again, as devices do once they
// found the service gone back. Every topic is listed whole in this sync,
// which shows the stamps given again below.
void NoteVersionListedAgain(const ListedTopic& t, const ListedRow& r, const Json::object& row,
                            const Json::object* local)
{
    const Seen& s = r.seen;
    if (local && !s.localDue && !s.removal && !s.heldVersion && !s.ownVersion && t.asked && !t.asked->whole
        && !WentBack() && s.stamp > Json::ReadDouble(*local, "_lastSync", -1) && r.sameContent
        && Json::ReadDouble(*local, "lastedit", 0) == Json::ReadDouble(row, "lastedit", 0) && !g_wholeWanted) {
        g_wholeWanted = true;
        g_wholeWhy = QStringLiteral("a version held here was listed again under another stamp");
    }
}

// What the answer did to the rows known here, and the rows of the service
// it leaves not held here (removals of rows held here, rows above the
// topic's stamp not taken): the service's count is compared with them.
void NoteWhatTheAnswerDid(TopicAsk& ask, const ListedTopic& t, int64_t listedRows, int64_t knownBefore,
                          const std::unordered_set<std::string>& removed, const std::vector<std::string>& mayBeUnheld)
{
    ask.tallied = true;
    ask.listedRows = listedRows;
    ask.knownAdded = ServiceHistory::RowsKnown(t.topic) - knownBefore;
    const Json::object& doc = DataLayer::Persistence();
    const Json::object& rows = doc.at(t.topic).as_object();
    const Json::object* deleted = Json::FindObject(doc, t.deletedKey);
    auto known = [&](const std::string& id) { return Json::Find(rows, id) || (deleted && Json::Find(*deleted, id)); };
    for (const std::string& id : removed)
        if (!known(id))
            ++ask.unheldListed;
    for (const std::string& id : mayBeUnheld)
        if (!removed.count(id) && !known(id))
            ++ask.unheldListed;
}

// After a listing of every row of the topic: the rows held here with a
// stamp of the service that the service no longer lists are marked to be
// sent again. Returns whether any was.
bool ResendMissing(std::string_view topic, const std::unordered_set<std::string>& listed)
{
    Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic);
    if (!rows)
        return false;
    QStringList ids;
    for (auto& r : *rows) {
        Json::object* row = r.value().if_object();
        if (!row || DataLayer::RowAwaitsSync(*row) || listed.count(std::string(r.key())))
            continue;
        if (!WrittenHere(*row))
            g_resentCopies.insert(Key(topic, r.key()));
        RowVersion::MarkToSendAgain(*row);
        ids << Json::ToQString(r.key());
    }
    if (ids.isEmpty())
        return false;
    g_resendMarked = true;
    Log("???? ", " : The sync service does not have " + QString::number(ids.size()) + " rows of topic : "
                     + Json::ToQString(topic) + " that this computer holds, they are sent again: " + IdList(ids));
    return true;
}

} // namespace

void CarryToCopiesMadeElsewhere()
{
    std::vector<std::pair<std::string, std::string>> rows;
    rows.swap(g_convertedElsewhere);
    for (const auto& [topic, id] : rows) {
        const Json::object* converted = RowFind(topic, id);
        if (!converted || !RowVersion::FieldsKnown(*converted) || !Json::ReadBool(*converted, "converted", false))
            continue;
        const Json::object here = *converted;
        const QString where = Utils::LogRowPlace(Json::ToQString(topic), Json::ToQString(id));
        Json::object* copy = ConversionCopy(here);
        if (!copy) {
            Log("???? ", " : Row changed here and converted on the service, the row the conversion made ("
                             + CopyPlace(here) + ") is not held here, the change made here is on the converted row "
                             "only, for" + where + " | " + RowText(here));
            continue;
        }
        // What changed here wins where the copy changed a field too.
        QStringList both;
        const FieldValues values =
            CopyValues(RowVersion::ChangedFields(here), RowVersion::BaseContent(here), here, *copy, false, both);
        if (!both.isEmpty())
            Log("???? ", " : Row changed here and converted on the service, the row the conversion made ("
                             + CopyPlace(here) + ") takes this computer's values of " + both.join(", ")
                             + ", its version was, for" + where + " | " + RowText(*copy));
        if (values.empty())
            continue;
        SetAsChangedHere(*copy, values);
        Log("==== ", " : Row changed here and converted on the service, the change made here reaches the row the "
                     "conversion made (" + CopyPlace(here) + "), for" + where);
    }
}

bool PersistenceSyncDownExecute(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* topicValue = Json::Find(answer, "topic");
    Json::object* data = Json::FindObject(answer, "data");
    if (!topicValue || !topicValue->is_string() || !data)
        return false;
    ListedTopic t;
    t.topic = std::string(topicValue->get_string());
    if (t.topic.empty() || !IsTopicKey(t.topic))
        return false;
    t.topicText = Json::ToQString(t.topic);
    if (req && req->topic != t.topicText)
        return false;
    if (!ListAnswerWanted(req, t.topicText))
        return true;
    Json::object& doc = Persistence();
    if (Json::Find(doc, t.topic) && !doc.at(t.topic).is_object())
        return false; // never replace a damaged topic by the service's rows
    Quillmont::TopicItemsGet(t.topic); // created when the document lacks it
    t.deletedKey = "_deleted_" + t.topic;
    t.received = SyncSeconds();
    const auto askedIt = g_asked.find(t.topic);
    if (askedIt != g_asked.end())
        t.asked = askedIt->second;
    t.fetchAfterWentBack = g_fetchAfterWentBack && t.asked && t.asked->since == -1 && WentBack() && !KeptUpTo();
    t.serviceOrderHolds = !(t.fetchAfterWentBack || WentBack());
    const double stampBefore = PersistenceLastSync();
    const int64_t knownBefore = ServiceHistory::RowsKnown(t.topic);

    // 1. A sign that the service went back, found now or by an answer before
    // in this round: the fetch of every row that follows applies the rows.
    const GoingBack back = SignOfGoingBack(t, *data);
    const bool applyRows = (back.why.isEmpty() && !g_resetSeen) || g_fullDone;

    // 2. Each row.
    bool changed = false;
    std::unordered_set<std::string> removed;
    NumbersMoved numbers;
    std::unordered_set<std::string> listed;
    // Rows listed above the topic's stamp, or refused: they may be rows of
    // the service this computer does not hold.
    std::vector<std::string> mayBeUnheld;
    double newest = -1;
    if (applyRows) {
        if (!data->empty())
            KeepTopicStamps();
        for (auto& kv : *data) {
            std::string id(kv.key());
            listed.insert(id);
            const QString where = Utils::LogRowPlace(t.topicText, Json::ToQString(id));
            Json::object* row = kv.value().if_object();
            if (!row) {
                Log("???? ", " : Row refused, not an object, for" + where);
                mayBeUnheld.push_back(id);
                continue;
            }
            if (const QString fault = SyncEngine::RowFault(*row); !fault.isEmpty()) {
                Log("???? ", " : Row refused, " + fault + ", for" + where + " | " + RowText(*row));
                mayBeUnheld.push_back(id);
                continue;
            }
            const Json::object* local =
                removed.count(id) ? nullptr : Json::FindObject(doc.at(t.topic).as_object(), id);
            const ListedRow r = ReadListedRow(t, std::move(id), *row, local, removed);
            const double stamp = r.seen.stamp;
            // The deletion record of a row whose deletion this computer
            // remembers was counted by the service before: listed again
            // above the topic's stamp (held below it while the service's
            // counter lies below stamps it kept), it is no row added since.
            if ((!t.asked || stamp > t.asked->base) && (local || !ServiceHistory::DeletionRemembered(t.topic, r.id)))
                mayBeUnheld.push_back(r.id);
            NoteVersionListedAgain(t, r, *row, local);
            if (!r.seen.removal)
                numbers.listed.emplace(r.id, NumberOf(*row));
            changed = Apply(t, r, Decide(t, r, *row, local), *row, removed, numbers) || changed;
            newest = std::max(newest, stamp);
            g_roundNewest = std::max(g_roundNewest, stamp);
            if (r.givenSince)
                ServiceHistory::NoteGiven(stamp);
            SetPersistenceLastSync(stamp);
        }
    }
    if (!removed.empty())
        Json::EraseStable(doc[t.topic].as_object(), removed);
    if (applyRows && NumberApart(t, numbers))
        changed = true;
    // Every row of the topic was listed: what the service lacks goes up again.
    if (applyRows && t.asked && t.asked->recover && ResendMissing(t.topic, listed))
        changed = true;

    // 3. What the answer did, and the topic's stamp.
    if (applyRows && back.why.isEmpty() && askedIt != g_asked.end())
        NoteWhatTheAnswerDid(askedIt->second, t, int64_t(data->size()), knownBefore, removed, mayBeUnheld);
    if (askedIt != g_asked.end())
        askedIt->second.listed = std::max(askedIt->second.listed, newest);
    bool stampMoved = PersistenceLastSync() != stampBefore;
    if (!back.why.isEmpty()) {
        ServiceWentBack(back.why, back.given);
        stampMoved = true;
    } else if (applyRows) {
        ServiceHistory::NoteSeen(t.topic, newest);
        // Not while a round that found the service gone back is still
        // answering: the full round sets the stamps. While the service's
        // counter may lie below stamps it kept, not above the highest
        // stamp it is known to have given since.
        const double upTo = WentBack() ? std::min(newest, GivenSince()) : newest;
        if ((!g_resetSeen || g_fullDone) && upTo > TopicStamp(t.topic)) {
            SetTopicStamp(t.topic, upTo);
            stampMoved = true;
        }
    }
    if (g_hooks.topicChanged)
        g_hooks.topicChanged(t.topicText);
    if (changed || stampMoved)
        SetPersistenceDirty(true);
    SyncDownAnswered();
    return true;
}

} // namespace DataLayer

void SyncEngine::Internal::CarryChangesToConversionCopies() { DataLayer::CarryToCopiesMadeElsewhere(); }
