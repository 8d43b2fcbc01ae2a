// Helpers for tests of the data layer: fresh module state and small
// documents written from JSON text.
#pragma once

#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace Fixture {
// Clears every piece of module state of the core (document, counters,
// listeners, settings, catalogs, attachments, log, dialogs' record).
void ResetCore();
// ResetCore, then loads the settings of the test's HOME.
void ResetCoreAndSettings();
// Parses text (which must be a JSON object) into an object.
Json::object Object(const char* text);
Json::object Object(const QString& text);
// Reads tests/data/name, which must hold a JSON object (fatal otherwise).
Json::object Load(const char* name);
// Replaces the document by doc and marks it saved with no local changes.
void InstallDocument(Json::object doc);
// The row id of topic in the document (fatal when missing).
Json::object& Row(std::string_view topic, std::string_view id);
// A number text written in the C form ("-1,234.50") with the separators
// of the locale the test runs in ("-1.234,50" in Italian); any other
// character stays.
QString Num(const QString& cText);
QStringList Num(const QStringList& cTexts);
// Seconds since the epoch of a local date and time.
double LocalSeconds(int y, int m, int d, int h = 0, int min = 0, int s = 0);
// Writes text to dir/name and returns the path.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& text);
QByteArray ReadFile(const QString& path);
} // namespace Fixture
