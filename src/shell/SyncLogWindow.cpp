#include "shell/SyncLogWindow.h"

#include "data/Utils.h"
#include "shell/core/AppLocalization.h"

#include <QFont>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

LogWindow::LogWindow()
{
    setWindowTitle(QStringLiteral("Sync Log"));
    resize(600, 400);
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 12);
    m_list = new QListWidget(central);
    m_list->setObjectName(QStringLiteral("SyncLogListBox"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::Monospace);
    m_list->setFont(mono);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setUniformItemSizes(true);
    m_clean = new QPushButton(AppLocalization::kClean(QString()), central);
    m_clean->setObjectName(QStringLiteral("CleanButton"));
    m_clean->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("Close"), central);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setAutoDefault(false);
    grid->addWidget(m_list, 0, 0, 1, 3);
    grid->addWidget(m_clean, 1, 0, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->addWidget(m_close, 1, 2, Qt::AlignRight);
    grid->setHorizontalSpacing(20);
    central->setLayout(grid);
    setCentralWidget(central);
    connect(m_clean, &QPushButton::clicked, this, &LogWindow::CleanButton_Pressed);
    connect(m_close, &QPushButton::clicked, this, &LogWindow::CloseButton_Pressed);
}

LogWindow::~LogWindow() { SharedWindow<LogWindow>::Forget(this); }

LogWindow* LogWindow::Instance() { return SharedWindow<LogWindow>::Get(); }
LogWindow* LogWindow::Existing() { return SharedWindow<LogWindow>::Existing(); }
void LogWindow::ForgetSharedInstance() { SharedWindow<LogWindow>::Forget(this); }

void LogWindow::InstallLogHook()
{
    Utils::SetLogWindowHook([](const QString& line) {
        // With logging switched off nothing is written and no window opens.
        if (!Utils::LogOn())
            return;
        LogWindow::Instance()->LogEntryAdd(line);
    });
}

void LogWindow::LogEntryAdd(const QString& s) { m_list->addItem(s); }

void LogWindow::CleanButton_Pressed() { m_list->clear(); }

void LogWindow::CloseButton_Pressed() { close(); }
