/*
 * Tests AppLocalization's table of texts: what each text reads with no string tables, the naming
 * rules the table keeps, and the key each function asks a translator for. They also cover the
 * shipped Italian file, how InstallTranslations and InstallQtTranslations reduce a language code
 * to a file, and explicit language arguments. Translators are swapped in with UseTranslator, using
 * two fake translators that answer only the "AppLocalization" context. cleanup() puts nullptr back
 * after every test so no translator carries over to the next one.
 */
#include "TestMain.h"

#include "data/AppLocalization.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

namespace {

// Answers every key of the vocabulary with the key in angle brackets, so a
// test sees which key a function asked for.
class EchoTranslator : public QTranslator {
public:
    // Ignores disambiguation and n and answers by context alone; any other context gets an empty
    // string, which callers of QTranslator treat as "no translation".
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "AppLocalization") != 0)
            return QString();
        // The key "AppLocalization.kOpen" becomes "<AppLocalization.kOpen>", so a comparison shows
        // both that a translator was asked and which key it was asked for.
        return QLatin1Char('<') + QString::fromUtf8(sourceText) + QLatin1Char('>');
    }
    // Reports itself as non-empty although it holds no table, so code that skips empty translators
    // still asks this one.
    bool isEmpty() const override { return false; }
};

// String tables given as a map from key to text.
class MapTranslator : public QTranslator {
public:
    // The map is taken by value and moved in, so the caller's braced list is not copied a second
    // time.
    explicit MapTranslator(QHash<QString, QString> texts) : m_texts(std::move(texts)) {}
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "AppLocalization") != 0)
            return QString();
        // value() gives an empty string both for an absent key and for a key mapped to an empty
        // text; aTranslationChangesOnlyItsOwnKey shows that either case falls back to the English
        // default.
        return m_texts.value(QString::fromUtf8(sourceText));
    }
    // Empty only when the map has no entries, so a map holding only empty texts still counts as a
    // table.
    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
};

// Builds the key a text function looks up: the entry named "kOpen" gives "AppLocalization.kOpen".
QString KeyOf(const AppLocalization::Entry& e)
{
    return QStringLiteral("AppLocalization.") + QString::fromUtf8(e.name);
}

// The captions that the layouts name by "#" plus a text name: each has a
// text of its own now.
const char* const kHashCaptionNames[] = {
    "kDetails", "kCategorizeBy", "kSubCategorizeBy", "kSmartquery", "kFrom",
    "kTo",      "kReferenceDate", "kCategory",       "kSubCategory", "kUse",
    "kMultipleUpdate", "kDueDateOn", "kConvertedOn",
};

} // namespace

