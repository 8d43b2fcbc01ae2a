// A row of exclusive push buttons standing in for a segmented control: one
// segment selected at a time, a signal for every press.
#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

class ActionsSegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit ActionsSegmentedButton(const QStringList& captions, int minSegmentWidth, QWidget* parent = nullptr);

    int SelectedSegmentIndex() const;
    // Selects a segment without raising Pressed.
    void SetSelectedSegmentIndex(int index);
    int SegmentCount() const;
    QAbstractButton* Segment(int index) const;
    // Presses a segment as the user does: selects it and raises Pressed.
    void Press(int index);

Q_SIGNALS:
    void Pressed(int index);

private:
    QButtonGroup* m_group = nullptr;
};
