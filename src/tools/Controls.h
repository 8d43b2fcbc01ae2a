// Small controls shared by the analytics window and the row tools: a row of
// exclusive push buttons (a segmented button) and a vertical radio group,
// both addressed by index.
#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QRadioButton;

// One segment selected at a time, or none. Pressed is emitted only for a
// press by the user (or PressSegment), never for a selection set in code.
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(const QStringList& captions, QWidget* parent = nullptr);

    int SegmentCount() const { return int(m_buttons.size()); }
    QString SegmentCaption(int index) const;
    // The selected segment, -1 when none.
    int SelectedSegmentIndex() const;
    // Selects a segment (-1 or an index out of range clears the selection).
    void SetSelectedSegmentIndex(int index);
    // Acts as a click of the user on a segment.
    void PressSegment(int index);
    QPushButton* Segment(int index) const;

Q_SIGNALS:
    void Pressed(int index);

private:
    std::vector<QPushButton*> m_buttons;
    QButtonGroup* m_group = nullptr;
};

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
