// The program's version data and its version text.
#pragma once

#include <QString>

namespace Version {

enum class Stage { Development = 0, Alpha = 1, Beta = 2, Final = 3 };

struct VersionData {
    int majorVersion = 0;
    int minorVersion = 0;
    int bugVersion = 0;
    int nonReleaseVersion = 0;
    Stage stage = Stage::Final;
    QString rights;        // the line naming the rights holder
    QString shortVersion;  // further version texts, unused
    QString longVersion;
};

// The version data of this build; fixed for the whole run.
const VersionData& Current();

// Major, minor, bug and non-release version as plain decimal digits joined
// with "." ("2023.4.0.98"); never locale formatted.
QString VersionText(const VersionData& data);

// Gives the application object its version (QCoreApplication::applicationVersion).
// Call once at start-up, after the application object exists.
void ApplyToApplication();

} // namespace Version

namespace AppInfo {

// The version text of the running program ("2023.4.0.98").
QString CurrentVersion();

} // namespace AppInfo
