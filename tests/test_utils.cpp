// Log file, CSV export, file prefix, folders, dates and numbers.
#include "TestMain.h"

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "data/Utils.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>

#include <cerrno>

class TestUtils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Fixture::ResetCore(); }

    void daysInMonth_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::newRow("jan") << 2023 << 1 << 31;
        QTest::newRow("apr") << 2023 << 4 << 30;
        QTest::newRow("feb 2023") << 2023 << 2 << 28;
        QTest::newRow("feb 2024") << 2024 << 2 << 29;
        QTest::newRow("feb 2000") << 2000 << 2 << 29;
        QTest::newRow("feb 1900 (gregorian)") << 1900 << 2 << 28;
        QTest::newRow("feb 2100 (gregorian)") << 2100 << 2 << 28;
        QTest::newRow("month 0") << 2024 << 0 << 0;
        QTest::newRow("month 13") << 2024 << 13 << 0;
        QTest::newRow("dec") << -4 << 12 << 31;
    }
    void daysInMonth()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(Utils::DaysInMonth(year, month), days);
    }

    void dateSteps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("to");
        QTest::newRow("end of month") << "2024-1-31" << true << "2024-2-1";
        QTest::newRow("end of year") << "2024-12-31" << true << "2025-1-1";
        QTest::newRow("leap day") << "2024-2-28" << true << "2024-2-29";
        QTest::newRow("back over a month") << "2024-3-1" << false << "2024-2-29";
        QTest::newRow("back over a year") << "2024-1-1" << false << "2023-12-31";
        QTest::newRow("day past the month's end") << "2023-2-31" << false << "2023-2-28";
        QTest::newRow("month forward") << "2024-12" << true << "2025-1";
        QTest::newRow("month back") << "2024-1" << false << "2023-12";
    }
    void dateSteps()
    {
        QFETCH(QString, from);
        QFETCH(bool, forward);
        QFETCH(QString, to);
        const QStringList p = from.split('-');
        int64_t y = p[0].toLongLong(), m = p[1].toLongLong();
        if (p.size() == 3) {
            int64_t d = p[2].toLongLong();
            Utils::StepDay(y, m, d, forward);
            QCOMPARE(QString("%1-%2-%3").arg(y).arg(m).arg(d), to);
        } else {
            Utils::StepMonth(y, m, forward);
            QCOMPARE(QString("%1-%2").arg(y).arg(m), to);
        }
    }

    void rounding()
    {
        QCOMPARE(Utils::RoundAtDecimalPlaces(1.005), 1.0);
        QCOMPARE(Utils::RoundAtDecimalPlaces(0.125), 0.13);
        QCOMPARE(Utils::RoundAtDecimalPlaces(-0.125), -0.13);
        QCOMPARE(Utils::RoundAtDecimalPlaces(121.0), 121.0);
    }

    void numbersFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("whole"); // the checked reader accepts it
        QTest::newRow("de grouping") << "1.234,56" << 1234.56 << true;
        QTest::newRow("en grouping") << "1,234.56" << 1234.56 << true;
        QTest::newRow("comma decimal") << "12,5" << 12.5 << true;
        QTest::newRow("lone point") << "1.234" << 1.234 << true;
        QTest::newRow("lone comma") << "1,234" << 1.234 << true;
        QTest::newRow("de millions") << "1.234.567,89" << 1234567.89 << true;
        QTest::newRow("en millions") << "1,234,567.89" << 1234567.89 << true;
        QTest::newRow("two commas") << "1,234,567" << 1.234 << false;
        QTest::newRow("blanks") << "  42  " << 42.0 << true;
        QTest::newRow("empty") << "" << 0.0 << false;
        QTest::newRow("no digits") << "abc" << 0.0 << false;
        QTest::newRow("trailing text") << "12abc" << 12.0 << false;
        QTest::newRow("negative") << "-3,5" << -3.5 << true;
        QTest::newRow("sign only") << "-" << 0.0 << false;
    }
    void numbersFromText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, whole);
        QCOMPARE(Utils::ValFromStringWithDecimals(text), value);
        const auto checked = Utils::ValFromStringChecked(text);
        QCOMPARE(checked.has_value(), whole);
        if (whole)
            QCOMPARE(*checked, value);
        QCOMPARE(Utils::ValFromStringWithDecimals(3.5), 3.5);
    }

    void filePrefix()
    {
        Utils::FilePrefixSet("plan.2024.json");
        QCOMPARE(Utils::FilePrefix(), QString("plan"));
        Utils::FilePrefixSet(".hidden");
        QCOMPARE(Utils::FilePrefix(), QString("test_utils")); // falls back to the executable's name
        Utils::FilePrefixSet("Budget");
        QCOMPARE(Utils::FilePrefix(), QString("Budget"));
    }

    void folderPathCreatesMissingFolders()
    {
        const QString base = TestEnv::Home() + "/fp";
        QDir().mkpath(base);
        const QString b = Utils::Folder_Path(base, "a/b/");
        QCOMPARE(b, base + "/a/b");
        QVERIFY(QFileInfo(b).isDir());
        QCOMPARE(Utils::Folder_Path(base, "a/b"), base + "/a/b");
        QCOMPARE(Utils::Folder_Path(base, ""), base);
    }

    void logAppendsLinesOnlyWhenOn()
    {
        Utils::SetFilePrefix("logtest");
        Utils::Log("not written");
        QVERIFY(!QFile::exists(TestEnv::Documents() + "/logtest.log"));
        QStringList shown;
        Utils::SetLogWindowHook([&](const QString& t) { shown << t; });
        Utils::LogToWindow("not shown either");
        QVERIFY(shown.isEmpty());
        Utils::SetLogOn(true);
        Utils::Log("^^^^ first");
        Utils::SetFilePrefix("other"); // the log does not move
        Utils::LogToWindow("==== second");
        QCOMPARE(Fixture::ReadFile(TestEnv::Documents() + "/logtest.log"), QByteArray("^^^^ first\n==== second\n"));
        QCOMPARE(shown, QStringList({"==== second"}));
    }

    void unwritableLogComplainsOnce()
    {
        Utils::SetFilePrefix("blocked");
        QDir().mkpath(TestEnv::Documents() + "/blocked.log"); // a folder where the file should be
        Utils::SetLogOn(true);
        Utils::Log("a");
        Utils::Log("b");
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages.first().startsWith("Error accessing L file:"));
        QDir().rmdir(TestEnv::Documents() + "/blocked.log");
    }

    void csvExport()
    {
        QStandardItemModel model(3, 3);
        model.setHorizontalHeaderLabels({"Number", "Note", "Payed"});
        const char* notes[] = {"plain", "a;b", "say \"hi\"\nbye"};
        const Qt::CheckState states[] = {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked};
        for (int r = 0; r < 3; ++r) {
            model.setItem(r, 0, new QStandardItem(QString::number(r + 1)));
            model.setItem(r, 1, new QStandardItem(notes[r]));
            auto* check = new QStandardItem("ignored text");
            check->setCheckable(true);
            check->setCheckState(states[r]);
            model.setItem(r, 2, check);
        }
        QItemSelectionModel sel(&model);
        const QString all = "Number;Note;Payed\r1;plain;Yes\r2;\"a;b\";No\r3;\"say \"\"hi\"\"\nbye\";No";
        QCOMPARE(Utils::CsvFromModel(model, &sel), all);
        sel.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(Utils::CsvFromModel(model, &sel), all); // one selected row exports every row
        sel.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(Utils::CsvFromModel(model, &sel),
                 QString("Number;Note;Payed\r2;\"a;b\";No\r3;\"say \"\"hi\"\"\nbye\";No"));

        QStandardItemModel empty(0, 2);
        empty.setHorizontalHeaderLabels({"A", "B"});
        QCOMPARE(Utils::CsvFromModel(empty, nullptr), QString("A;B"));

        Utils::SetFilePrefix("Budget");
        const QString path = Utils::ExportFileSave("ACTUAL", "A;B");
        QVERIFY(QFileInfo(path).fileName().startsWith("Budget_ACTUAL_"));
        QVERIFY(path.endsWith(".csv"));
        QCOMPARE(Fixture::ReadFile(path), QByteArray("A;B"));
        QCOMPARE(ScriptedDialogs::Instance().messages.last(), "Data exported to file: " + QDir::toNativeSeparators(path));
    }

    void failedWriteKeepsTheOldFile()
    {
        const QString dir = TestEnv::Home() + "/ro";
        const QString path = Fixture::WriteFile(dir, "keep.json", "old content");
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        const bool ok = Utils::WriteFileAtomically(path, "new content", &error);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (ok)
            QSKIP("running with permissions that ignore a read-only folder (root)");
        QVERIFY(!error.isEmpty());
        QCOMPARE(Fixture::ReadFile(path), QByteArray("old content"));
    }

    // A real failing write (a file-size limit, as a full disk): whatever the
    // size of the text, nothing is left behind and no success is reported.
    void failedExportIsReported_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("within the write buffer") << 3000;
        QTest::newRow("beyond the write buffer") << 200000;
    }
    void failedExportIsReported()
    {
        QFETCH(int, size);
        Utils::SetFilePrefix("Full");
        const QString docs = Utils::DocumentsFolder();
        const QStringList before = QDir(docs).entryList(QDir::Files);
        QString path;
        {
            FileSizeLimit small(1024);
            QVERIFY(small.ok());
            path = Utils::ExportFileSave("ACTUAL", QString(size, QChar('x')));
        }
        QVERIFY(path.isEmpty());
        QCOMPARE(QDir(docs).entryList(QDir::Files), before);
        const QStringList& messages = ScriptedDialogs::Instance().messages;
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith("Error writing EXPORT file.\n" + QDir::toNativeSeparators(docs) + "/Full_ACTUAL_"));
        QVERIFY(messages[0].endsWith(".csv: " + qt_error_string(EFBIG)));
    }

    void failedWriteKeepsTheOldFileByteForByte()
    {
        const QString path = Fixture::WriteFile(TestEnv::Home(), "old.txt", QByteArray(600, 'o'));
        for (int size : {900, 5000, 100000}) {
            QString error;
            FileSizeLimit small(800);
            QVERIFY(!Utils::WriteFileAtomically(path, QByteArray(size, 'n'), &error));
            QCOMPARE(error, qt_error_string(EFBIG));
        }
        QCOMPARE(Fixture::ReadFile(path), QByteArray(600, 'o'));
        QCOMPARE(QDir(TestEnv::Home()).entryList({"old.txt*"}, QDir::Files | QDir::Hidden), QStringList({"old.txt"}));
    }
};

QM_TEST_MAIN(TestUtils)
#include "test_utils.moc"
