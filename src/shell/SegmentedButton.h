// A row of exclusive, checkable push buttons standing in for a segmented
// control, its segments addressed by index. At most one segment is
// selected; none is until one is pressed or selected in code.
//
// Pressed is emitted for every press of a segment, by the user or by
// Press(), also of the segment that was already selected. A selection set
// in code (SetSelectedSegmentIndex) emits nothing.
#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

// How the segments take their width in the row and whether they take focus.
// Applies to every segment added while it is in force.
struct SegmentSizing {
    int minWidth = 0;         // least width of a segment (0: its natural width)
    bool fitCaption = false;  // never narrower than the caption needs, whatever minWidth says
    bool expanding = false;   // segments grow to fill the spare width of the row
    int stretch = 1;          // layout stretch of each segment (equal shares when > 0)
    Qt::FocusPolicy focus = Qt::NoFocus;

    // Packed at their own widths, each at least minWidth and its caption's
    // width, reachable with Tab (the filters of the action lists).
    static SegmentSizing Packed(int minWidth) { return {minWidth, true, false, 0, Qt::TabFocus}; }
};

class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(QWidget* parent = nullptr);
    explicit SegmentedButton(const QStringList& captions, QWidget* parent = nullptr);
    SegmentedButton(const QStringList& captions, const SegmentSizing& sizing, QWidget* parent = nullptr);

    // The sizing of the segments added from now on.
    void SetSizing(const SegmentSizing& sizing) { m_sizing = sizing; }
    // Fixes the width at a design width, or at what the captions need when
    // that is more (call after the segments are added).
    void SetDesignWidth(int width);

    // Appends a segment after the last one; its index is the former count.
    void AddSegment(const QString& caption);
    // Removes every segment (and with them the selection).
    void RemoveAllSegments();

    int SegmentCount() const;
    // The caption of a segment; "" for an index out of range.
    QString SegmentCaption(int index) const;
    // The segment's button; nullptr for an index out of range.
    QPushButton* Segment(int index) const;

    // The selected segment, -1 when none is.
    int SelectedSegmentIndex() const;
    // Selects a segment without emitting Pressed; -1 or an index out of
    // range clears the selection.
    void SetSelectedSegmentIndex(int index);
    // Presses a segment as the user does: selects it and emits Pressed. An
    // index out of range does nothing.
    void Press(int index);

Q_SIGNALS:
    void Pressed(int index);

private:
    QButtonGroup* m_group = nullptr;
    QHBoxLayout* m_layout = nullptr;
    SegmentSizing m_sizing;
};
