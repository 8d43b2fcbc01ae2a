// A row of mutually exclusive push buttons, one per segment, standing in for
// a segmented control. Exactly one segment is selected once the user has
// pressed one; Pressed is emitted on every press, also of the segment that
// was already selected.
#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace Reports {

class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(QWidget* parent = nullptr);

    // Appends a segment with its caption and design width.
    void AddSegment(const QString& caption, bool selected, int width);
    int SegmentCount() const;
    QString SegmentCaption(int index) const;
    // The selected segment, or -1 when none is selected.
    int SelectedIndex() const;
    // Selects a segment without emitting Pressed; -1 clears the selection.
    void SetSelectedIndex(int index);
    // Selects the segment and emits Pressed, as a click of the user does.
    void Press(int index);

Q_SIGNALS:
    void Pressed(int index);

private:
    QButtonGroup* m_group = nullptr;
    QHBoxLayout* m_layout = nullptr;
};

} // namespace Reports
