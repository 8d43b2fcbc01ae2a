#include "shell/SyncLogWindow.h"

#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <QFont>
#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

LogWindow::LogWindow()
{
    setWindowTitle(AppLocalization::kSyncLog(QString()));
    resize(600, 400);
    // The list fills the window; the two buttons keep to the bottom corners,
    // 20 points from the sides and the bottom, 12 below the list.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(12);
    m_list = new QListWidget(central);
    m_list->setObjectName(QStringLiteral("SyncLogListBox"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::Monospace);
    m_list->setFont(mono);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines are shown whole: a line wider than the window widens the list's
    // scroll range instead of ending in "...". Each line is measured on its
    // own (uniform sizes would take the first line's width for all).
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setWordWrap(false);
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_clean = new QPushButton(AppLocalization::kClean(QString()), central);
    m_clean->setObjectName(QStringLiteral("CleanButton"));
    m_clean->setAutoDefault(false);
    m_clean->setMinimumWidth(80);
    m_close = new QPushButton(AppLocalization::kClose(QString()), central);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setAutoDefault(false);
    m_close->setMinimumWidth(80);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addWidget(m_clean);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addWidget(m_list, 1);
    column->addLayout(buttons);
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
    // Lines that must not bring the window up by themselves (the state of
    // the service while nobody syncs) reach it only while it is open.
    Utils::SetLogOpenWindowHook([](const QString& line) {
        if (LogWindow* w = LogWindow::Existing())
            w->LogEntryAdd(line);
    });
}

void LogWindow::LogEntryAdd(const QString& s) { m_list->addItem(s); }

void LogWindow::CleanButton_Pressed() { m_list->clear(); }

void LogWindow::CloseButton_Pressed() { close(); }
