#include "sync/Communications.h"

#include "data/Settings.h"

#include <vector>

namespace Communications {

namespace {
QString g_url;
QString g_realm = QStringLiteral("NOTDEFINED");
std::vector<ReachableListener> g_reachable;
} // namespace

QString DefaultURL() { return QStringLiteral("https://sync.quillmont.invalid/api"); }
QString DefaultApiKey() { return QStringLiteral("1700000000-0000000000000000-00000"); }

QString URL() { return g_url; }
void SetURL(const QString& url) { g_url = url; }

void URLFromSettings()
{
    SetURL(SettingsManagement::SettingGetString(SettingsManagement::kSyncUrlKey, DefaultURL()));
}

QString Realm() { return g_realm; }
void SetRealm(const QString& realm) { g_realm = realm; }

QString ApiKey()
{
    return SettingsManagement::SettingGetString(SettingsManagement::kSyncApiKeyKey, DefaultApiKey());
}

void ReachableRegister(const ReachableListener& l) { g_reachable.push_back(l); }

void ReachableRegisterUndo(const void* owner, const QString& method)
{
    for (auto it = g_reachable.rbegin(); it != g_reachable.rend(); ++it) {
        if (it->owner == owner && it->method == method) {
            g_reachable.erase(std::next(it).base());
            return;
        }
    }
}

void ReachableNotify(bool reachable)
{
    const auto copy = g_reachable; // a listener may unregister itself
    for (const auto& l : copy)
        if (l.call)
            l.call(reachable);
}

void ResetForTests()
{
    g_url.clear();
    g_realm = QStringLiteral("NOTDEFINED");
    g_reachable.clear();
}

} // namespace Communications
