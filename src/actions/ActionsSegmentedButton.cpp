/*
 * Works as a segmented control built from checkable push buttons in an exclusive QButtonGroup,
 * each button's group id being its caption's index, so every index method maps straight to a group
 * id. User clicks reach Pressed through idClicked. Until a segment is set, none is checked and
 * SelectedSegmentIndex returns -1.
 */
#include "actions/ActionsSegmentedButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

ActionsSegmentedButton::ActionsSegmentedButton(const QStringList& captions, int minSegmentWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QPushButton(captions.at(i), this);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        // At least the given width, wider when the caption needs it.
        b->setMinimumWidth(std::max(minSegmentWidth, b->sizeHint().width()));
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &ActionsSegmentedButton::Pressed);
}

int ActionsSegmentedButton::SelectedSegmentIndex() const { return m_group->checkedId(); }

void ActionsSegmentedButton::SetSelectedSegmentIndex(int index)
{
    // setChecked raises no clicked signal, so Pressed stays quiet here, while Press goes through
    // click() and raises it. An index with no button does nothing.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

int ActionsSegmentedButton::SegmentCount() const { return int(m_group->buttons().size()); }

QAbstractButton* ActionsSegmentedButton::Segment(int index) const { return m_group->button(index); }

void ActionsSegmentedButton::Press(int index)
{
    if (QAbstractButton* b = m_group->button(index))
        b->click();
}
