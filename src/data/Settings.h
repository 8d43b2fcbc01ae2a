// The user's settings for all data files: recent files, window geometry,
// attachments folder, saved queries, the sync service address. One JSON
// document in memory, written back whole after every change.
#pragma once

#include "data/Json.h"

#include <QString>

#include <vector>

namespace SettingsManagement {

struct LastOpenedFileEntry {
    QString path;
    double date = 0;
};

// The settings document (an empty object before SettingsLoad).
Json::object& Settings();
// The settings file; empty before SettingsLoad.
QString SettingsFolderItem();

void SettingsLoad();
// Whether path is the settings file or one of the damaged ones kept beside
// it ("settings.json.bad", "settings.json.bad.1", ...), compared as
// Utils::SameFile compares: no other file may be written there.
bool IsSettingsFile(const QString& path);
// Returns true when the file was written.
bool SettingsSave();
// Writes the settings once the event loop is free again (one write for
// every change made until then), or when the program ends before that;
// at once when there is no event loop.
void SettingsSaveSoon();

// The value under key; when missing (or of another JSON kind than def),
// stores def first, in memory only. The reference is valid for this call.
Json::value& SettingGet(std::string_view key, const Json::value& def);
// The text under key, or def when there is none (or a value of another
// kind). Unlike SettingGet, it changes nothing: the default is not stored,
// and a stored copy of a built-in default was dropped when the file was read.
QString SettingGetString(std::string_view key, const QString& def);
void SettingPut(std::string_view key, Json::value value);

// Puts path at the top of the recent files and writes the settings, at
// once or, with saveAtOnce false, soon (opening a file does not wait for
// the settings file to reach the disk).
void SettingsLastOpenedFilesAdd(const QString& path, bool saveAtOnce = true);
// Newest first.
std::vector<LastOpenedFileEntry> SettingsLastOpenedFilesGet();
// The newest recent file, or the file chosen in the open dialog when the
// list is empty (empty when cancelled).
QString SettingsLastOpenedFilesFirstEntryGet();

// Keys of the sync service's address and key, with their built-in defaults.
inline constexpr std::string_view kSyncUrlKey = "syncurl";
inline constexpr std::string_view kSyncApiKeyKey = "syncapikey";
inline constexpr char kDefaultSyncUrl[] = "https://sync.quillmont.invalid/api";
inline constexpr char kDefaultSyncApiKey[] = "1700000000-0000000000000000-00000";
// Keys of the tutorial's home page and of the page the support button
// opens, with their built-in defaults.
inline constexpr std::string_view kTutorialUrlKey = "tutorialurl";
inline constexpr std::string_view kSupportUrlKey = "supporturl";
inline constexpr char kDefaultTutorialUrl[] = "https://quillmont.example.org/tutorial/";
inline constexpr char kDefaultSupportUrl[] = "https://duckduckgo.com/";

// A settings file larger than this is taken as damaged.
inline constexpr qint64 kMaxSettingsFileSize = qint64(16) << 20;

void ResetForTests();

} // namespace SettingsManagement
