#include "shell/FocusOrder.h"

#include <QWidget>

namespace FocusOrder {

QList<QWidget*> TabStops(QWidget* root)
{
    QList<QWidget*> stops;
    QWidget* w = root;
    // The focus chain is a ring through every widget of the window.
    do {
        w = w->nextInFocusChain();
        if ((w == root || root->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && !stops.contains(w))
            stops << w;
    } while (w != root);
    return stops;
}

void Set(QWidget* root, std::initializer_list<QWidget*> order)
{
    QList<QWidget*> flat{root};
    for (QWidget* w : order) {
        if (!w)
            continue;
        if (w->focusPolicy() & Qt::TabFocus)
            flat << w;
        else
            flat << TabStops(w);
    }
    // Qt links only controls that take focus: root takes it for the time of
    // linking its first control right after itself.
    const Qt::FocusPolicy policy = root->focusPolicy();
    root->setFocusPolicy(Qt::TabFocus);
    for (int i = 1; i < flat.size(); ++i)
        QWidget::setTabOrder(flat[i - 1], flat[i]);
    root->setFocusPolicy(policy);
}

} // namespace FocusOrder
