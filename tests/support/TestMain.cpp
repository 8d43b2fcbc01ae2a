/*
 * Makes one temporary HOME per process on the first call and points the XDG folders into it; Home
 * and Documents create it through PrepareHome when needed.
 */
#include "TestMain.h"

#include <QDir>

namespace TestEnv {

static QTemporaryDir* g_home = nullptr;

QString PrepareHome()
{
    if (!g_home) {
        g_home = new QTemporaryDir(QDir::tempPath() + "/qmtest-XXXXXX");
        const QByteArray h = g_home->path().toUtf8();
        qputenv("HOME", h);
        qputenv("XDG_CONFIG_HOME", h + "/.config");
        qputenv("XDG_DATA_HOME", h + "/.local/share");
        qputenv("XDG_CACHE_HOME", h + "/.cache");
        qputenv("XDG_DOCUMENTS_DIR", h + "/Documents");
        QDir(g_home->path()).mkpath("Documents");
    }
    return g_home->path();
}

QString Home() { return PrepareHome(); }

QString Documents()
{
    // Made again on each call, so Documents exists even if a test removed it.
    QDir(Home()).mkpath("Documents");
    return Home() + "/Documents";
}

} // namespace TestEnv
