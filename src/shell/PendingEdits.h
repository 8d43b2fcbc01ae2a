// What the user is typing and has not committed yet: a note in the row
// detail and the open cell editors of the program's lists (the grid, the
// actions grid, the template lists). Every user command commits it before
// it acts, so that it works on what the user sees: the menu items and
// their shortcuts through the menu bar's dispatch, and every click on a
// button (the toolbar's, a selector's segment, a dialog's), on a list or on
// a field through the command gate, an application-wide filter that sees
// the click before the control does. The main window's closing question
// commits too, so that typing counts as an unsaved change, and the Save
// button is offered while a change is typed.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace PendingEdits {

// Commits every open cell editor and every note being typed, in every
// window. False when a list refused a typed value: its message has been
// shown, its editor stays open with the text for the user to correct, and
// the command must not go on. While a commit is already running (its
// message is up) it does nothing and answers true.
bool CommitAll();

// The same for the lists and notes of one window only: a window that
// closes commits what is typed in it (false: it stays open).
bool CommitWindow(QWidget* window);

// Installs the command gate (once; later calls do nothing): a click that
// leaves what is being typed commits it first, and a click whose commit
// was refused does not reach its control.
void InstallCommandGate();

// Whether something is typed that differs from what the document holds:
// an open cell editor whose text the user changed, or a note. An editor
// only opened, or typed back to its text, holds no change.
bool HoldsChanges();

// Calls f, in context, whenever HoldsChanges may answer otherwise (once the
// events of the moment are done): an editor's text changed, an editor
// opened or closed, a note was typed.
void WatchTyping(QObject* context, std::function<void()> f);

// Tells the watchers of WatchTyping that what is typed may have changed.
void TypingChanged();

// The menu bar took the focus from typing (a cell editor, a note) for its
// keyboard mode (Alt, a menu's shortcut, Escape in a menu opened from the
// keyboard): that is no leaving, and the bar gives the focus back when the
// mode ends. Should the focus go on from the bar (and its menus) to another
// control of the same window instead, the user has left what was typed:
// leave is called. When the window is left meanwhile (another window, or
// another program, in front), or the bar lets the focus go to nothing,
// typing has the focus again, at once or when the user comes back to the
// window. Nothing is called once typing is hidden or gone (a command
// committed it).
void AwaitMenuBar(QWidget* typing, std::function<void()> leave);
// Whether the menu bar holds the focus that typing had (AwaitMenuBar).
bool AwaitsMenuBar(const QWidget* typing);

// Tells the user that the item being edited is no longer there (why), and,
// when something was typed for it, that it has not been written, with the
// text. The message comes once the work of the moment is over (a refill, a
// sync answer), never from inside it.
void TellEditedItemGone(const QString& why, const std::optional<QString>& typed);

// Whether typed text written over now, the value its field holds as it is
// written, replaces another device's version: base is what the field held
// when the typing began (as a cell editor or the note was opened for it, or
// last wrote it), and any other value was stored by another device since.
// That the field showed it meanwhile (a field nothing was typed into shows
// what its item holds) changes nothing: the typed text replaces it all the
// same. An invalid base (nothing known) replaces nothing.
bool TypedOverAnotherVersion(const QVariant& base, const QVariant& now);

// Typed text was written over another device's version (see
// TypedOverAnotherVersion): field names what was typed into, theirs is the
// value replaced as it was shown, place where the record lies (" topic : T,
// id: I") and record the record before the write, as the log writes rows.
// The record goes whole to the log with a "????" line, and the user is told
// once the work of the moment is over.
void TellTypedOverChange(const QString& field, const QString& theirs, const QString& place, const QString& record);

// The dynamic property that marks a control belonging to the cell being
// typed (the grid's suggestions for it): a click on it leaves the editor
// open and commits nothing.
inline constexpr const char* kKeepsTyping = "keepsTyping";

} // namespace PendingEdits
