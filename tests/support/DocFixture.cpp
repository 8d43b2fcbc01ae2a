/*
 * Test helpers that put the core modules back into a blank state, build JSON objects from text or
 * from files in the test data directory, and install a document as if it had just been saved. They
 * also convert number texts and local dates into the forms that the code under test produces.
 */
#include "DocFixture.h"

#include "ScriptedDialogs.h"
#include "data/AppState.h"
#include "data/Attachments.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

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
    AppState::InstallBusyHooks({});
    if (&ScriptedDialogs::Instance())
        ScriptedDialogs::Instance().Reset();
}

void ResetCoreAndSettings()
{
    ResetCore();
    SettingsManagement::SettingsLoad();
}

Json::object Object(const char* text)
{
    // A bad text throws here, whereas Load stops the whole run with qFatal.
    auto v = Json::Parse(text);
    if (!v || !v->is_object())
        throw std::runtime_error("fixture is not a JSON object");
    return std::move(v->as_object());
}

Json::object Object(const QString& text) { return Object(text.toUtf8().constData()); }

Json::object Load(const char* name)
{
    // QM_TEST_DATA_DIR is a string macro joined to the slash by literal concatenation; name is
    // appended to that.
    QFile f(QStringLiteral(QM_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    const QByteArray text = f.readAll();
    std::string error;
    // The parser's error text is kept, so the fatal message says why the file failed.
    auto v = Json::Parse(std::string_view(text.constData(), std::size_t(text.size())), &error);
    if (!v || !v->is_object())
        qFatal("bad fixture %s: %s", name, error.c_str());
    return std::move(v->as_object());
}

void InstallDocument(Json::object doc)
{
    DataLayer::PersistenceReplace(std::move(doc));
    // With the dirty flag and the local change count cleared, the document looks saved and
    // unchanged, so a test sees only the changes it makes itself.
    DataLayer::SetPersistenceDirty(false);
    DataLayer::SetDataChangedLocallyCount(0);
}

Json::object& Row(std::string_view topic, std::string_view id)
{
    Json::object* row = DataLayer::RowFind(topic, id);
    if (!row)
        qFatal("fixture row %.*s/%.*s missing", int(topic.size()), topic.data(), int(id.size()), id.data());
    return *row;
}

QString Num(const QString& cText)
{
    const QLocale locale;
    QString out;
    // Each character is mapped on its own: "1.5" becomes "1,5" where the decimal point is a comma,
    // and digits, signs and spaces pass through as they are.
    for (const QChar c : cText) {
        if (c == QLatin1Char(','))
            out += locale.groupSeparator();
        else if (c == QLatin1Char('.'))
            out += locale.decimalPoint();
        else
            out += c;
    }
    return out;
}

QStringList Num(const QStringList& cTexts)
{
    QStringList out;
    for (const QString& t : cTexts)
        out << Num(t);
    return out;
}

double LocalSeconds(int y, int m, int d, int h, int min, int s)
{
    // A QDateTime built without a zone is local time, so the same arguments give different seconds
    // under different time zones.
    return double(QDateTime(QDate(y, m, d), QTime(h, min, s)).toSecsSinceEpoch());
}

QString WriteFile(const QString& dir, const QString& name, const QByteArray& text)
{
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    // Truncate drops the contents of any earlier, longer file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture");
    f.write(text);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, the same result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace Fixture
