/*
 * Sends every dialog call to the backend given to SetBackend, or to a built-in headless one that
 * prints messages to stderr, declines every question and returns nothing from every picker. It
 * also adds a default suffix to saved names and narrows a multiple-file open to one file.
 */
#include "data/Dialogs.h"

#include <QFileInfo>

#include <cstdio>

namespace Dialogs {

namespace {

class HeadlessBackend final : public Backend {
public:
    void MessageBox(const QString& text) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    bool Ask(const Question& q) override
    {
        std::fprintf(stderr, "%s\n", q.message.toLocal8Bit().constData());
        // False means Cancel, so a question asked without a window never waits for an answer.
        return false;
    }
    QStringList OpenFiles(const FileRequest&) override { return {}; }
    QString SaveFile(const FileRequest&) override { return {}; }
    QString SelectFolder(const FileRequest&) override { return {}; }
    bool OpenWithDefaultApplication(const QString&) override { return false; }
};

HeadlessBackend g_headless;
Backend* g_backend = nullptr;

} // namespace

void SetBackend(Backend* backend) { g_backend = backend; }

Backend& Current() { return g_backend ? *g_backend : g_headless; }

QString WithDefaultSuffix(const QString& path, const QString& suffix)
{
    if (suffix.isEmpty() || path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    QString name = path;
    // All trailing dots go, so "Budget.." becomes "Budget" and then "Budget.json".
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QString fileName = QFileInfo(name).fileName();
    if (fileName.isEmpty())
        return path; // no name at all ("...", a folder)
    // The size check leaves ".json." with no name before its suffix, so it becomes ".json.json".
    if (fileName.size() > suffix.size() + 1 && fileName.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return name; // "Budget.json." is "Budget.json", never "Budget.json.json"
    return name + QLatin1Char('.') + suffix;
}

QString OpenFile(const FileRequest& r)
{
    FileRequest one = r;
    // Copies the request and asks for a single file; a cancelled dialog gives an empty list, and
    // so an empty string.
    one.multiple = false;
    const QStringList files = Current().OpenFiles(one);
    return files.isEmpty() ? QString() : files.first();
}

} // namespace Dialogs
