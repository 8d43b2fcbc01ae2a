// Entry point of every test program: a private temporary HOME (so the
// settings, Documents and log files of a test never touch the user's), a
// scripted dialog backend, then the Qt Test run.
#pragma once

#include "ScriptedDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// A condition waited for with QTRY_* may take a while on a busy machine
// (a sync under the sanitizers while other programs run): the wait ends as
// soon as the condition holds, so the default bound is generous, and only
// a fault meets it.
#define QM_TRY_TIMEOUT_MS 20000
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, QM_TRY_TIMEOUT_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, QM_TRY_TIMEOUT_MS)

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
