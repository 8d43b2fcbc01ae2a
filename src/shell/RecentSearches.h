// The menu of recent searches of a free-text search field: under the
// heading "Recent Searches" the last ten texts searched, newest first, and
// "Clear", which forgets them. A text counts as searched when the user
// presses Return in the field or leaves it; choosing a recent search puts
// it back into the field (which searches again).
//
// The menu opens from the magnifier at the field's left edge or with
// Alt+Down. The searches are kept while the field exists.
#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QLineEdit;
class QMenu;

class RecentSearches : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 10;

    explicit RecentSearches(QLineEdit* field);

    // The recent searches of a field, or nullptr.
    static RecentSearches* Of(const QLineEdit* field);

    // Newest first.
    QStringList Items() const { return m_items; }
    // The field's text becomes the newest search (a blank text adds
    // nothing; an earlier copy of it moves to the top).
    void Record();
    void Clear();

    // The menu built as it stands now: the heading, the searches, "Clear".
    // It is built again each time it opens.
    QMenu* Menu();
    void ShowMenu();
    // The magnifier at the field's left edge that opens the menu.
    QAction* MenuButton() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rebuild();

    QLineEdit* m_field;
    QAction* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_items;
};
