/*
 * Adds to a line edit a leading magnifier action and a popup menu of its recent texts. An event
 * filter on the field records the text when Return or Enter is pressed and when the field loses
 * focus, and opens the menu on Alt+Down. The menu is rebuilt from m_items each time it is about to
 * show, and each item writes its text back into the field.
 */
#include "shell/RecentSearches.h"

#include "data/AppLocalization.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

// A magnifier drawn in the field's text colour.
QIcon MagnifierIcon(const QColor& colour)
{
    // The picture is drawn on a 32×32 transparent pixmap: a ring with a handle, and a small arrow
    // at the top right.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(5, 5, 15, 15));
    p.drawLine(QPointF(18, 18), QPointF(26, 26));
    // The small arrow that tells a menu opens here.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPointF arrow[3] = {QPointF(22, 4), QPointF(30, 4), QPointF(26, 9)};
    p.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

} // namespace

// Parented to the field, so it lives exactly as long as the field does.
RecentSearches::RecentSearches(QLineEdit* field) : QObject(field), m_field(field)
{
    // This object name is what Of searches for among the field's children.
    setObjectName(QStringLiteral("RecentSearches"));
    // The colour is read once, here, from the palette the field has at construction.
    m_button = field->addAction(MagnifierIcon(field->palette().color(QPalette::Text)), QLineEdit::LeadingPosition);
    m_button->setObjectName(QStringLiteral("RecentSearchesButton"));
    m_button->setToolTip(AppLocalization::kRecentSearches());
    connect(m_button, &QAction::triggered, this, &RecentSearches::ShowMenu);
    m_menu = new QMenu(field);
    m_menu->setObjectName(QStringLiteral("RecentSearchesMenu"));
    // Built when it opens, never while one of its items runs.
    connect(m_menu, &QMenu::aboutToShow, this, &RecentSearches::Rebuild);
    field->installEventFilter(this);
    Rebuild();
}

RecentSearches* RecentSearches::Of(const QLineEdit* field)
{
    return field ? field->findChild<RecentSearches*>(QStringLiteral("RecentSearches"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void RecentSearches::Record()
{
    const QString text = m_field->text();
    // A text of only spaces adds nothing. Other texts are stored untrimmed, so "abc" and "abc "
    // count as different searches.
    if (text.trimmed().isEmpty())
        return;
    // Removing the exact text first and then prepending it moves a repeated search to the top
    // instead of listing it twice.
    m_items.removeAll(text);
    m_items.prepend(text);
    // Drops the oldest searches until at most kLimit are left.
    while (m_items.size() > kLimit)
        m_items.removeLast();
}

void RecentSearches::Clear() { m_items.clear(); }

QMenu* RecentSearches::Menu()
{
    Rebuild();
    return m_menu;
}

void RecentSearches::ShowMenu()
{
    m_menu->popup(m_field->mapToGlobal(QPoint(0, m_field->height())));
}

void RecentSearches::Rebuild()
{
    // Removes the previous heading, items and Clear before the new ones are added.
    m_menu->clear();
    QAction* title = m_menu->addAction(AppLocalization::kRecentSearches());
    title->setObjectName(QStringLiteral("RecentSearchesTitle"));
    title->setEnabled(false);
    for (int i = 0; i < m_items.size(); ++i) {
        const QString text = m_items.at(i);
        QString caption = text;
        // Doubling "&" keeps the menu from taking it as a shortcut mark, so "R&D" is shown as
        // typed.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = m_menu->addAction(caption);
        item->setObjectName(QStringLiteral("RecentSearch_") + QString::number(i));
        // The text is captured by value, so the item keeps its search even if m_items changes
        // later; Record then moves that search to the top.
        connect(item, &QAction::triggered, this, [this, text] {
            m_field->setText(text);
            m_field->setFocus();
            Record();
        });
    }
    m_menu->addSeparator();
    QAction* clear = m_menu->addAction(AppLocalization::kClear());
    clear->setObjectName(QStringLiteral("RecentSearchesClear"));
    clear->setEnabled(!m_items.isEmpty());
    connect(clear, &QAction::triggered, this, &RecentSearches::Clear);
}

bool RecentSearches::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Return is recorded but not consumed, so the field still handles the key itself.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Record();
            } else if (key->key() == Qt::Key_Down && key->modifiers().testFlag(Qt::AltModifier)) {
                ShowMenu();
                // Alt+Down is consumed, so the field never sees it.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving for the search's own menu is no end of the search.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                Record();
        }
    }
    return QObject::eventFilter(watched, event);
}
