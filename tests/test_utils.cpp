// Log file, CSV export, file prefix, folders, dates and numbers.
#include "TestMain.h"

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFile>
#include <QStandardItemModel>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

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

    // Money rounds half away from zero on the decimal value the number
    // stands for, and is shown the same way in every window.
    void money_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<QString>("shown"); // C form
        QTest::newRow("half a cent up") << 1000.005 << 1000.01 << "1,000.01";
        QTest::newRow("binary below the half") << 1.005 << 1.01 << "1.01";
        QTest::newRow("2.675") << 2.675 << 2.68 << "2.68";
        QTest::newRow("negative half away from zero") << -2.675 << -2.68 << "-2.68";
        QTest::newRow("eighth") << 0.125 << 0.13 << "0.13";
        QTest::newRow("below the half") << 1075.544 << 1075.54 << "1,075.54";
        QTest::newRow("carry into the whole") << 999999.995 << 1000000.0 << "1,000,000.00";
        QTest::newRow("whole") << 121.0 << 121.0 << "121.00";
        QTest::newRow("tiny negative shows no sign") << -0.004 << 0.0 << "0.00";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << 0.3 << "0.30";
        QTest::newRow("large") << 1e12 + 0.255 << 1e12 + 0.26 << "1,000,000,000,000.26";
        // From 2^43 on a double cannot tell every thousandth apart: its own
        // value counts, not the shortest text, which stops short of the cents.
        QTest::newRow("16 digits, an eighth") << 1000000001501909.875 << 1000000001501909.875
                                              << "1,000,000,001,501,909.88";
        QTest::newRow("16 digits, negative") << -1000000001501909.875 << -1000000001501909.875
                                             << "-1,000,000,001,501,909.88";
        QTest::newRow("16 digits, below the half") << 1000000001501909.625 << 1000000001501909.625
                                                   << "1,000,000,001,501,909.63";
        QTest::newRow("16 digits, a quarter") << 1000000001501909.25 << 1000000001501909.25
                                              << "1,000,000,001,501,909.25";
        QTest::newRow("at 2^43") << 8796093022208.125 << 8796093022208.125 << "8,796,093,022,208.13";
        QTest::newRow("just below 2^43") << 8796093022207.995 << 8796093022208.0 << "8,796,093,022,208.00";
        QTest::newRow("2^53") << 9007199254740992.0 << 9007199254740992.0 << "9,007,199,254,740,992.00";
        QTest::newRow("20 digits") << 1e20 << 1e20 << "100,000,000,000,000,000,000.00";
    }
    void money()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QFETCH(QString, shown);
        QCOMPARE(Utils::RoundAtDecimalPlaces(value), rounded);
        QCOMPARE(Utils::AmountText(value), Fixture::Num(shown));
        QVERIFY(Utils::AmountText(qQNaN()).isEmpty());
    }

    // A total is its amount with its VAT, rounded once on the exact product
    // of the decimal numbers: half a cent goes away from zero even where
    // the binary product falls a hair below it.
    void totalWithVat_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("total");
        QTest::newRow("binary product below the half") << 99999.0 << 5.5 << 105498.95;
        QTest::newRow("8.75 at 22") << 8.75 << 22.0 << 10.68;
        QTest::newRow("1.75 at 22") << 1.75 << 22.0 << 2.14;
        QTest::newRow("4.30 at 5") << 4.30 << 5.0 << 4.52;
        QTest::newRow("17.15 at 10") << 17.15 << 10.0 << 18.87;
        QTest::newRow("below the half") << 10.0 << 22.0 << 12.2;
        QTest::newRow("negative amount") << -8.75 << 22.0 << -10.68;
        QTest::newRow("no VAT") << 1234.565 << 0.0 << 1234.57;
        QTest::newRow("fractional VAT") << 100.0 << 12.345 << 112.35;
        QTest::newRow("VAT of -100") << 50.0 << -100.0 << 0.0;
        QTest::newRow("VAT below -100") << 50.0 << -150.0 << -25.0;
        QTest::newRow("tiny") << 0.01 << 22.0 << 0.01;
        QTest::newRow("16 digits") << 1000000001501909.875 << 10.0 << 1100000001652100.86;
        QTest::newRow("beyond a double") << 1.7e308 << 22.0 << qInf();
    }
    void totalWithVat()
    {
        QFETCH(double, amount);
        QFETCH(double, vat);
        QFETCH(double, total);
        QCOMPARE(Utils::TotalWithVat(amount, vat), total);
    }

    // A sum of money is the exact sum of the decimal numbers its terms stand
    // for, rounded once: the same figure in every order of the terms, and
    // where adding the doubles one by one would land a cent off.
    void moneySumsAreExactlyRounded_data()
    {
        QTest::addColumn<QList<double>>("terms");
        QTest::addColumn<QString>("shown"); // C form
        QTest::addColumn<double>("value");
        QTest::newRow("half a cent the doubles miss") << QList<double>{42.605, 67.82, 87.98} << "198.41" << 198.405;
        QTest::newRow("negative half a cent") << QList<double>{-407.855, -965.6, 799.36} << "-574.10" << -574.095;
        QTest::newRow("two terms") << QList<double>{0.675, 1.33} << "2.01" << 2.005;
        QTest::newRow("cancelling out") << QList<double>{0.1, 0.2, -0.3} << "0.00" << 0.0;
        QTest::newRow("just below the half") << QList<double>{0.005, -1e-300} << "0.00" << 0.005;
        QTest::newRow("just above the half") << QList<double>{-0.005, -1e-300} << "-0.01" << -0.005;
        QTest::newRow("16 digits and cents") << QList<double>{1000000001501909.875, 67.82}
                                             << "1,000,000,001,501,977.70" << 1000000001501977.695;
        QTest::newRow("16 digits cancelling") << QList<double>{1000000001501909.875, -1000000001501909.875, 0.125}
                                              << "0.13" << 0.125;
        QTest::newRow("one value shows as it does alone") << QList<double>{-2.675} << "-2.68" << -2.675;
        QTest::newRow("none") << QList<double>{} << "0.00" << 0.0;
        QTest::newRow("not finite") << QList<double>{1.0, qInf(), 2.0} << "" << qQNaN();
    }
    void moneySumsAreExactlyRounded()
    {
        QFETCH(QList<double>, terms);
        QFETCH(QString, shown);
        QFETCH(double, value);
        std::vector<double> order(terms.begin(), terms.end());
        std::sort(order.begin(), order.end());
        do {
            Utils::MoneySum sum;
            for (double t : order)
                sum.Add(t);
            QCOMPARE(sum.Text(), shown.isEmpty() ? QString() : Fixture::Num(shown));
            if (std::isnan(value))
                QVERIFY(!std::isfinite(sum.Value()));
            else
                QCOMPARE(sum.Value(), value);
            // Sums of sums: the same.
            Utils::MoneySum halves, second;
            for (std::size_t i = 0; i < order.size(); ++i)
                (i % 2 ? second : halves).Add(order[i]);
            halves.Add(second);
            QCOMPARE(halves.Text(), sum.Text());
        } while (std::next_permutation(order.begin(), order.end()));
        if (terms.size() == 1)
            QCOMPARE(Utils::MoneySum(terms[0]).Text(), Utils::AmountText(terms[0]));
    }

    // A sum of one value shows as the value does alone, whatever its form:
    // whole cents (the common case, counted apart), thousandths at a half
    // cent, and values with many digits, from cents to the largest
    // magnitudes; with its opposite it sums to zero.
    void moneySumOfOneValueShowsAsTheValue()
    {
        std::mt19937_64 random(20261215);
        std::vector<double> values{0.01, 0.1, 0.29, 1.15, 2.675, 1000.005, 4503599627370495.5, 0x1p43, 0x1p43 - 0.125,
                                   87960930222.07, 8796093022207.99, 1e-7, 123456.78901234};
        for (int i = 0; i < 20000; ++i) {
            const double magnitude = std::pow(10.0, double(random() % 16));
            switch (i % 4) {
            case 0: values.push_back(double(int64_t(random() % 1000000000000000ULL)) / 100.0); break;
            case 1: values.push_back((double(random() % 100000) + 0.005) * (magnitude / 100000.0)); break;
            case 2: values.push_back(std::ldexp(double(random() >> 11), -52) * magnitude); break;
            default: values.push_back(double(int64_t(random() % 100000000ULL)) / 1000.0); break;
            }
        }
        for (double v : values)
            for (double x : {v, -v}) {
                Utils::MoneySum one(x);
                QVERIFY2(one.Text() == Utils::AmountText(x), qPrintable(QString::number(x, 'g', 17)));
                one.Add(-x);
                QVERIFY2(one.Text() == Utils::AmountText(0.0), qPrintable(QString::number(x, 'g', 17)));
            }
    }

    // A value that is no number shows no figure, in every window that
    // shows money: never a false "0.00", never "nan" or "inf".
    void moneyNotFinite_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("not a number") << qQNaN();
        QTest::newRow("negative not a number") << -qQNaN();
        QTest::newRow("plus infinity") << qInf();
        QTest::newRow("minus infinity") << -qInf();
        QTest::newRow("overflowed sum") << std::numeric_limits<double>::max() * 2;
    }
    void moneyNotFinite()
    {
        QFETCH(double, value);
        QCOMPARE(Utils::AmountText(value), QString());
    }

    // Numbers show the decimals they hold, at least two unless asked for
    // fewer (a VAT asks for none), and read back the same.
    void decimalsHeld_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown"); // C form
        QTest::newRow("three decimals") << 1075.545 << "1,075.545";
        QTest::newRow("one decimal") << 7.5 << "7.50";
        QTest::newRow("whole") << 22.0 << "22.00";
        QTest::newRow("negative") << -1234.5 << "-1,234.50";
        QTest::newRow("small") << 0.0001 << "0.0001";
        QTest::newRow("zero") << 0.0 << "0.00";
        // 16 digits: the value's own decimals, as money reads it.
        QTest::newRow("16 digits, an eighth") << 1000000001501909.875 << "1,000,000,001,501,909.875";
        QTest::newRow("16 digits, a half") << -1000000001501909.5 << "-1,000,000,001,501,909.50";
    }
    void decimalsHeld()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(Utils::DecimalText(value), Fixture::Num(shown));
        QCOMPARE(*Utils::ValFromStringChecked(Utils::DecimalText(value)), value);
    }

    // Numbers read in the user's locale: "1,234" is a thousand and more in
    // English, "1.234" in Italian; the other sign is taken as a decimal
    // point. Where the locale groups with a kind of space (French) any space
    // typed groups, where with an apostrophe (Swiss German) both apostrophes
    // do, by threes only; elsewhere they end the number.
    void numbersFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // the leading number, 0 when none
        QTest::addColumn<bool>("whole");   // the checked reader accepts it
        const QString group = QLocale().groupSeparator();
        const bool points = group == QLatin1String(".");
        const bool commas = group == QLatin1String(",");
        const bool spaces = group == QString(QChar(0x202F)) || group == QString(QChar(0x00A0));
        const bool apostrophes = group == QString(QChar(0x2019));
        QTest::newRow("de grouping") << "1.234,56" << 1234.56 << true;
        QTest::newRow("en grouping") << "1,234.56" << 1234.56 << true;
        QTest::newRow("comma decimal") << "12,5" << 12.5 << true;
        QTest::newRow("point decimal") << "7.5" << 7.5 << true;
        QTest::newRow("lone point") << "1.234" << (points ? 1234.0 : 1.234) << true;
        QTest::newRow("lone comma") << "1,234" << (commas ? 1234.0 : 1.234) << true;
        QTest::newRow("three decimals after groups") << "1.075,545" << 1075.545 << true;
        QTest::newRow("de millions") << "1.234.567,89" << 1234567.89 << true;
        QTest::newRow("en millions") << "1,234,567.89" << 1234567.89 << true;
        QTest::newRow("two commas group") << "1,234,567" << 1234567.0 << true;
        QTest::newRow("groups of two are no groups") << "1,23,456.7" << 0.0 << false;
        QTest::newRow("two decimal signs") << "1.234,5,6" << 0.0 << false;
        QTest::newRow("blanks") << "  42  " << 42.0 << true;
        QTest::newRow("empty") << "" << 0.0 << false;
        QTest::newRow("no digits") << "abc" << 0.0 << false;
        QTest::newRow("trailing text") << "12abc" << 12.0 << false;
        QTest::newRow("two numbers") << "12 34" << 12.0 << false;
        QTest::newRow("negative") << "-3,5" << -3.5 << true;
        QTest::newRow("sign only") << "-" << 0.0 << false;
        QTest::newRow("exponent") << "1e3" << 1000.0 << true;
        QTest::newRow("beyond a double") << "1e999" << 0.0 << false;

        const QChar nbsp(0x00A0), narrow(0x202F), typographic(0x2019);
        QTest::newRow("space bar") << "1 234,50" << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("no-break space") << "1" + QString(nbsp) + "234,50" << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("narrow no-break space") << "1" + QString(narrow) + "234,50" << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("spaces of two kinds") << "-1 234" + QString(nbsp) + "567,89" << (spaces ? -1234567.89 : -1.0)
                                             << spaces;
        QTest::newRow("space, then a point") << "1 234.5" << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("space in a whole number") << "12 345" << (spaces ? 12345.0 : 12.0) << spaces;
        QTest::newRow("spaces around are trimmed") << QString(nbsp) + " 1 234,5" + QString(narrow)
                                                   << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("1 2 is no number") << "1 2" << 1.0 << false;
        QTest::newRow("space before four digits") << "1 2345" << 1.0 << false;
        QTest::newRow("two spaces") << "1  234" << 1.0 << false;
        QTest::newRow("space after the decimals") << "1,5 000" << 1.5 << false;
        QTest::newRow("space after groups of points") << "1.234 567" << (points ? 1234.0 : 1.234) << false;
        QTest::newRow("keyboard apostrophe") << "1'234.50" << (apostrophes ? 1234.5 : 1.0) << apostrophes;
        QTest::newRow("typographic apostrophe") << "1" + QString(typographic) + "234.50"
                                                << (apostrophes ? 1234.5 : 1.0) << apostrophes;
        QTest::newRow("apostrophes of two kinds") << "1'234" + QString(typographic) + "567"
                                                  << (apostrophes ? 1234567.0 : 1.0) << apostrophes;
        QTest::newRow("apostrophe before two digits") << "1'23" << 1.0 << false;
        QTest::newRow("apostrophe as a quote") << "'5'" << 0.0 << false;
        // A thin space groups where the locale groups with a space.
        const QChar thin(0x2009);
        QTest::newRow("thin space") << "1" + QString(thin) + "234,50" << (spaces ? 1234.5 : 1.0) << spaces;
        QTest::newRow("thin space before two digits") << "1" + QString(thin) + "23" << 1.0 << false;
        // Full-width digits and signs, as a Japanese input method types
        // them, read as the plain ones.
        QTest::newRow("full-width digits") << "１２３４" << 1234.0 << true;
        QTest::newRow("full-width separators") << "１，２３４．５" << 1234.5 << true;
        QTest::newRow("full-width minus") << "－１２．５" << -12.5 << true;
        QTest::newRow("full-width, then text") << "１２ａｂｃ" << 12.0 << false;
        QTest::newRow("ideographic spaces around") << "\u3000４２\u3000" << 42.0 << true;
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

    // One date routine for every window: the locale's forms, with two- or
    // four-digit years (the nearest century), one-digit parts, other
    // separators, and ISO 8601; what it shows it reads back.
    void datesFromText_data()
    {
        QTest::addColumn<QString>("locale"); // the locale the row is for ("" any)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");     // invalid: refused
        const int yy = QDate::currentDate().year() % 100;
        const QDate next(QDate::currentDate().year() + 1, 1, 20);
        const QString nextYY = QString::number((yy + 1) % 100).rightJustified(2, '0');
        QTest::newRow("ISO") << "" << "2027-01-20" << QDate(2027, 1, 20);
        QTest::newRow("ISO leap day") << "" << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("no 29 February 2023") << "" << "2023-02-29" << QDate();
        QTest::newRow("no day 32") << "" << "2027-01-32" << QDate();
        QTest::newRow("word") << "" << "the fifth" << QDate();
        QTest::newRow("empty") << "" << "  " << QDate();
        QTest::newRow("C short") << "C" << "20 Jan 2027" << QDate(2027, 1, 20);
        QTest::newRow("C long") << "C" << "Wednesday, 20 January 2027" << QDate(2027, 1, 20);
        QTest::newRow("en short, two digits: nearest century") << "en_US" << "1/20/" + nextYY << next;
        QTest::newRow("en 1/20/27") << "en_US" << "1/20/27" << QDate(2027, 1, 20);
        QTest::newRow("en four digits") << "en_US" << "1/20/2027" << QDate(2027, 1, 20);
        QTest::newRow("en leading zeros") << "en_US" << "01/05/2027" << QDate(2027, 1, 5);
        QTest::newRow("en day first is no date") << "en_US" << "20/1/2027" << QDate();
        QTest::newRow("en long") << "en_US" << "Wednesday, January 20, 2027" << QDate(2027, 1, 20);
        QTest::newRow("en 2/30 is no date") << "en_US" << "2/30/2027" << QDate();
        QTest::newRow("en 29 February of 00")
            << "en_US" << "2/29/00" << QDate(Utils::NearestCenturyYear(0), 2, 29); // no date should it be 2100
        QTest::newRow("it short, two digits: nearest century") << "it_IT" << "20/01/" + nextYY << next;
        QTest::newRow("it 20/01/27") << "it_IT" << "20/01/27" << QDate(2027, 1, 20);
        QTest::newRow("it four digits") << "it_IT" << "20/01/2027" << QDate(2027, 1, 20);
        QTest::newRow("it one-digit month") << "it_IT" << "20/1/2027" << QDate(2027, 1, 20);
        QTest::newRow("it points") << "it_IT" << "20.01.2027" << QDate(2027, 1, 20);
        QTest::newRow("it dashes") << "it_IT" << "20-01-2027" << QDate(2027, 1, 20);
        QTest::newRow("it long") << "it_IT" << "mercoledì 20 gennaio 2027" << QDate(2027, 1, 20);
        QTest::newRow("it 31/04 is no date") << "it_IT" << "31/04/2027" << QDate();
        QTest::newRow("it month first is no date") << "it_IT" << "1/20/2027" << QDate();
        // Locales whose own short date has four digits take two as well,
        // in their order of day, month and year.
        const int past = QDate::currentDate().year() - 49;
        const QString pastYY = QString::number(past % 100).rightJustified(2, '0');
        const QDate leap2000(Utils::NearestCenturyYear(0), 2, 29); // no date should it be 2100
        QTest::newRow("gb 20/01/27") << "en_GB" << "20/01/27" << QDate(2027, 1, 20);
        QTest::newRow("gb four digits") << "en_GB" << "20/01/2027" << QDate(2027, 1, 20);
        QTest::newRow("gb two digits: nearest century") << "en_GB" << "20/01/" + nextYY << next;
        QTest::newRow("gb two digits: the past century") << "en_GB" << "20/01/" + pastYY << QDate(past, 1, 20);
        QTest::newRow("gb one-digit parts") << "en_GB" << "5/1/27" << QDate(2027, 1, 5);
        QTest::newRow("gb points") << "en_GB" << "20.01.27" << QDate(2027, 1, 20);
        QTest::newRow("gb 29 February of 00") << "en_GB" << "29/02/00" << leap2000;
        QTest::newRow("gb 29 February of 28") << "en_GB" << "29/02/28" << QDate(2028, 2, 29);
        QTest::newRow("gb no 29 February of 27") << "en_GB" << "29/02/27" << QDate();
        QTest::newRow("gb month first is no date") << "en_GB" << "1/20/27" << QDate();
        QTest::newRow("gb long") << "en_GB" << "Wednesday, 20 January 2027" << QDate(2027, 1, 20);
        QTest::newRow("fr 20/01/27") << "fr_FR" << "20/01/27" << QDate(2027, 1, 20);
        QTest::newRow("fr four digits") << "fr_FR" << "20/01/2027" << QDate(2027, 1, 20);
        QTest::newRow("fr dashes") << "fr_FR" << "20-1-27" << QDate(2027, 1, 20);
        QTest::newRow("fr long") << "fr_FR" << "mercredi 20 janvier 2027" << QDate(2027, 1, 20);
        QTest::newRow("fr month first is no date") << "fr_FR" << "01/20/27" << QDate();
        QTest::newRow("ch 20.01.27") << "de_CH" << "20.01.27" << QDate(2027, 1, 20);
        QTest::newRow("ch four digits") << "de_CH" << "20.01.2027" << QDate(2027, 1, 20);
        QTest::newRow("ch slashes") << "de_CH" << "20/01/27" << QDate(2027, 1, 20);
        QTest::newRow("ch long") << "de_CH" << "Mittwoch, 20. Januar 2027" << QDate(2027, 1, 20);
        QTest::newRow("ch 31.04 is no date") << "de_CH" << "31.04.27" << QDate();
        QTest::newRow("jp 20/01/27 is year, month, day") << "ja_JP" << "20/01/27" << QDate(2020, 1, 27);
        QTest::newRow("jp four digits") << "ja_JP" << "2027/01/20" << QDate(2027, 1, 20);
        QTest::newRow("jp one-digit parts") << "ja_JP" << "27/1/5" << QDate(2027, 1, 5);
        QTest::newRow("jp day first is no date") << "ja_JP" << "20/01/2027" << QDate();
        QTest::newRow("jp long") << "ja_JP" << "2027年1月20日水曜日" << QDate(2027, 1, 20);
        // Full-width digits and signs, as a Japanese input method types them.
        QTest::newRow("jp full-width digits") << "ja_JP" << "２０２７/０１/２０" << QDate(2027, 1, 20);
        QTest::newRow("jp full-width slashes") << "ja_JP" << "２０２７／１／２０" << QDate(2027, 1, 20);
        QTest::newRow("jp full-width, two-digit year") << "ja_JP" << "２７/１/５" << QDate(2027, 1, 5);
        QTest::newRow("jp full-width long") << "ja_JP" << "２０２７年１月２０日水曜日" << QDate(2027, 1, 20);
        QTest::newRow("ISO full-width") << "" << "２０２７－０１－２０" << QDate(2027, 1, 20);
        QTest::newRow("en full-width digits") << "en_US" << "１/２０/２７" << QDate(2027, 1, 20);
        QTest::newRow("ch full-width points") << "de_CH" << "２０．０１．２０２７" << QDate(2027, 1, 20);
    }
    void datesFromText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        if (!locale.isEmpty() && QLocale().name() != locale)
            QSKIP("a form of another locale");
        const std::optional<QDate> read = Utils::DateRead(text);
        QCOMPARE(read.has_value(), date.isValid());
        if (date.isValid())
            QCOMPARE(*read, date);
        const std::optional<QDateTime> moment = Utils::DateTimeRead(text);
        QCOMPARE(moment.has_value(), date.isValid());
        if (date.isValid())
            QCOMPARE(*moment, date.startOfDay());
    }

    void datesShownReadBack()
    {
        // Every day of a leap year and a few far ones: shown with four
        // digits, read back to the same day.
        QDate d(2024, 1, 1);
        for (int i = 0; i < 366; ++i, d = d.addDays(1)) {
            const QString shown = Utils::DateShow(d);
            QVERIFY2(shown.contains(QString::number(d.year())), qPrintable(shown));
            QCOMPARE(Utils::DateRead(shown), std::optional<QDate>(d));
        }
        for (const QDate far : {QDate(1927, 1, 20), QDate(2127, 12, 31), QDate(1, 1, 1)})
            QCOMPARE(Utils::DateRead(Utils::DateShow(far)), std::optional<QDate>(far));
        const QDateTime moment(QDate(2027, 1, 20), QTime(14, 30));
        QCOMPARE(Utils::DateFormatShort(double(moment.toSecsSinceEpoch())), Utils::DateShow(QDate(2027, 1, 20)));
        QVERIFY(Utils::DateFormatShort(qQNaN()).isEmpty());
        QVERIFY(Utils::DateFormatShort(1e300).isEmpty());
        // The message suggests a form that reads back to today.
        const QString message = Utils::DateReadError("someday");
        QVERIFY2(message.startsWith("\"someday\" is not a valid date (expected e.g. "), qPrintable(message));
        const QString example = message.section("e.g. ", 1).chopped(2);
        QCOMPARE(Utils::DateRead(example), std::optional<QDate>(QDate::currentDate()));
    }

    // Log lines carry the time in the user's locale: its date form (as the
    // windows show dates) and its time form with the seconds.
    void logTimeFollowsTheLocale()
    {
        const QDate today = QDate::currentDate();
        const QString text = Utils::LogTimeText();
        if (QDate::currentDate() != today)
            QSKIP("midnight passed while the text was taken");
        const QString datePart = Utils::DateShow(today) + ' ';
        QVERIFY2(text.startsWith(datePart), qPrintable(text));
        const QString timePart = text.mid(datePart.size());
        QVERIFY2(timePart.contains(QRegularExpression(R"(\d{1,2}\D+\d{2}\D+\d{2})")), qPrintable(text));
        // Not the fixed ISO form, where the locale writes dates otherwise.
        if (!QLocale().dateFormat(QLocale::ShortFormat).startsWith("yyyy"))
            QVERIFY2(!text.contains(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} )")), qPrintable(text));
    }

    void dateTimesFromText()
    {
        const QDateTime expected(QDate(2027, 1, 20), QTime(14, 30), Qt::LocalTime);
        QCOMPARE(Utils::DateTimeRead("2027-01-20 14:30"), std::optional<QDateTime>(expected));
        QCOMPARE(Utils::DateTimeRead("2027-01-20T14:30"), std::optional<QDateTime>(expected));
        const QString local = QLocale().toString(expected, QLocale::ShortFormat).replace("/27", "/2027");
        QCOMPARE(Utils::DateTimeRead(local)->time(), QTime(14, 30));
        QCOMPARE(Utils::DateTimeRead(QString("２０２７-０１-２０ １４：３０")), std::optional<QDateTime>(expected));
    }

    // Years, counts and other whole numbers are written in digits only
    // (plain, full-width, or the digits of another script), in every
    // locale: no grouping, no fraction, no exponent. A year of one or two
    // digits is one of the nearest century, "00" too, but a lone "0" is no
    // year; years are 1 to 9999, counts 1 to 99999; neither takes a sign.
    void wholeNumbersFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("whole"); // WholeNumberRead; invalid: refused
        QTest::addColumn<QVariant>("year");  // YearRead
        QTest::addColumn<QVariant>("count"); // CountRead
        const QVariant no;
        auto n = [](qlonglong v) { return QVariant(v); };
        auto century = [](int digits) { return QVariant(qlonglong(Utils::NearestCenturyYear(digits))); };
        QTest::newRow("four digits") << "2027" << n(2027) << n(2027) << n(2027);
        QTest::newRow("two digits") << "27" << n(27) << century(27) << n(27);
        QTest::newRow("two digits, the other century") << "80" << n(80) << century(80) << n(80);
        QTest::newRow("one digit") << "5" << n(5) << century(5) << n(5);
        QTest::newRow("a leading zero") << "05" << n(5) << century(5) << n(5);
        QTest::newRow("two zeros are 2000") << "00" << n(0) << century(0) << no;
        QTest::newRow("a lone zero") << "0" << n(0) << no << no;
        QTest::newRow("three zeros") << "000" << n(0) << no << no;
        QTest::newRow("three digits as typed") << "100" << n(100) << n(100) << n(100);
        QTest::newRow("four digits with a leading zero") << "0100" << n(100) << n(100) << n(100);
        QTest::newRow("the last year") << "9999" << n(9999) << n(9999) << n(9999);
        QTest::newRow("past the last year") << "10000" << n(10000) << no << n(10000);
        QTest::newRow("the largest count") << "99999" << n(99999) << no << n(99999);
        QTest::newRow("past the largest count") << "100000" << n(100000) << no << no;
        QTest::newRow("blanks around") << " 27 " << n(27) << century(27) << n(27);
        QTest::newRow("full-width digits") << "２０２７" << n(2027) << n(2027) << n(2027);
        QTest::newRow("full-width two digits") << "２７" << n(27) << century(27) << n(27);
        QTest::newRow("Arabic-Indic digits") << "٢٠٢٧" << n(2027) << n(2027) << n(2027);
        QTest::newRow("Persian digits") << "۲۰۲۷" << n(2027) << n(2027) << n(2027);
        QTest::newRow("Devanagari digits") << "२०२७" << n(2027) << n(2027) << n(2027);
        QTest::newRow("ideographic spaces around") << "\u3000１２\u3000" << n(12) << century(12) << n(12);
        // Nothing groups a whole number, in any locale.
        QTest::newRow("comma grouped") << "2,027" << no << no << no;
        QTest::newRow("point grouped") << "2.027" << no << no << no;
        QTest::newRow("space grouped") << "10 000" << no << no << no;
        QTest::newRow("narrow no-break space grouped") << "10\u202F000" << no << no << no;
        QTest::newRow("apostrophe grouped") << "10'000" << no << no << no;
        QTest::newRow("full-width comma grouped") << "２，０２７" << no << no << no;
        // Nor ends it.
        QTest::newRow("exponent") << "1e3" << no << no << no;
        QTest::newRow("small exponent") << "1e1" << no << no << no;
        QTest::newRow("a zero fraction") << "2027.0" << no << no << no;
        QTest::newRow("a fraction") << "27,5" << no << no << no;
        QTest::newRow("trailing text") << "2027a" << no << no << no;
        QTest::newRow("two numbers") << "20 27" << no << no << no;
        QTest::newRow("word") << "next" << no << no << no;
        QTest::newRow("empty") << "" << no << no << no;
        QTest::newRow("blanks only") << "  " << no << no << no;
        // A sign is for the fields that add or subtract.
        QTest::newRow("negative") << "-5" << n(-5) << no << no;
        QTest::newRow("minus sign") << "\u22125" << n(-5) << no << no;
        QTest::newRow("full-width minus") << "－５" << n(-5) << no << no;
        QTest::newRow("plus") << "+27" << n(27) << no << no;
        QTest::newRow("sign only") << "-" << no << no << no;
        QTest::newRow("sign twice") << "--5" << no << no << no;
        // The 64-bit range, whatever the leading zeros.
        QTest::newRow("the largest whole number") << "9223372036854775807" << n(std::numeric_limits<qlonglong>::max())
                                                  << no << no;
        QTest::newRow("the smallest whole number") << "-9223372036854775808"
                                                   << n(std::numeric_limits<qlonglong>::min()) << no << no;
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << no << no << no;
        QTest::newRow("twenty digits") << "99999999999999999999" << no << no << no;
        QTest::newRow("many leading zeros") << "0000000000000000000000012" << n(12) << n(12) << n(12);
    }
    void wholeNumbersFromText()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, whole);
        QFETCH(QVariant, year);
        QFETCH(QVariant, count);
        auto same = [](auto read, const QVariant& expected) {
            return read ? expected.isValid() && qlonglong(*read) == expected.toLongLong() : !expected.isValid();
        };
        QVERIFY2(same(Utils::WholeNumberRead(text), whole), "whole number");
        QVERIFY2(same(Utils::YearRead(text), year), "year");
        QVERIFY2(same(Utils::CountRead(text), count), "count");
    }

    // The one message of every year and count field.
    void wholeNumberMessages()
    {
        QCOMPARE(Utils::YearReadError(" 2,027 "), QString("Year: \"2,027\" is not a whole number between 1 and 9999."));
        QCOMPARE(Utils::CountReadError(AppLocalization::kRows(), "100000"),
                 QString("Rows: \"100000\" is not a whole number between 1 and 99999."));
    }

    // The digits of another script are read wherever numbers and dates are.
    void otherScriptsDigitsEverywhere()
    {
        QCOMPARE(Utils::ValFromStringChecked("١٢٣٤"), std::optional<double>(1234));
        QCOMPARE(Utils::ValFromStringWithDecimals("-१२"), -12.0);
        QCOMPARE(Utils::DateRead("٢٠٢٧-٠١-٢٠"), std::optional<QDate>(QDate(2027, 1, 20)));
    }

    void nearestCentury_data()
    {
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("year");
        const int now = QDate::currentDate().year();
        QTest::newRow("next year") << now << (now + 1) % 100 << now + 1;
        QTest::newRow("last year") << now << (now + 99) % 100 << now - 1;
        QTest::newRow("49 years on") << now << (now + 49) % 100 << now + 49;
        QTest::newRow("51 years on is the past") << now << (now + 51) % 100 << now - 49;
        QTest::newRow("50 either way: the past") << now << (now + 50) % 100 << now - 50;
    }
    void nearestCentury()
    {
        QFETCH(int, digits);
        QFETCH(int, year);
        QCOMPARE(Utils::NearestCenturyYear(digits), year);
    }

    // Calendar steps never give a day the month lacks and take the same
    // time for a step of a day as for one of ten thousand years.
    void calendarArithmetic_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<qlonglong>("months");
        QTest::addColumn<qlonglong>("days");
        QTest::addColumn<QString>("to");
        QTest::newRow("month over the year") << "2024-12-15" << 1LL << 0LL << "2025-1-15";
        QTest::newRow("31 January plus a month, leap year") << "2024-1-31" << 1LL << 0LL << "2024-2-29";
        QTest::newRow("31 January plus a month") << "2023-1-31" << 1LL << 0LL << "2023-2-28";
        QTest::newRow("31 March plus a month") << "2024-3-31" << 1LL << 0LL << "2024-4-30";
        QTest::newRow("31 March less a month") << "2024-3-31" << -1LL << 0LL << "2024-2-29";
        QTest::newRow("month back over the year") << "2024-1-15" << -1LL << 0LL << "2023-12-15";
        QTest::newRow("leap day plus a year") << "2024-2-29" << 12LL << 0LL << "2025-2-28";
        QTest::newRow("day into the leap day") << "2024-2-28" << 0LL << 1LL << "2024-2-29";
        QTest::newRow("day over the month") << "2023-2-28" << 0LL << 1LL << "2023-3-1";
        QTest::newRow("day over the year") << "2024-12-31" << 0LL << 1LL << "2025-1-1";
        QTest::newRow("day back over the leap day") << "2024-3-1" << 0LL << -1LL << "2024-2-29";
        QTest::newRow("month then day") << "2024-1-31" << 1LL << 1LL << "2024-3-1";
        QTest::newRow("2100 is common") << "2100-2-28" << 0LL << 1LL << "2100-3-1";
        QTest::newRow("a million days") << "2000-1-1" << 0LL << 1000000LL << "4737-11-28";
        QTest::newRow("month 13 carries") << "2024-13-5" << 0LL << 0LL << "2025-1-5";
        QTest::newRow("day 31 in April is capped") << "2024-4-31" << 0LL << 0LL << "2024-4-30";
        QTest::newRow("day 0 becomes the first") << "2024-4-0" << 0LL << 1LL << "2024-4-2";
        QTest::newRow("absurd steps stop at the bound") << "2024-1-1" << 0LL << 9000000000000000000LL
                                                        << "10000000-12-31";
    }
    void calendarArithmetic()
    {
        QFETCH(QString, from);
        QFETCH(qlonglong, months);
        QFETCH(qlonglong, days);
        QFETCH(QString, to);
        const QStringList p = from.split('-');
        int64_t y = p[0].toLongLong(), m = p[1].toLongLong(), d = p[2].toLongLong();
        Utils::AddMonths(y, m, d, months);
        if (days)
            Utils::AddDays(y, m, d, days);
        QCOMPARE(QString("%1-%2-%3").arg(y).arg(m).arg(d), to);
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

    // A line meant for an open sync log window goes to the file, and to the
    // window only while one is open: never through the hook that opens one.
    void linesForAnOpenWindowOpenNoWindow()
    {
        Utils::SetFilePrefix("quiet");
        Utils::SetLogOn(true);
        QStringList opening;
        QStringList open;
        Utils::SetLogWindowHook([&](const QString& t) { opening << t; });
        Utils::LogToOpenWindow("???? no window open");
        Utils::SetLogOpenWindowHook([&](const QString& t) { open << t; });
        Utils::LogToOpenWindow("==== window open");
        QVERIFY(opening.isEmpty());
        QCOMPARE(open, QStringList({"==== window open"}));
        QCOMPARE(Fixture::ReadFile(TestEnv::Documents() + "/quiet.log"),
                 QByteArray("???? no window open\n==== window open\n"));
    }

    void unwritableLogComplainsOnce()
    {
        Utils::SetFilePrefix("blocked");
        QDir().mkpath(TestEnv::Documents() + "/blocked.log"); // a folder where the file should be
        Utils::SetLogOn(true);
        Utils::Log("a");
        Utils::Log("b");
        QTRY_COMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages.first().startsWith("Error accessing L file:"));
        QDir().rmdir(TestEnv::Documents() + "/blocked.log");
    }

    // A line is in the log file whole or not at all: a line longer than
    // any write buffer goes in whole, and a line the file refuses (a size
    // limit, as a full disk) leaves nothing of itself, also when the system
    // took a piece of it. The first refusal is told once, in the user's
    // language, from the event loop (never inside the work that logged);
    // the window gets every line; once there is room again the lines go on
    // in the file.
    void logLinesAreWholeOrAbsent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Italian") << QStringLiteral("it");
    }
    void logLinesAreWholeOrAbsent()
    {
        QFETCH(QString, language);
        AppLocalization::InstallTranslations(language);
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        Utils::SetFilePrefix("whole");
        QFile::remove(TestEnv::Documents() + "/whole.log");
        Utils::SetLogOn(true);
        QStringList shown;
        Utils::SetLogWindowHook([&](const QString& t) { shown << t; });

        const QString longLine = "???? kept: " + QString(10000, QChar(0x00E8));
        Utils::LogToWindow("==== first");
        Utils::LogToWindow(longLine);
        const QString path = Utils::LogFilePath();
        const QByteArray written = "==== first\n" + longLine.toUtf8() + "\n";
        QCOMPARE(Fixture::ReadFile(path), written);

        const QStringList refused = {"???? " + QString(5000, 'y'), "???? " + QString(300, 'z')};
        {
            FileSizeLimit full(rlim_t(written.size() + 100)); // room for a piece of the first line only
            QVERIFY(full.ok());
            Utils::LogToWindow(refused[0]);
            Utils::LogToWindow(refused[1]);
            Utils::Log("^^^^ " + QString(300, 'w'));
            Utils::LogToOpenWindow("???? " + QString(300, 'v'));
            QVERIFY(dialogs.messages.isEmpty());
        }
        QCOMPARE(Fixture::ReadFile(path), written);
        QTRY_COMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0], AppLocalization::kErrorAccessingLogFile() + "\n" + QDir::toNativeSeparators(path)
                                          + ": " + qt_error_string(EFBIG) + "\n"
                                          + AppLocalization::kLogLinesNotWritten().arg(AppLocalization::kSyncLog()));
        QVERIFY(dialogs.messages[0].startsWith(language == "it" ? "Errore di accesso al file di registro:"
                                                                : "Error accessing L file:"));
        QCOMPARE(shown, QStringList({"==== first", longLine, refused[0], refused[1]}));

        Utils::LogToWindow("==== room again");
        QCOMPARE(Fixture::ReadFile(path), written + "==== room again\n");
        QTest::qWait(20);
        QCOMPARE(dialogs.messages.size(), 1);
    }

    // A new file takes its name only once it is whole, and never over
    // another file: while it is written its name is free (here another
    // program takes it meanwhile, and the file goes under the next free
    // name); a write that fails or is given up leaves nothing behind. Each
    // way of taking the name, where the file system lacks the ones before.
    void newFileTakesItsNameOnlyWhole_data()
    {
        QTest::addColumn<int>("placing");
        QTest::newRow("rename without replacing") << int(Utils::FilePlacing::Rename);
        QTest::newRow("second link") << int(Utils::FilePlacing::Link);
        QTest::newRow("name reserved") << int(Utils::FilePlacing::Reserve);
    }
    void newFileTakesItsNameOnlyWhole()
    {
        QFETCH(int, placing);
        Utils::SetFirstFilePlacingForTests(Utils::FilePlacing(placing));
        const QString dir = TestEnv::Home() + "/new";
        QDir(dir).removeRecursively();
        Fixture::WriteFile(dir, "plan.json", "theirs");
        QVERIFY(QFile::link(dir + "/nowhere", dir + "/plan 2.json"));
        const QByteArray content(100000, 'c');
        QStringList whileWriting;
        QString error;
        Utils::FileStamp stamp;
        const QString path = Utils::WriteNewFileUnderFreeName(
            dir, "plan.json",
            [&](QIODevice& file) {
                whileWriting = QDir(dir).entryList({"*.json"}, QDir::Files | QDir::System);
                Fixture::WriteFile(dir, "plan 3.json", "taken meanwhile");
                return file.write(content) == content.size();
            },
            &error, &stamp);
        QCOMPARE(path, dir + "/plan 4.json");
        QVERIFY(error.isEmpty());
        QCOMPARE(whileWriting, QStringList({"plan 2.json", "plan.json"}));
        QCOMPARE(Fixture::ReadFile(path), content);
        QVERIFY(stamp.SameFileAs(Utils::StampOf(path)));
        QCOMPARE(Fixture::ReadFile(dir + "/plan.json"), QByteArray("theirs"));
        QCOMPARE(Fixture::ReadFile(dir + "/plan 3.json"), QByteArray("taken meanwhile"));
        QCOMPARE(QFileInfo(dir + "/plan 2.json").symLinkTarget(), dir + "/nowhere");
        const QStringList all = {"plan 2.json", "plan 3.json", "plan 4.json", "plan.json"};
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), all);

        // Given up by the writer, or refused by the system (a full disk).
        QVERIFY(Utils::WriteNewFileUnderFreeName(dir, "plan.json", [](QIODevice&) { return false; }).isEmpty());
        {
            FileSizeLimit full(1024);
            QVERIFY(full.ok());
            QVERIFY(Utils::WriteNewFileUnderFreeName(
                        dir, "plan.json", [&](QIODevice& file) { return file.write(content) == content.size(); },
                        &error)
                        .isEmpty());
        }
        QCOMPARE(error, qt_error_string(EFBIG));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), all);
        // A file where the folder should be: the system's own reason.
        QVERIFY(Utils::WriteNewFileUnderFreeName(dir + "/plan.json", "plan.json", [](QIODevice&) { return true; }, &error)
                    .isEmpty());
        QCOMPARE(error, qt_error_string(ENOTDIR));
        // A name as long as the file system allows.
        const QString longest = QString(250, QChar(0x0101)).left(122) + ".json"; // 249 bytes
        QCOMPARE(Utils::WriteNewFileUnderFreeName(dir, longest, [](QIODevice& f) { return f.write("x") == 1; }, &error),
                 dir + "/" + longest);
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

    // A cell a spreadsheet would run as a formula (an account, a reference
    // or a note that came through the sync) is written as text: quoted,
    // after an apostrophe. Figures, negative ones too, stay as they are.
    void csvCellsASpreadsheetWouldRunAreWrittenAsText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("written");
        QTest::newRow("=") << "=1+2" << "\"'=1+2\"";
        QTest::newRow("+") << "+1+2" << "\"'+1+2\"";
        QTest::newRow("@") << "@SUM(A1:A9)" << "\"'@SUM(A1:A9)\"";
        QTest::newRow("- before a formula") << "-2+3" << "\"'-2+3\"";
        QTest::newRow("- before a command") << "-cmd|' /C calc'!A0" << "\"'-cmd|' /C calc'!A0\"";
        QTest::newRow("- alone") << "-" << "\"'-\"";
        QTest::newRow("tab") << "\t=1+2" << "\"'\t=1+2\"";
        QTest::newRow("carriage return") << "\r=1+2" << "\"'\r=1+2\"";
        QTest::newRow("with a quote and a semicolon") << "=HYPERLINK(\"x\";1)" << "\"'=HYPERLINK(\"\"x\"\";1)\"";
        QTest::newRow("negative amount") << Fixture::Num("-1,234.50") << Fixture::Num("-1,234.50");
        QTest::newRow("negative whole number") << "-7" << "-7";
        QTest::newRow("negative amount in thousands") << Fixture::Num("-12,345,678.00") << Fixture::Num("-12,345,678.00");
        QTest::newRow("= inside") << "a=b+c" << "a=b+c";
        QTest::newRow("a date") << "2026-12-13" << "2026-12-13";
        QTest::newRow("empty") << "" << "";
    }
    void csvCellsASpreadsheetWouldRunAreWrittenAsText()
    {
        QFETCH(QString, cell);
        QFETCH(QString, written);
        QCOMPARE(Utils::CsvField(cell), written);
        // The same in an export of a list, and in its heading row.
        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({cell, "Amount"});
        model.setItem(0, 0, new QStandardItem(cell));
        model.setItem(0, 1, new QStandardItem(Utils::AmountText(-1234.5)));
        QCOMPARE(Utils::CsvFromModel(model, nullptr), written + ";Amount\r" + written + ";" + Fixture::Num("-1,234.50"));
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

    // The reason is the system's, in the user's language, also where Qt
    // has no text of its own (a write that fails at the flush) and Qt's
    // texts are translated.
    void failedWriteKeepsTheOldFileByteForByte_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Italian") << QStringLiteral("it");
    }
    void failedWriteKeepsTheOldFileByteForByte()
    {
        QFETCH(QString, language);
        AppLocalization::InstallTranslations(language);
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        const QString path = Fixture::WriteFile(TestEnv::Home(), "old.txt", QByteArray(600, 'o'));
        for (int size : {900, 5000, 100000}) {
            QString error;
            FileSizeLimit small(800);
            QVERIFY(!Utils::WriteFileAtomically(path, QByteArray(size, 'n'), &error));
            QCOMPARE(error, qt_error_string(EFBIG));
        }
        QCOMPARE(Fixture::ReadFile(path), QByteArray(600, 'o'));
        QCOMPARE(QDir(TestEnv::Home()).entryList({"old.txt*"}, QDir::Files | QDir::Hidden), QStringList({"old.txt"}));
        QString error;
        QVERIFY(!Utils::WriteFileAtomically(TestEnv::Home() + "/missing/new.txt", "new", &error));
        QCOMPARE(error, qt_error_string(ENOENT));
    }
};

QM_TEST_MAIN(TestUtils)
#include "test_utils.moc"
