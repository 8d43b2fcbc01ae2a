// The order in which Tab moves the keyboard focus through a window.
#pragma once

#include <QList>

#include <initializer_list>

class QWidget;

namespace FocusOrder {

// The controls of root that Tab stops at, in the order Tab visits them
// (hidden controls included: they join the order when shown).
QList<QWidget*> TabStops(QWidget* root);

// Makes Tab visit the given controls of root in this order, the first one
// first. A control that takes no focus itself (a container, a row of
// segments) stands for its own tab stops, in their order. Controls of root
// left out follow the last one.
void Set(QWidget* root, std::initializer_list<QWidget*> order);

} // namespace FocusOrder
