// A small control of the analytics window: a vertical radio group addressed
// by index.
#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QRadioButton;

// Radio buttons stacked vertically; exactly one is selected once one has
// been chosen. SelectionChanged follows every change, also from code.
class RadioGroup : public QWidget {
    Q_OBJECT
public:
    explicit RadioGroup(const QStringList& captions, QWidget* parent = nullptr);

    int Count() const { return int(m_buttons.size()); }
    int SelectedIndex() const;
    // An index out of range changes nothing.
    void SetSelectedIndex(int index);
    QRadioButton* Button(int index) const;

Q_SIGNALS:
    void SelectionChanged(int index);

private:
    std::vector<QRadioButton*> m_buttons;
    QButtonGroup* m_group = nullptr;
};
