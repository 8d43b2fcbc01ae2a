// One box of the conversion history in the row detail: the amount a row
// had in an earlier topic, its date there and when it was converted on.
// Passive: the row detail writes its labels and shows or hides it.
#pragma once

#include <QWidget>

class QLabel;

class HistoryElementContainer : public QWidget {
    Q_OBJECT
public:
    explicit HistoryElementContainer(QWidget* parent = nullptr);

    QLabel* YMDLabel() const { return m_ymd; }
    QLabel* AmountLabel() const { return m_amount; }
    QLabel* DueDateOnLabel() const { return m_dueCaption; }
    QLabel* ConvertedOnDateLabel() const { return m_converted; }
    QLabel* ConvertedOnDateLabel1() const { return m_convertedCaption; }
    QLabel* DueDateOnDateLabel() const { return m_due; }

private:
    QLabel* m_ymd;
    QLabel* m_amount;
    QLabel* m_dueCaption;
    QLabel* m_converted;
    QLabel* m_convertedCaption;
    QLabel* m_due;
};
