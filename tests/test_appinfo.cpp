/*
 * Checks the application's identity data: the single registered data-file type and the dialog
 * filter built from its extensions, the version numbers of this build and their text form under
 * several default locales, and the about text with the message it shows. QtTest runs the private
 * slots in the order they are declared. The first slot relies on that, because it checks the empty
 * state before anything calls FileTypeGroup1::Initialize. The about-box slot resets the
 * ScriptedDialogs recorder so that the one message AppInfo::Show records is the only one compared.
 */
#include "TestMain.h"

#include "shell/AboutBox.h"
#include "data/FileTypeGroup1.h"
#include "data/Version.h"

#include <QLocale>
#include <QRegularExpression>

class TestAppInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing has built the data-file type yet.
    void dataFileTypeIsBuiltOnce()
    {
        // Both getters must report nothing before Initialize. If another slot or a fixture
        // initialised the group first, this check would fail.
        QVERIFY(FileTypeGroup1::QuillmontDataFile() == nullptr);
        QVERIFY(FileTypeGroup1::AllFileTypes().isEmpty());

        FileTypeGroup1::Initialize();
        const FileTypeGroup1::FileType* type = FileTypeGroup1::QuillmontDataFile();
        QVERIFY(type != nullptr);
        QCOMPARE(type->name, QStringLiteral("Quillmont data file"));
        QCOMPARE(type->extensions, QStringLiteral(".json"));
        QCOMPARE(type->macType, QString());
        QCOMPARE(type->macCreator, QString());
        QCOMPARE(type->mimeType, QStringLiteral("application/json"));
        QVERIFY(type->imported);
        QCOMPARE(type->conformsTo, QStringLiteral(", public.data"));
        QCOMPARE(type->uti, QString());
        QCOMPARE(type->ToString(), QStringLiteral("Quillmont data file"));
        // The list holds exactly this one type, compared by pointer, so AllFileTypes hands out the
        // same object the getter returns.
        QCOMPARE(FileTypeGroup1::AllFileTypes(), QList<const FileTypeGroup1::FileType*>{type});

        // A second call keeps the same object and lists it once.
        FileTypeGroup1::Initialize();
        // Pointer equality shows that a repeated Initialize does not rebuild the object, so a
        // pointer taken earlier stays valid.
        QCOMPARE(FileTypeGroup1::QuillmontDataFile(), type);
        QCOMPARE(FileTypeGroup1::AllFileTypes().size(), 1);
    }

    void dataFileFilterOffersJsonFilesOnly()
    {
        const QString filter = FileTypeGroup1::QuillmontDataFileFilter();
        QCOMPARE(filter, QStringLiteral("Quillmont data file (*.json)"));
        // The patterns a Qt file dialog takes from the filter.
        const QRegularExpression patterns(QStringLiteral("^(.*) \\(([^()]*)\\)$"));
        // Group 1 is the text before the final parenthesised part. Group 2 is the blank-separated
        // list of patterns inside it, which may hold no parentheses.
        const auto m = patterns.match(filter);
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(1), QStringLiteral("Quillmont data file"));
        // There is exactly one pattern; a second extension would add a second blank-separated
        // entry.
        QCOMPARE(m.captured(2).split(QLatin1Char(' ')), QStringList{QStringLiteral("*.json")});
    }

    void dialogFilterFromExtensions_data()
    {
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("filter");
        // A missing leading dot is supplied. A semicolon list such as .json;.txt becomes the
        // blank-separated patterns *.json *.txt. An empty list falls back to *, which matches any
        // file.
        QTest::newRow("one") << ".json" << "T (*.json)";
        QTest::newRow("without dot") << "json" << "T (*.json)";
        QTest::newRow("several") << ".json;.txt" << "T (*.json *.txt)";
        QTest::newRow("none") << "" << "T (*)";
    }
    void dialogFilterFromExtensions()
    {
        QFETCH(QString, extensions);
        QFETCH(QString, filter);
        // This default FileType has only name and extensions set, so DialogFilter is checked apart
        // from Initialize.
        FileTypeGroup1::FileType t;
        t.name = QStringLiteral("T");
        t.extensions = extensions;
        QCOMPARE(t.DialogFilter(), filter);
    }

    void versionTextIgnoresTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("hi_IN") << "hi_IN";
        QTest::newRow("ar_EG") << "ar_EG";
    }
    void versionTextIgnoresTheLocale()
    {
        QFETCH(QString, locale);
        // The default locale is restored before the comparisons run. A failing QCOMPARE returns
        // from the slot, and it would otherwise leave the changed default in place for later
        // slots.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QString current = AppInfo::CurrentVersion();
        // The major part is big enough that a locale-aware formatter would insert group
        // separators, such as 1,234,567 in en_US or 1.234.567 in de_DE. The expected text has
        // none.
        Version::VersionData big;
        big.majorVersion = 1234567;
        big.minorVersion = 10;
        big.bugVersion = 0;
        big.nonReleaseVersion = 2000;
        const QString bigText = Version::VersionText(big);
        QLocale::setDefault(before);
        QCOMPARE(current, QStringLiteral("2023.4.0.98"));
        QCOMPARE(bigText, QStringLiteral("1234567.10.0.2000"));
    }

    void versionDataOfThisBuild()
    {
        const Version::VersionData& v = Version::Current();
        QCOMPARE(v.majorVersion, 2023);
        QCOMPARE(v.minorVersion, 4);
        QCOMPARE(v.bugVersion, 0);
        QCOMPARE(v.nonReleaseVersion, 98);
        QCOMPARE(v.stage, Version::Stage::Final);
        // The underlying value of the enum is pinned as well, so reordering the Stage enumerators
        // shows up here.
        QCOMPARE(int(v.stage), 3);
        QVERIFY(v.shortVersion.isEmpty());
        QVERIFY(v.longVersion.isEmpty());
        QVERIFY(!v.rights.trimmed().isEmpty());
        // The rights text must be a single line, because the about text uses line breaks to
        // separate its three parts.
        QVERIFY(!v.rights.contains(QLatin1Char('\n')) && !v.rights.contains(QLatin1Char('\r')));

        // ApplyToApplication publishes the same dotted text as the Qt application version.
        Version::ApplyToApplication();
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2023.4.0.98"));
    }

    void aboutBoxShowsNameRightsAndVersion()
    {
        const QString expected = QStringLiteral("Quillmont\n\r") + Version::Current().rights
            + QStringLiteral("\n\r2023.4.0.98");
        QCOMPARE(AppInfo::AboutText(), expected);
        // Splitting on the two-character separator gives exactly three parts: name, rights and
        // version.
        QCOMPARE(AppInfo::AboutText().split(QStringLiteral("\n\r")).size(), 3);

        // Reset clears any earlier recorded messages, so Show must add exactly one, the about text
        // itself.
        ScriptedDialogs::Instance().Reset();
        AppInfo::Show();
        QCOMPARE(ScriptedDialogs::Instance().messages, QStringList{expected});
    }
};

QM_TEST_MAIN(TestAppInfo)
#include "test_appinfo.moc"
