/*
 * Lays out checkable push buttons side by side, held in an exclusive QButtonGroup so that at most
 * one segment is checked. Each button's group id is its position, and every lookup by index goes
 * through that id. A user click or Press emits Pressed with the id.
 */
#include "grid/GridSegmentedButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

GridSegmentedButton::GridSegmentedButton(const QStringList& captions, int selected, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    setFocusPolicy(Qt::NoFocus);
    for (const QString& c : captions)
        AddSegment(c);
    SetSelectedSegmentIndex(selected);
    // idClicked fires on clicks only, so the selection set by setChecked above and in
    // SetSelectedSegmentIndex never emits Pressed.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT Pressed(id); });
}

int GridSegmentedButton::SegmentCount() const { return int(m_group->buttons().size()); }

// An unknown index gives null, so Caption returns an empty text while SetCaption and Press do
// nothing.
QAbstractButton* GridSegmentedButton::Segment(int index) const { return m_group->button(index); }

QString GridSegmentedButton::Caption(int index) const
{
    QAbstractButton* b = Segment(index);
    return b ? b->text() : QString();
}

void GridSegmentedButton::SetCaption(int index, const QString& caption)
{
    if (QAbstractButton* b = Segment(index))
        b->setText(caption);
}

void GridSegmentedButton::AddSegment(const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is the count before adding, so segments are numbered 0, 1, 2 and restart at 0 after
    // RemoveAllSegments.
    m_group->addButton(b, SegmentCount());
    m_layout->addWidget(b);
}

void GridSegmentedButton::RemoveAllSegments()
{
    // Works on a copy, since removeButton changes the group's own list.
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* b : buttons) {
        m_group->removeButton(b);
        delete b;
    }
}

// checkedId is -1 when no segment is checked.
int GridSegmentedButton::SelectedSegmentIndex() const { return m_group->checkedId(); }

void GridSegmentedButton::SetSelectedSegmentIndex(int index)
{
    // Any index without a segment, such as -1, falls through and clears the selection.
    if (QAbstractButton* b = Segment(index)) {
        b->setChecked(true);
        return;
    }
    // No segment: lift the exclusivity for a moment to uncheck them all.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

void GridSegmentedButton::Press(int index)
{
    if (QAbstractButton* b = Segment(index))
        b->click();
}
