#include "mainwindow/HistoryElementContainer.h"

#include "shell/core/AppLocalization.h"

#include <QGridLayout>
#include <QLabel>

HistoryElementContainer::HistoryElementContainer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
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
    m_ymd = make(QStringLiteral("2022-03-02"), "YMDLabel", Qt::AlignRight, false);
    m_amount = make(QStringLiteral("Amount"), "AmountLabel", Qt::AlignLeft, false);
    // The two captions name texts the vocabulary does not hold: they are
    // shown through the nearest texts it has.
    m_dueCaption = make(AppLocalization::kDueOn(), "DueDateOnLabel", Qt::AlignLeft, true);
    m_converted = make(QStringLiteral("16/12/70"), "ConvertedOnDateLabel", Qt::AlignRight, false);
    m_convertedCaption = make(QStringLiteral("Converted on"), "ConvertedOnDateLabel1", Qt::AlignLeft, true);
    m_due = make(QStringLiteral("16/12/70"), "DueDateOnDateLabel", Qt::AlignRight, false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    grid->addWidget(m_amount, 0, 0);
    grid->addWidget(m_ymd, 0, 1);
    grid->addWidget(m_dueCaption, 1, 0);
    grid->addWidget(m_due, 1, 1);
    grid->addWidget(m_convertedCaption, 2, 0);
    grid->addWidget(m_converted, 2, 1);
    grid->setColumnStretch(0, 1);
}
