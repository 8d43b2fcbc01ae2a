// The About box: the program's name, its rights line and its version.
#pragma once

#include <QString>

namespace AppInfo {

// The text the About box shows: "Quillmont", the rights line and the
// version text, each line ended from the next by a line feed followed by a
// carriage return.
QString AboutText();

// Shows the About box (a message box through Dialogs).
void Show();

} // namespace AppInfo
