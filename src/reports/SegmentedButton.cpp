/*
 * Wraps an exclusive QButtonGroup of checkable push buttons. Each button's id is its insertion
 * index, so SelectedIndex, SetSelectedIndex and Press all address segments by position. Clicks on
 * the group are re-emitted as Pressed with that id.
 */
#include "reports/SegmentedButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace Reports {

SegmentedButton::SegmentedButton(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // idClicked comes from clicks, including click(), but not from setChecked, which is why
    // SetSelectedIndex stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT Pressed(id); });
    setFocusPolicy(Qt::NoFocus);
}

void SegmentedButton::AddSegment(const QString& caption, bool selected, int width)
{
    auto* b = new QPushButton(caption, this);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(width);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is the count before adding, so segments are numbered 0, 1, 2 and so on.
    const int index = int(m_group->buttons().size());
    m_group->addButton(b, index);
    m_layout->addWidget(b, 1);
    if (selected)
        b->setChecked(true);
}

int SegmentedButton::SegmentCount() const { return int(m_group->buttons().size()); }

QString SegmentedButton::SegmentCaption(int index) const
{
    QAbstractButton* b = m_group->button(index);
    return b ? b->text() : QString();
}

// checkedId is -1 when no button is checked.
int SegmentedButton::SelectedIndex() const { return m_group->checkedId(); }

void SegmentedButton::SetSelectedIndex(int index)
{
    QAbstractButton* b = m_group->button(index);
    if (b) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: lift the rule to clear it.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void SegmentedButton::Press(int index)
{
    // An unknown index does nothing and emits nothing.
    if (QAbstractButton* b = m_group->button(index))
        b->click();
}

} // namespace Reports
