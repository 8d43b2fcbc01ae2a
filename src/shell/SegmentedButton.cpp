#include "shell/SegmentedButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

SegmentedButton::SegmentedButton(QWidget* parent) : SegmentedButton(QStringList(), SegmentSizing(), parent) {}

SegmentedButton::SegmentedButton(const QStringList& captions, QWidget* parent)
    : SegmentedButton(captions, SegmentSizing(), parent)
{
}

SegmentedButton::SegmentedButton(const QStringList& captions, const SegmentSizing& sizing, QWidget* parent)
    : QWidget(parent), m_sizing(sizing)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    setFocusPolicy(Qt::NoFocus);
    for (const QString& caption : captions)
        AddSegment(caption);
    // idClicked comes from a click only (the user's or Press); setChecked
    // from code raises nothing here.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedButton::Pressed);
}

void SegmentedButton::AddSegment(const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(m_sizing.focus);
    if (m_sizing.expanding)
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A caption is never cut, whatever the sizing: the segment is at least
    // as wide as its text and a little air (the button's full size when the
    // sizing fits captions).
    const int text = b->fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 12;
    const int least = std::max({m_sizing.fitCaption ? b->sizeHint().width() : 0, m_sizing.minWidth, text});
    b->setMinimumWidth(least);
    m_group->addButton(b, SegmentCount());
    m_layout->addWidget(b, m_sizing.stretch);
}

void SegmentedButton::SetDesignWidth(int width) { setFixedWidth(std::max(width, minimumSizeHint().width())); }

void SegmentedButton::RemoveAllSegments()
{
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* b : buttons) {
        m_group->removeButton(b);
        delete b;
    }
}

int SegmentedButton::SegmentCount() const { return int(m_group->buttons().size()); }

QPushButton* SegmentedButton::Segment(int index) const
{
    return index < 0 ? nullptr : qobject_cast<QPushButton*>(m_group->button(index));
}

QString SegmentedButton::SegmentCaption(int index) const
{
    const QPushButton* b = Segment(index);
    return b ? b->text() : QString();
}

int SegmentedButton::SelectedSegmentIndex() const { return m_group->checkedId(); }

void SegmentedButton::SetSelectedSegmentIndex(int index)
{
    if (QPushButton* b = Segment(index)) {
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
    if (QPushButton* b = Segment(index))
        b->click();
}
