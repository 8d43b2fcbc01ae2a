#include "data/Settings.h"

#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace SettingsManagement {

namespace {
Json::object g_settings;
QString g_file;
bool g_writeErrorShown = false;
bool g_saveSoon = false; // a write asked for by SettingsSaveSoon and not made yet

constexpr int kMaxRecent = 10;

bool SameKind(const Json::value& a, const Json::value& b)
{
    if (a.is_number() && b.is_number())
        return true;
    return a.kind() == b.kind();
}

// The keys this program reads, with the JSON kind they must hold.
bool HasExpectedTypes(const Json::object& o)
{
    if (auto* v = Json::Find(o, "lastopenedfiles")) {
        if (!v->is_array())
            return false;
        for (const auto& e : v->get_array()) {
            if (!e.is_object() || !Json::Find(e.get_object(), "path") || !e.get_object().at("path").is_string())
                return false;
        }
    }
    if (auto* v = Json::Find(o, "windowpositions"); v && !v->is_object())
        return false;
    if (auto* v = Json::Find(o, "attachmentsfolder"); v && !v->is_string())
        return false;
    if (auto* v = Json::Find(o, "smartqueries"); v && !v->is_array())
        return false;
    return true;
}

// The settings that hold a text, with the program's built-in default. The
// file keeps only what differs from the default, so a later version of the
// program can change it: a stored copy of the default, or a value of
// another kind, is dropped when the file is read.
struct TextSetting {
    std::string_view key;
    QString (*builtIn)();
};
const TextSetting kTextSettings[] = {
    {"attachmentsfolder", [] { return QString(); }},
    {kSupportUrlKey, [] { return QString::fromLatin1(kDefaultSupportUrl); }},
    {kSyncApiKeyKey, [] { return QString::fromLatin1(kDefaultSyncApiKey); }},
    {kSyncUrlKey, [] { return QString::fromLatin1(kDefaultSyncUrl); }},
    {kTutorialUrlKey, [] { return QString::fromLatin1(kDefaultTutorialUrl); }},
};

void DropBuiltInTexts(Json::object& settings)
{
    for (const TextSetting& t : kTextSettings) {
        const Json::value* v = Json::Find(settings, t.key);
        if (v && (!v->is_string() || Json::ToQString(v->get_string()) == t.builtIn()))
            Json::EraseStable(settings, t.key);
    }
}

// The settings file: "settings.json" in the folder "Quillmont" of the
// application-data folder, which SettingsLoad makes when it is missing.
constexpr QLatin1String kFolderName("Quillmont");
constexpr QLatin1String kFileName("settings.json");

QString SettingsPath()
{
    return QDir(QDir(Utils::ApplicationDataFolder()).filePath(kFolderName)).filePath(kFileName);
}

// A damaged settings file is kept beside under the first free one of
// these names: settings.json.bad, settings.json.bad.1, ...
QString KeptAsideName(const QString& file, int n)
{
    return n == 0 ? file + ".bad" : file + ".bad." + QString::number(n);
}

Json::array& RecentArray()
{
    Json::value& v = SettingGet("lastopenedfiles", Json::array());
    return v.as_array();
}
} // namespace

Json::object& Settings() { return g_settings; }
QString SettingsFolderItem() { return g_file; }

void SettingsLoad()
{
    g_file = QDir(Utils::Folder_Path(Utils::ApplicationDataFolder(), kFolderName)).filePath(kFileName);
    g_settings = Json::object();

    const QFileInfo info(g_file);
    if (info.exists() || info.isSymLink()) {
        // Only a regular file of a sensible size is read: a pipe would block
        // the start-up, a device would never end.
        std::optional<QByteArray> bytes;
        if (info.isFile() && info.size() <= kMaxSettingsFileSize)
            bytes = Utils::ReadWholeFile(g_file);
        std::optional<Json::value> parsed;
        if (bytes)
            parsed = Json::Parse(std::string_view(bytes->constData(), size_t(bytes->size())));
        if (parsed && parsed->is_object() && HasExpectedTypes(parsed->get_object())) {
            g_settings = std::move(parsed->as_object());
            DropBuiltInTexts(g_settings);
            return;
        }
        // Unreadable or damaged: keep it beside for the user, start afresh.
        // Earlier copies set aside stay: the first free name of
        // settings.json.bad, settings.json.bad.1, ... is taken.
        QString bad = KeptAsideName(g_file, 0);
        for (int n = 1; QFileInfo::exists(bad) || QFileInfo(bad).isSymLink(); ++n)
            bad = KeptAsideName(g_file, n);
        QFile damaged(g_file);
        const bool keptAside = damaged.rename(bad);
        const QString where = keptAside ? AppLocalization::kSettingsFileKeptAs().arg(QDir::toNativeSeparators(bad))
                                        : AppLocalization::kSettingsFileNotMoved().arg(damaged.errorString());
        Dialogs::MessageBox(AppLocalization::kErrorAccessingSettingsFile(QString()) + QDir::toNativeSeparators(g_file)
                            + QLatin1Char('\n') + where);
        if (!keptAside) {
            // It could not be moved out of the way: write nothing over it
            // for the rest of the run.
            g_file.clear();
            return;
        }
    }
    SettingPut("lastopenedfiles", Json::array());
}

