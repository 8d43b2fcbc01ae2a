// Helpers for tests of the data layer: fresh module state and small
// documents written from JSON text.
#pragma once

#include "data/Json.h"

#include <QString>

namespace Fixture {
// Clears every piece of module state of the core (document, counters,
// listeners, settings, catalogs, attachments, log, dialogs' record).
void ResetCore();
// Parses text (which must be a JSON object) into an object.
Json::object Object(const char* text);
// Writes text to dir/name and returns the path.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& text);
QByteArray ReadFile(const QString& path);
} // namespace Fixture
