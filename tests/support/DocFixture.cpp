#include "DocFixture.h"

#include "ScriptedDialogs.h"
#include "data/AppState.h"
#include "data/Attachments.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace Fixture {

void ResetCore()
{
    DataLayer::ResetForTests();
    SettingsManagement::ResetForTests();
    Quillmont::CatalogsResetForTests();
    Attachments::ResetForTests();
    Utils::ResetForTests();
    Communications::ResetForTests();
    AppState::SetMainWindowActivated(false);
    AppState::LastMainWindowRecord() = {};
    if (&ScriptedDialogs::Instance())
        ScriptedDialogs::Instance().Reset();
}

Json::object Object(const char* text)
{
    auto v = Json::Parse(text);
    if (!v || !v->is_object())
        throw std::runtime_error("fixture is not a JSON object");
    return std::move(v->as_object());
}

QString WriteFile(const QString& dir, const QString& name, const QByteArray& text)
{
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture");
    f.write(text);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace Fixture