bool IsSettingsFile(const QString& path)
{
    const QString settings = SettingsPath();
    if (Utils::SameFile(path, settings))
        return true;
    // The damaged copies: by their names in the settings folder, and any
    // other name of one of them.
    const QFileInfo written(Utils::WrittenPath(path));
    const QFileInfo file(settings);
    const QString kept = QFileInfo(KeptAsideName(settings, 0)).fileName();
    if (written.fileName().startsWith(kept, Qt::CaseInsensitive)
        && Utils::SameFile(written.absolutePath(), file.absolutePath()))
        return true;
    const QDir folder = file.absoluteDir();
    for (const QString& name : folder.entryList({kept + "*"}, QDir::Files | QDir::Hidden | QDir::System))
        if (Utils::SameFile(path, folder.filePath(name)))
            return true;
    return false;
}

bool SettingsSave()
{
    g_saveSoon = false;
    if (g_file.isEmpty())
        return false;
    const std::string text = Json::WriteCompact(g_settings);
    QString reason;
    if (!Utils::WriteFileAtomically(g_file, QByteArray(text.data(), qsizetype(text.size())), &reason)) {
        // Window moves save on every event: say it once until a write works again.
        if (!g_writeErrorShown)
            Dialogs::MessageBox(Utils::FailureMessage(AppLocalization::kErrorWritingSettingsFile(), g_file, reason));
        g_writeErrorShown = true;
        return false;
    }
    g_writeErrorShown = false;
    return true;
}

void SettingsSaveSoon()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        SettingsSave();
        return;
    }
    if (g_saveSoon)
        return;
    g_saveSoon = true;
    const auto saveIfStillDue = [] {
        if (g_saveSoon)
            SettingsSave();
    };
    QTimer::singleShot(0, app, saveIfStillDue);
    // A program that ends before its event loop runs again still writes.
    static QPointer<QCoreApplication> hooked;
    if (hooked != app) {
        hooked = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, saveIfStillDue);
    }
}

Json::value& SettingGet(std::string_view key, const Json::value& def)
{
    auto it = g_settings.find(key);
    if (it == g_settings.end()) {
        g_settings[key] = def;
        return g_settings[key];
    }
    if (!SameKind(it->value(), def) && !def.is_null())
        it->value() = def;
    return it->value();
}

QString SettingGetString(std::string_view key, const QString& def)
{
    const Json::value* v = Json::Find(g_settings, key);
    if (!v || !v->is_string())
        return def;
    return Json::ToQString(v->get_string());
}

void SettingPut(std::string_view key, Json::value value)
{
    g_settings[key] = std::move(value);
    SettingsSave();
}

void SettingsLastOpenedFilesAdd(const QString& path, bool saveAtOnce)
{
    const QString native = QDir::toNativeSeparators(path);
    Json::array& list = RecentArray();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!it->is_object())
            continue;
        const QString p = Json::ReadString(it->get_object(), "path");
        if (p.compare(native, Qt::CaseInsensitive) == 0) {
            list.erase(it); // array erase keeps the order
            break;
        }
    }
    Json::object entry;
    entry["path"] = Json::FromQString(native);
    entry["date"] = Utils::Now();
    list.emplace_back(std::move(entry));
    while (list.size() > size_t(kMaxRecent))
        list.erase(list.begin());
    if (saveAtOnce)
        SettingsSave();
    else
        SettingsSaveSoon();
}

std::vector<LastOpenedFileEntry> SettingsLastOpenedFilesGet()
{
    std::vector<LastOpenedFileEntry> out;
    const Json::array& list = RecentArray();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!it->is_object())
            continue;
        const auto& o = it->get_object();
        const QString p = Json::ReadString(o, "path");
        if (p.isEmpty())
            continue;
        out.push_back({p, Json::ReadDouble(o, "date", 0)});
    }
    return out;
}

QString SettingsLastOpenedFilesFirstEntryGet()
{
    const auto list = SettingsLastOpenedFilesGet();
    if (!list.empty())
        return QFileInfo(list.front().path).canonicalFilePath().isEmpty()
            ? list.front().path
            : QFileInfo(list.front().path).canonicalFilePath();
    Dialogs::FileRequest r;
    r.title = AppLocalization::kSelectAJsonFile(QString());
    r.initialFolder = Utils::DocumentsFolder();
    r.filter = DataLayer::DataFileFilter();
    return Dialogs::OpenFile(r);
}

void ResetForTests()
{
    g_settings = Json::object();
    g_file.clear();
    g_writeErrorShown = false;
    g_saveSoon = false;
}

} // namespace SettingsManagement
