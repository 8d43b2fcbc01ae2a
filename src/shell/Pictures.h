// The pictures stored with the application (":/icons/<name>.svg"). Each
// accessor loads its picture once and hands the same picture to every
// caller; a missing picture gives a null icon and is looked for again at the
// next call.
#pragma once

#include <QIcon>
#include <QString>

namespace Pictures {

// The picture of that resource name (null icon when there is none).
QIcon Named(const QString& name);
// Forgets the pictures loaded so far (tests only).
void ResetForTests();

QIcon icons8plus_math_filled();
QIcon icons8copy_filled();
QIcon icons8play_property_filled();
QIcon icons8grid_filled();
QIcon icons8delete_sign_filled();
QIcon icons81_circle_filled();
QIcon icons8binoculars_filled();
QIcon icons8graph_filled();
QIcon icons8add_to_favorites_filled();
QIcon icons8save_filled();
QIcon icons8rotate_right_filled();
QIcon icons8left_filled();
QIcon icons8right_filled();

} // namespace Pictures
