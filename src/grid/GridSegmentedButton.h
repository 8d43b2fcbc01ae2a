// A row of exclusive, checkable buttons standing in for a segmented button:
// one segment selected at a time, the pressed segment's index reported.
#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QAbstractButton;

class GridSegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit GridSegmentedButton(const QStringList& captions = {}, int selected = -1, QWidget* parent = nullptr);

    int SegmentCount() const;
    QString Caption(int index) const;
    void SetCaption(int index, const QString& caption);
    void AddSegment(const QString& caption);
    void RemoveAllSegments();
    QAbstractButton* Segment(int index) const;

    // -1 when no segment is selected.
    int SelectedSegmentIndex() const;
    // Selects a segment without reporting a press (-1 selects none).
    void SetSelectedSegmentIndex(int index);

    // Presses a segment as the user would: selects it and reports it.
    void Press(int index);

Q_SIGNALS:
    void Pressed(int index);

private:
    QButtonGroup* m_group;
    QHBoxLayout* m_layout;
};
