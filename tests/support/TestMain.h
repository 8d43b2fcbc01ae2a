// Entry point of every test program: a private temporary HOME (so the
// settings, Documents and log files of a test never touch the user's), a
// scripted dialog backend, then the Qt Test run.
#pragma once

#include "ScriptedDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace TestEnv {
// Creates the temporary HOME and points the XDG folders into it. Call before
// the QApplication exists.
QString PrepareHome();
// The temporary HOME of this run.
QString Home();
// HOME/Documents (created).
QString Documents();
} // namespace TestEnv

#define QM_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                              \
    {                                                            \
        TestEnv::PrepareHome();                                  \
        QApplication app(argc, argv);                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                 \
        ScriptedDialogs dialogs;                                 \
        Dialogs::SetBackend(&dialogs);                           \
        TestClass tc;                                            \
        QTEST_SET_MAIN_SOURCE_PATH                               \
        int rc = QTest::qExec(&tc, argc, argv);                  \
        Dialogs::SetBackend(nullptr);                            \
        return rc;                                               \
    }