class TestLocalization : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function and after every data row; clearing the translator makes each
    // test start from the English defaults.
    void cleanup() { AppLocalization::UseTranslator(nullptr); }

    void withoutStringTablesEveryTextIsItsDefault()
    {
        // Cleared here as well, so this test does not rely on the order in which tests run.
        AppLocalization::UseTranslator(nullptr);
        for (const auto& e : AppLocalization::Entries()) {
            // An empty language string reads through the installed translator, which here is none,
            // so the default must come back unchanged.
            QCOMPARE(e.text(QString()), QString::fromUtf8(e.englishDefault));
            // Lookup with an entry's own key and default must agree with e.text().
            QCOMPARE(AppLocalization::Lookup(KeyOf(e).toUtf8().constData(), e.englishDefault),
                     QString::fromUtf8(e.englishDefault));
        }
    }

    void defaultsKeepTheirExactWording_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        using namespace AppLocalization;
        // Each row pairs a function's output with its exact expected English wording, including
        // quotes, spacing and the space before "?" or "!".
        QTest::newRow("delete explanation") << KDELETEEXPLANATION()
            << QStringLiteral("If you click \"Delete\" selected row(s) will be deleted permanently");
        QTest::newRow("delete file explanation") << KDELETEFILEEXPLANATION()
            << QStringLiteral("If you click \"Delete\" selected files(s) will be no more connected to selected "
                              "operation permanently (file still exists on disk)");
        QTest::newRow("dirty explanation") << kPERSISTENCEDIRTYEXPLANATION()
            << QStringLiteral("If you continue by clicking \"OK\" all modifications will be lost !");
        QTest::newRow("delete message") << kDELETEMESSAGE()
            << QStringLiteral("Do you want to delete selected row(s) ?");
        QTest::newRow("templates") << kTemplates() << QStringLiteral("Templates");
        QTest::newRow("template elements") << kTemplateElements() << QStringLiteral("Template elements");
        // The key keeps its spelling "kRowRenunber" while the text reads "RowRenumber".
        QTest::newRow("row renumber") << kRowRenunber() << QStringLiteral("RowRenumber");
        QTest::newRow("pivot") << kPivot() << QStringLiteral("Balance");
        QTest::newRow("adjust account") << kCashflowAdjustAccount() << QStringLiteral("CASH FLOW ADJUST");
        QTest::newRow("system") << kSystem() << QStringLiteral("System");
        // kFileOpen and kOpen share the default "Open" but have separate keys;
        // aTranslationChangesOnlyItsOwnKey relies on this.
        QTest::newRow("file open") << kFileOpen() << QStringLiteral("Open");
        QTest::newRow("open") << kOpen() << QStringLiteral("Open");
    }
    void defaultsKeepTheirExactWording()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Walks the entry table once, checking every name and default, then matches the set of names
    // against the declarations in the header.
    void vocabularyFollowsItsNamingRules()
    {
        QSet<QString> folded;
        int capitalK = 0;
        QString previous;
        for (const auto& e : AppLocalization::Entries()) {
            const QString name = QString::fromUtf8(e.name);
            const QString def = QString::fromUtf8(e.englishDefault);
            // Uniqueness is checked on lowercased names, so "kOpen" and "KOPEN" would count as a
            // clash.
            QVERIFY2(!folded.contains(name.toLower()), e.name);
            folded.insert(name.toLower());
            QVERIFY2(name.startsWith(QLatin1Char('k')) || name.startsWith(QLatin1Char('K')), e.name);
            if (name.startsWith(QLatin1Char('K')))
                ++capitalK;
            // A default must hold from 1 to 127 UTF-16 code units, with no surrounding whitespace
            // and no line breaks or tabs.
            QVERIFY2(def.size() >= 1 && def.size() <= 127, e.name);
            QVERIFY2(def == def.trimmed(), e.name);
            QVERIFY2(!def.contains(QLatin1Char('\n')) && !def.contains(QLatin1Char('\r'))
                         && !def.contains(QLatin1Char('\t')),
                     e.name);
            // The module's order: names sorted without regard to case.
            QVERIFY2(previous.compare(name, Qt::CaseInsensitive) < 0, e.name);
            // previous starts empty, and an empty string sorts before any name, so the first entry
            // passes; the strict "< 0" also rejects a repeated name.
            previous = name;
        }
        // Every text the header declares is in the table, and no other.
        QFile header(QStringLiteral(QM_SOURCE_DIR "/src/data/AppLocalization.h"));
        // QM_SOURCE_DIR is joined to the literal at compile time, so the header is read from the
        // source tree, not from the build folder.
        QVERIFY(header.open(QIODevice::ReadOnly));
        // MultilineOption lets "^" match at the start of each line. Only declarations written
        // exactly as "QString kName(const QString& language" at the start of a line are counted.
        static const QRegularExpression declaration(QStringLiteral("^QString ([kK]\\w+)\\(const QString& language"),
                                                    QRegularExpression::MultilineOption);
        QSet<QString> declared;
        for (auto it = declaration.globalMatch(QString::fromUtf8(header.readAll())); it.hasNext();)
            declared.insert(it.next().captured(1));
        // Equal counts, plus every declared name being found in the table, mean the two sets
        // match, compared without regard to case.
        QCOMPARE(folded.size(), declared.size());
        for (const QString& name : declared)
            QVERIFY2(folded.contains(name.toLower()), qPrintable(name));
        // Exactly two names may start with a capital K; KDELETEEXPLANATION and
        // KDELETEFILEEXPLANATION, used above, are such names.
        QCOMPARE(capitalK, 2);
    }

    void everyFunctionAsksForItsOwnKey()
    {
        // With the echo translator, every text shows the key it was looked up by.
        AppLocalization::UseTranslator(new EchoTranslator);
        for (const auto& e : AppLocalization::Entries())
            QCOMPARE(e.text(QString()), QLatin1Char('<') + KeyOf(e) + QLatin1Char('>'));
        // Calling the functions directly, with no language argument, must take the same path as
        // e.text(QString()).
        QCOMPARE(AppLocalization::kRowRenunber(), QStringLiteral("<AppLocalization.kRowRenunber>"));
        QCOMPARE(AppLocalization::KDELETEFILEEXPLANATION(),
                 QStringLiteral("<AppLocalization.KDELETEFILEEXPLANATION>"));
        QCOMPARE(AppLocalization::kYOUMUSTSELECTATATLEASTONEROW(),
                 QStringLiteral("<AppLocalization.kYOUMUSTSELECTATATLEASTONEROW>"));
    }

    void aTranslationChangesOnlyItsOwnKey()
    {
        // kFileOpen gets a translation; kIncome maps to an empty text.
        AppLocalization::UseTranslator(new MapTranslator({
            {QStringLiteral("AppLocalization.kFileOpen"), QStringLiteral("Open file\u2026")},
            {QStringLiteral("AppLocalization.kIncome"), QString()}, // unfinished: default applies
        }));
        QCOMPARE(AppLocalization::kFileOpen(), QStringLiteral("Open file\u2026"));
        // kOpen shares its default with kFileOpen but has its own key, so it stays "Open".
        QCOMPARE(AppLocalization::kOpen(), QStringLiteral("Open"));
        // An empty translation falls back to the default; kAccountIncomeLabel, which has the same
        // default, is checked so a change to kIncome cannot be mistaken for one to another key.
        QCOMPARE(AppLocalization::kIncome(), QStringLiteral("Income"));
        QCOMPARE(AppLocalization::kAccountIncomeLabel(), QStringLiteral("Income"));

        // Removing the tables brings the default back.
        AppLocalization::UseTranslator(nullptr);
        // Removing the tables restores the default.
        QCOMPARE(AppLocalization::kFileOpen(), QStringLiteral("Open"));
    }

    void italianTranslatesTheWholeVocabulary()
    {
        // The shipped file holds a non-empty translation for every key.
        QTranslator file;
        // The file is loaded straight into a local QTranslator, so the check reads the shipped
        // file alone, whatever AppLocalization has installed.
        QVERIFY(file.load(AppLocalization::TranslationFilePath(QStringLiteral("it"))));
        QCOMPARE(AppLocalization::TranslationFilePath(QStringLiteral("it")), QStringLiteral(":/i18n/quillmont_it.qm"));
        for (const auto& e : AppLocalization::Entries()) {
            const QByteArray key = KeyOf(e).toUtf8();
            // QTranslator::translate returns an empty string for a missing key, so a missing or
            // empty entry fails and names the entry.
            QVERIFY2(!file.translate("AppLocalization", key.constData()).isEmpty(), e.name);
        }

        // InstallTranslations returns the language code whose file it installed.
        QCOMPARE(AppLocalization::InstallTranslations(QStringLiteral("it")), QStringLiteral("it"));
        for (const auto& e : AppLocalization::Entries()) {
            const QString text = e.text(QString());
            QVERIFY2(!text.isEmpty(), e.name);
            QVERIFY2(text == text.trimmed(), e.name);
            // Catches a text that shows its own lookup key instead of a translation.
            QVERIFY2(!text.startsWith(QLatin1String("AppLocalization.")), e.name);
        }
        QCOMPARE(AppLocalization::kTemplates(), QStringLiteral("Modelli"));
        // kNotANumber holds a %1 placeholder that arg() fills with "x".
        QCOMPARE(AppLocalization::kNotANumber().arg(QStringLiteral("x")), QStringLiteral("\"x\" non \u00E8 un numero."));
        QCOMPARE(AppLocalization::kFileOpen(), QStringLiteral("Apri"));
        QCOMPARE(AppLocalization::kSystem(), QStringLiteral("Sistema"));
        QCOMPARE(AppLocalization::kYes(), QStringLiteral("S\u00EC"));
        QVERIFY(AppLocalization::KDELETEEXPLANATION().contains(QLatin1String("\"Elimina\"")));
        QVERIFY(AppLocalization::kDELETEMESSAGE().endsWith(QLatin1String(" ?")));
    }

    // Region and encoding suffixes reduce to "it". English, a language without a file and "C"
    // install nothing and return an empty string.
    void installingPicksTheLanguageFile_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("about");
        QTest::newRow("it") << "it" << "it" << "Informazioni";
        QTest::newRow("it-IT") << "it-IT" << "it" << "Informazioni";
        QTest::newRow("it_CH.UTF-8") << "it_CH.UTF-8" << "it" << "Informazioni";
        QTest::newRow("en") << "en" << "" << "About";
        QTest::newRow("en-US") << "en-US" << "" << "About";
        QTest::newRow("no file") << "fr_FR" << "" << "About";
        QTest::newRow("C") << "C" << "" << "About";
    }
    void installingPicksTheLanguageFile()
    {
        QFETCH(QString, language);
        QFETCH(QString, installed);
        QFETCH(QString, about);
        // Start from Italian so that a language without file is seen to
        // replace it rather than leave it in place.
        AppLocalization::InstallTranslations(QStringLiteral("it"));
        // The Italian install just before this line makes sure a language without a file replaces
        // the Italian tables rather than leaving them in place.
        QCOMPARE(AppLocalization::InstallTranslations(language), installed);
        QCOMPARE(AppLocalization::kAbout(), about);
    }

    // A language passed to a text function reads that language's own tables, whatever translator
    // is installed.
    void anExplicitLanguageReadsItsOwnTables()
    {
        AppLocalization::UseTranslator(nullptr);
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("it")), QStringLiteral("Informazioni"));
        // The underscore region form reduces to "it" here as well.
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("it_IT")), QStringLiteral("Informazioni"));
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("en")), QStringLiteral("About"));
        // "de" has no tables, so the English default is returned.
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("de")), QStringLiteral("About"));
        QCOMPARE(AppLocalization::kAbout(), QStringLiteral("About"));
        // An installed translator does not leak into another language.
        AppLocalization::UseTranslator(new EchoTranslator);
        // After the echo translator is installed, an explicit language still ignores it: "en"
        // gives the default and "it" gives the Italian file's text.
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("en")), QStringLiteral("About"));
        QCOMPARE(AppLocalization::kAbout(QStringLiteral("it")), QStringLiteral("Informazioni"));
    }

    void hashCaptionsHaveTexts()
    {
        // Indexes entries by name so each caption name in kHashCaptionNames can be looked up.
        QHash<QString, const AppLocalization::Entry*> byName;
        for (const auto& e : AppLocalization::Entries())
            byName.insert(QString::fromUtf8(e.name), &e);
        for (const char* name : kHashCaptionNames) {
            const AppLocalization::Entry* e = byName.value(QString::fromUtf8(name));
            // Every caption name in the list must exist in the table.
            QVERIFY2(e, name);
            const QString english = e->text(QStringLiteral("en"));
            const QString italian = e->text(QStringLiteral("it"));
            // Neither language may show the "#" name form, and the two languages must differ.
            QVERIFY2(!english.startsWith(QLatin1Char('#')) && !italian.startsWith(QLatin1Char('#')), name);
            QVERIFY2(english != italian, name);
        }
    }

    // Compares each English default with its Italian text; an equal pair fails unless it is listed
    // in shared.
    void englishShowsNoItalianText()
    {
        // A text that reads the same in both languages is a word both use;
        // anything else equal would be an Italian default shown in English.
        const QSet<QString> shared{QStringLiteral("Budget"), QStringLiteral("No"), QStringLiteral("M"),
                                   QStringLiteral("&File")};
        QStringList same;
        for (const auto& e : AppLocalization::Entries()) {
            const QString english = QString::fromUtf8(e.englishDefault);
            if (english == e.text(QStringLiteral("it")) && !shared.contains(english))
                same << QString::fromUtf8(e.name);
        }
        // Comparing with an empty list makes a failure print the names of the entries involved.
        QCOMPARE(same, QStringList());
    }

    // Installing a program language also installs Qt's own translations for standard buttons and
    // dialogs.
    void qtOwnTextsFollowTheLanguage()
    {
        // Standard buttons and file dialogs speak the program's language.
        QCOMPARE(AppLocalization::InstallTranslations(QStringLiteral("it")), QStringLiteral("it"));
        // "Cancel" in Qt's "QPlatformTheme" context comes from Qt's own Italian tables.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
        // English installs no file, returns an empty string, and Qt's text goes back to its source
        // text.
        QCOMPARE(AppLocalization::InstallTranslations(QStringLiteral("en")), QString());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // InstallQtTranslations also reduces "it_IT" to "it".
        QCOMPARE(AppLocalization::InstallQtTranslations(QStringLiteral("it_IT")), QStringLiteral("it"));
        // An empty language removes Qt's tables again, so later tests see Qt's source texts.
        AppLocalization::InstallQtTranslations(QString());
    }
};

QM_TEST_MAIN(TestLocalization)
#include "test_localization.moc"
