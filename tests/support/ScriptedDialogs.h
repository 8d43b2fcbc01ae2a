// A dialog backend for tests: records every message and question and
// answers from queues the test fills (Cancel / empty when a queue is empty).
#pragma once

#include "data/Dialogs.h"

#include <QList>
#include <QQueue>

#include <functional>

class ScriptedDialogs : public Dialogs::Backend {
public:
    static ScriptedDialogs& Instance(); // the one installed by QM_TEST_MAIN

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // What happened
    QStringList messages;                    // message boxes, in order
    QList<Dialogs::Question> questions;      // message dialogs, in order
    QList<Dialogs::FileRequest> openRequests, saveRequests, folderRequests;
    QStringList opened;                      // paths given to the default application

    // What to answer next
    QQueue<bool> askAnswers;                 // default: false (Cancel)
    QQueue<Dialogs::Choice> chooseAnswers;   // default: Cancel; questions records these too
    QStringList alternatives;                // the second action of each Choose
    QQueue<QStringList> openAnswers;         // default: cancelled
    QQueue<QString> saveAnswers;             // default: cancelled
    QQueue<QString> folderAnswers;           // default: cancelled
    bool openWithDefaultResult = true;
    // Runs while a message box is "open" (a test may turn the event loop
    // there, as a modal box does).
    std::function<void(const QString&)> whileMessageShown;
    // Runs while a save dialog is "open", before it answers.
    std::function<void()> whileSaveShown;
    // Runs once while the next open dialog is "open", before it answers.
    std::function<void()> whileOpenShown;
    // Runs once while the next question of Ask is "open", before it answers.
    std::function<void()> whileAskShown;

    void Reset();

    void MessageBox(const QString& text) override;
    bool Ask(const Dialogs::Question& q) override;
    Dialogs::Choice Choose(const Dialogs::Question& q, const QString& alternative) override;
    QStringList OpenFiles(const Dialogs::FileRequest& r) override;
    QString SaveFile(const Dialogs::FileRequest& r) override;
    QString SelectFolder(const Dialogs::FileRequest& r) override;
    bool OpenWithDefaultApplication(const QString& p) override;
};
