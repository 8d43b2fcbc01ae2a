/*
 * Builds a passive box of six fixed-height labels in a three-row grid: the amount and its date on
 * top, then the due-date caption with its date, then the converted-on caption with its date.
 * Captions are grey; values are black and stay empty until set.
 */
#include "mainwindow/HistoryElementContainer.h"

#include "data/AppLocalization.h"

#include <QGridLayout>
#include <QLabel>

HistoryElementContainer::HistoryElementContainer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Each label gets the requested horizontal alignment plus vertical centring and a fixed height
    // of 20. It is parented to this widget, which therefore owns it.
    auto make = [this](const QString& text, const char* name, Qt::Alignment align, bool grey) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(align | Qt::AlignVCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, grey ? QColor(146, 146, 146) : QColor(0, 0, 0));
        l->setPalette(p);
        l->setFixedHeight(20);
        return l;
    };
    // The panel writes the amount, the cash date and the two dates of the
    // link it shows; until then they are empty.
    m_ymd = make(QString(), "YMDLabel", Qt::AlignRight, false);
    m_amount = make(QString(), "AmountLabel", Qt::AlignLeft, false);
    m_dueCaption = make(AppLocalization::kDueDateOn(), "DueDateOnLabel", Qt::AlignLeft, true);
    m_converted = make(QString(), "ConvertedOnDateLabel", Qt::AlignRight, false);
    m_convertedCaption = make(AppLocalization::kConvertedOn(), "ConvertedOnDateLabel1", Qt::AlignLeft, true);
    m_due = make(QString(), "DueDateOnDateLabel", Qt::AlignRight, false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // With no margins and no vertical spacing, three rows of 20-pixel labels make the box 60
    // pixels high.
    grid->setVerticalSpacing(0);
    grid->addWidget(m_amount, 0, 0);
    grid->addWidget(m_ymd, 0, 1);
    grid->addWidget(m_dueCaption, 1, 0);
    grid->addWidget(m_due, 1, 1);
    grid->addWidget(m_convertedCaption, 2, 0);
    grid->addWidget(m_converted, 2, 1);
    // Column 0 takes all spare width, so the values in column 1 keep their natural width at the
    // right edge.
    grid->setColumnStretch(0, 1);
}
