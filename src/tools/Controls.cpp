#include "tools/Controls.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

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
