#include "tools/Controls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SegmentedButton::SegmentedButton(const QStringList& captions, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QPushButton(captions[i], this);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        m_group->addButton(b, i);
        layout->addWidget(b, 1);
        m_buttons.push_back(b);
    }
    // idClicked comes from the user only; setChecked from code raises nothing here.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT Pressed(id); });
}

QString SegmentedButton::SegmentCaption(int index) const
{
    return index >= 0 && index < SegmentCount() ? m_buttons[size_t(index)]->text() : QString();
}

int SegmentedButton::SelectedSegmentIndex() const { return m_group->checkedId(); }

void SegmentedButton::SetSelectedSegmentIndex(int index)
{
    if (index < 0 || index >= SegmentCount()) {
        m_group->setExclusive(false);
        for (QPushButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_buttons[size_t(index)]->setChecked(true);
}

void SegmentedButton::PressSegment(int index)
{
    if (index >= 0 && index < SegmentCount())
        m_buttons[size_t(index)]->click();
}

QPushButton* SegmentedButton::Segment(int index) const
{
    return index >= 0 && index < SegmentCount() ? m_buttons[size_t(index)] : nullptr;
}

RadioGroup::RadioGroup(const QStringList& captions, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], this);
        m_group->addButton(b, i);
        layout->addWidget(b);
        m_buttons.push_back(b);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT SelectionChanged(id);
    });
}

int RadioGroup::SelectedIndex() const { return m_group->checkedId(); }

void RadioGroup::SetSelectedIndex(int index)
{
    if (index >= 0 && index < Count())
        m_buttons[size_t(index)]->setChecked(true);
}

QRadioButton* RadioGroup::Button(int index) const
{
    return index >= 0 && index < Count() ? m_buttons[size_t(index)] : nullptr;
}
