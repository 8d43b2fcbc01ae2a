/*
 * Records every dialog call in the lists the test reads, and answers each from the front of its
 * queue: false, Cancel or an empty result when that queue is empty. A hook runs where a real modal
 * dialog would turn the event loop, before the answer is taken. Ask and OpenFiles clear their hook
 * before running it, so it runs once. SaveFile puts its hook back afterwards, and MessageBox keeps
 * its own.
 */
#include "ScriptedDialogs.h"

#include <utility>

static ScriptedDialogs* g_instance = nullptr;

ScriptedDialogs& ScriptedDialogs::Instance() { return *g_instance; }

ScriptedDialogs::ScriptedDialogs() { g_instance = this; }

ScriptedDialogs::~ScriptedDialogs()
{
    // Only the backend that Instance() returns clears the pointer, so destroying an older backend
    // leaves a newer one reachable.
    if (g_instance == this)
        g_instance = nullptr;
}

void ScriptedDialogs::Reset()
{
    messages.clear();
    questions.clear();
    openRequests.clear();
    saveRequests.clear();
    folderRequests.clear();
    opened.clear();
    askAnswers.clear();
    chooseAnswers.clear();
    alternatives.clear();
    openAnswers.clear();
    saveAnswers.clear();
    folderAnswers.clear();
    openWithDefaultResult = true;
    whileMessageShown = nullptr;
    whileSaveShown = nullptr;
    whileOpenShown = nullptr;
    whileAskShown = nullptr;
}

void ScriptedDialogs::MessageBox(const QString& text)
{
    messages << text;
    // The hook is not cleared, so it runs for every message, including one shown from inside it.
    if (whileMessageShown)
        whileMessageShown(text);
}

bool ScriptedDialogs::Ask(const Dialogs::Question& q)
{
    questions << q;
    // The hook is taken out before it runs, so one that sets a new hook leaves that one for the
    // next question.
    if (whileAskShown)
        std::exchange(whileAskShown, nullptr)();
    return askAnswers.isEmpty() ? false : askAnswers.dequeue();
}

Dialogs::Choice ScriptedDialogs::Choose(const Dialogs::Question& q, const QString& alternative)
{
    questions << q;
    alternatives << alternative;
    return chooseAnswers.isEmpty() ? Dialogs::Choice::Cancel : chooseAnswers.dequeue();
}

QStringList ScriptedDialogs::OpenFiles(const Dialogs::FileRequest& r)
{
    openRequests << r;
    if (whileOpenShown)
        std::exchange(whileOpenShown, nullptr)();
    return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
}

QString ScriptedDialogs::SaveFile(const Dialogs::FileRequest& r)
{
    saveRequests << r;
    if (whileSaveShown) {
        // A save dialog stacked over this one is recorded, not run again.
        auto hook = std::exchange(whileSaveShown, nullptr);
        hook();
        // A hook that set a new one during its run keeps that new one; otherwise the same hook
        // stays for every later save dialog.
        if (!whileSaveShown)
            whileSaveShown = std::move(hook);
    }
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

QString ScriptedDialogs::SelectFolder(const Dialogs::FileRequest& r)
{
    folderRequests << r;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

bool ScriptedDialogs::OpenWithDefaultApplication(const QString& p)
{
    opened << p;
    return openWithDefaultResult;
}
