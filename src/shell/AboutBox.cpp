/*
 * Builds the About text from the program name, rights line and current version, and shows it in a
 * message box.
 */
#include "shell/AboutBox.h"

#include "data/Dialogs.h"
#include "data/Version.h"

namespace AppInfo {

QString AboutText()
{
    const QString lineBreak = QStringLiteral("\n\r");
    return QStringLiteral("Quillmont") + lineBreak + Version::Current().rights + lineBreak + CurrentVersion();
}

void Show()
{
    Dialogs::MessageBox(AboutText());
}

} // namespace AppInfo
