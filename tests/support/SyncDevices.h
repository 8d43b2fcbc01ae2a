// Devices of one realm against the tests' service, as the tests of the
// sync after the service went back use them: each holds its own document
// and file, edits and deletes rows as the windows do, and syncs in turn.
#pragma once

#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Fixture {

// The line that says the service went back.
extern const QString kWentBack;
// A document of the realm the tests' devices share, without rows.
inline constexpr const char* kEmptyRealmDocument = "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}";

// The client pointed at server, for realm1.
struct DevicesEnv : SyncEnvBase {
    explicit DevicesEnv(FakeSyncService& server);
};

// The row of "actual" that d holds, or an empty object.
Json::object Held(const Device& d, const char* id);
// Another device sends a row of "actual" as it holds it.
void SendAsAnotherDevice(FakeSyncService& server, const QString& id, Json::object row);
// A row another device made, with that note and edit time.
Json::object NewVersion(const char* note, double lastedit);
// The "???? " lines of a log.
QStringList Warnings(const QStringList& log);
// The last line of d's last sync, after its time.
QString LastLine(const Device& d);
// Deletes a row of "actual" on d, as the grid does.
void Delete(Device& d, const char* id);
// An edit of fields of a row of topic on d, as the program's edit sites
// make it: the fields noted, the change, the mark (no fields: an edit that
// does not say what it changed).
void EditOn(Device& d, const char* topic, const char* id, const std::vector<std::string>& fields,
               const std::function<void(Json::object&)>& change);
// d converts the row topic/id as the grid's Convert does (numbered after
// the rows of the topic it goes to); returns the id of the row made, or an
// empty text.
std::string ConvertOn(Device& d, const char* topic, const char* id);
// d undoes the conversion that made the row topic/id, as the row detail's
// Undo convert does.
void UndoConvertOn(Device& d, const char* topic, const char* id);
// The rows of topic in doc made from the row fatherTopic/fatherId.
QStringList MadeFrom(const Json::object& doc, const char* topic, const char* fatherTopic, const char* fatherId);

// Where the rows of a test start from: made with this program; rows of a
// file of an earlier version (no "_rev") that this program sends; or, as
// after an upgrade, rows without revision in every file and on the service.
enum class Start { Revised, Published, Upgraded };
const char* StartName(Start start);
// A row of a file of an earlier version, waiting to be sent.
void PutUnrevised(Device& d, const char* id, const char* note);
// No row of the devices' files or of the service carries "_rev".
void DropRevisions(FakeSyncService& server, std::initializer_list<Device*> devices);

// Another program that writes rows of "actual" through the service and
// keeps no revision of its own, in one of the forms such programs take:
// it sends back every key it received ("_rev" as it found it, like an
// earlier version of this program), it drops "_rev", or it keeps only the
// row's own fields (none of the marks of the sync).
enum class OtherForm { KeepsEveryKey, DropsRev, FieldsOnly };
const char* OtherFormName(OtherForm form);
struct OtherWriter {
    OtherForm form = OtherForm::KeepsEveryKey;
    // The rows as it last fetched them (and wrote them since).
    std::map<QString, Json::object> holds;
    // Takes the service's row as this program keeps it; false: none.
    bool Fetch(const FakeSyncService& server, const QString& id);
    // Sets a key of the row it holds and sends the row, with that edit
    // time; a row it does not hold is made.
    void Write(FakeSyncService& server, const QString& id, std::string_view key, const Json::value& value,
               double lastedit);
    // Sends the row it holds again, unchanged (its copy stored once more).
    void SendAgain(FakeSyncService& server, const QString& id);
};

} // namespace Fixture
