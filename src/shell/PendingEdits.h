// What the user is typing and has not committed yet: a note in the row
// detail and the open cell editors of the program's lists (the grid, the
// actions grid, the template lists). A command that reads, writes or
// replaces the document commits it first, so that it works on what the
// user sees; the main window's closing question does too, so that typing
// counts as an unsaved change.
#pragma once

namespace PendingEdits {

// Commits every open cell editor and every note being typed, in every
// window. False when a list refused a typed value: its message has been
// shown, its editor stays open with the text for the user to correct, and
// the command must not go on.
bool CommitAll();

} // namespace PendingEdits
