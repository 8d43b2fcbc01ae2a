/*
 * Loads application pictures from the ":/icons/" resources and keeps each one that loads in a
 * cache keyed by name. Every named accessor below passes its own fixed name to Named, so all of
 * them share that one cache.
 */
#include "shell/Pictures.h"

#include <QFile>
#include <QHash>

namespace Pictures {

namespace {
// A function-local static: the cache is created on its first use and shared by Named and
// ResetForTests.
QHash<QString, QIcon>& Loaded()
{
    static QHash<QString, QIcon> loaded;
    return loaded;
}
} // namespace

QIcon Named(const QString& name)
{
    auto it = Loaded().constFind(name);
    if (it != Loaded().constEnd())
        return it.value();
    // For example, the name "icons8save_filled" is looked up at ":/icons/icons8save_filled.svg".
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path))
        return QIcon();
    QIcon icon(path);
    if (icon.isNull())
        return QIcon(); // no image reader for the format: try again next time
    // Only icons that are not null reach the cache, so a missing file or a failed load is tried
    // again on the next call.
    Loaded().insert(name, icon);
    return icon;
}

// After this, the next call for any name reloads that picture from the resources.
void ResetForTests() { Loaded().clear(); }

QIcon icons8plus_math_filled() { return Named(QStringLiteral("icons8plus_math_filled")); }
QIcon icons8copy_filled() { return Named(QStringLiteral("icons8copy_filled")); }
QIcon icons8play_property_filled() { return Named(QStringLiteral("icons8play_property_filled")); }
QIcon icons8grid_filled() { return Named(QStringLiteral("icons8grid_filled")); }
QIcon icons8delete_sign_filled() { return Named(QStringLiteral("icons8delete_sign_filled")); }
QIcon icons81_circle_filled() { return Named(QStringLiteral("icons81_circle_filled")); }
QIcon icons8binoculars_filled() { return Named(QStringLiteral("icons8binoculars_filled")); }
QIcon icons8graph_filled() { return Named(QStringLiteral("icons8graph_filled")); }
QIcon icons8add_to_favorites_filled() { return Named(QStringLiteral("icons8add_to_favorites_filled")); }
QIcon icons8save_filled() { return Named(QStringLiteral("icons8save_filled")); }
QIcon icons8rotate_right_filled() { return Named(QStringLiteral("icons8rotate_right_filled")); }
QIcon icons8left_filled() { return Named(QStringLiteral("icons8left_filled")); }
QIcon icons8right_filled() { return Named(QStringLiteral("icons8right_filled")); }

} // namespace Pictures
