/*
 * Keeps this build's one version record in a function-local static and turns its four numbers into
 * dotted text, which both the application object and AppInfo::CurrentVersion receive.
 */
#include "data/Version.h"

#include <QCoreApplication>
#include <QStringList>

namespace Version {

const VersionData& Current()
{
    // Built on the first call only; values follow the field order of VersionData, leaving the
    // short and long version texts empty.
    static const VersionData data{
        2023,
        4,
        0,
        98,
        Stage::Final,
        QStringLiteral("Copyright \u00A9 2023 Quillmont. All rights reserved."),
        QString(),
        QString(),
    };
    return data;
}

QString VersionText(const VersionData& data)
{
    // QString::number never groups digits nor follows the locale.
    return QStringList{QString::number(data.majorVersion), QString::number(data.minorVersion),
                       QString::number(data.bugVersion), QString::number(data.nonReleaseVersion)}
        .join(QLatin1Char('.'));
}

void ApplyToApplication()
{
    QCoreApplication::setApplicationVersion(VersionText(Current()));
}

} // namespace Version

namespace AppInfo {

QString CurrentVersion()
{
    return Version::VersionText(Version::Current());
}

} // namespace AppInfo
