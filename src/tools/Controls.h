// Small controls and the rules every text field of the program follows:
// a vertical radio group addressed by index (analytics window), and the
// telling of text beyond a field's length limit.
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

// Every single-line text field holds at most the toolkit's limit of 32767
// characters. A key typed or a text pasted beyond it is not taken: once
// this is installed, the user is told so (one message for a burst of keys)
// instead of the text being cut without a sign. Installed once, on the
// application; fields made later are watched too.
void TellTextBeyondFieldLimits();
