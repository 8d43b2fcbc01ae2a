// The synchronisation service client: its address, the realm of the open
// document, the API key and the reachability listeners.
#pragma once

#include <QString>

#include <functional>

namespace Communications {

// Built-in defaults; the settings "syncurl" and "syncapikey" override them.
QString DefaultURL();
QString DefaultApiKey();

// Base URL every request is addressed to.
QString URL();
void SetURL(const QString& url);
// Reads the base URL from the settings (default: the built-in one).
void URLFromSettings();

// The realm written into every request ("NOTDEFINED" until a file is read).
QString Realm();
void SetRealm(const QString& realm);

// The API key sent in the "Authorization" header; never logged or shown.
QString ApiKey();

struct ReachableListener {
    const void* owner = nullptr;
    QString method;
    std::function<void(bool)> call;
};
void ReachableRegister(const ReachableListener& l);
void ReachableRegisterUndo(const void* owner, const QString& method);
void ReachableNotify(bool reachable);

void ResetForTests();

} // namespace Communications
