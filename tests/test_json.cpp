/*
 * Tests the Json helpers: field readers that fall back to a default, order-keeping erasure, the
 * compact and indented writers, and parsing. The parsing tests cover repeated keys, exact reading
 * and shortest writing of numbers, range and depth limits, and failure reports that give the line
 * and column. Each data-driven test pairs a `_data` slot that fills QTest rows with a slot of the
 * same name that fetches them. The file tests write a file under TestEnv::Home() and read it back
 * through Json::ParseFile. Some files are shaped so that the interesting bytes fall near or past
 * the reader's 64 KiB chunk border.
 */
#include "TestMain.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <limits>

#include "data/Json.h"

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row holds an object with key "v" and the results expected from ReadInt and ReadDouble,
    // both given the default -99, so -99 marks a fallback. Numbers and digit strings are read, and
    // surrounding spaces in a string are allowed. Text, bools, null, objects and a missing key all
    // give the default.
    void readersFollowTheReadingRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::newRow("int") << R"({"v":2024})" << qint64(2024) << 2024.0;
        QTest::newRow("digit string") << R"({"v":"2024"})" << qint64(2024) << 2024.0;
        QTest::newRow("padded string") << R"({"v":" 07 "})" << qint64(7) << 7.0;
        // ReadInt keeps only the whole part of a double: 1700000000.75 reads as 1700000000.
        QTest::newRow("double") << R"({"v":1700000000.75})" << qint64(1700000000) << 1700000000.75;
        QTest::newRow("negative") << R"({"v":-1})" << qint64(-1) << -1.0;
        QTest::newRow("text") << R"({"v":"abc"})" << qint64(-99) << -99.0;
        QTest::newRow("bool") << R"({"v":true})" << qint64(-99) << -99.0;
        QTest::newRow("null") << R"({"v":null})" << qint64(-99) << -99.0;
        QTest::newRow("object") << R"({"v":{}})" << qint64(-99) << -99.0;
        QTest::newRow("missing") << R"({})" << qint64(-99) << -99.0;
        // 1e300 is far above the largest qint64 (about 9.2e18), so ReadInt falls back while
        // ReadDouble returns the value.
        QTest::newRow("huge double") << R"({"v":1e300})" << qint64(-99) << 1e300;
    }
    void readersFollowTheReadingRules()
    {
        QFETCH(QString, json);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        // Parse gives back something that tests false on failure and is dereferenced with ->, so
        // each test checks it before use.
        auto v = Json::Parse(json.toStdString());
        QVERIFY(v && v->is_object());
        QCOMPARE(Json::ReadInt(v->get_object(), "v", -99), asInt);
        QCOMPARE(Json::ReadDouble(v->get_object(), "v", -99), asDouble);
    }

    // ReadString and ReadBool take only their own JSON type: the number under "n" yields the
    // default "d", and the string under "s" yields ReadBool's default true. FindObject on a
    // non-object and FindArray on an absent key both come back empty.
    void stringsAndBoolsNeverThrow()
    {
        auto v = Json::Parse(R"({"s":"x","n":1,"b":false})");
        const auto& o = v->get_object();
        QCOMPARE(Json::ReadString(o, "s"), QString("x"));
        QCOMPARE(Json::ReadString(o, "n", "d"), QString("d"));
        QCOMPARE(Json::ReadBool(o, "b", true), false);
        QCOMPARE(Json::ReadBool(o, "s", true), true);
        QVERIFY(!Json::FindObject(o, "s"));
        QVERIFY(!Json::FindArray(o, "missing"));
    }

    // The single-key EraseStable reports whether it removed anything. The set form returns how
    // many keys it removed, so "nope", which is absent, does not count: {"a","d","nope"} gives 2.
    void eraseKeepsDocumentOrder()
    {
        auto v = Json::Parse(R"({"a":1,"b":2,"c":3,"d":4,"e":5})");
        auto& o = v->as_object();
        QVERIFY(Json::EraseStable(o, "b"));
        QVERIFY(!Json::EraseStable(o, "zz"));
        QCOMPARE(QString::fromStdString(Json::WriteCompact(o)), QString(R"({"a":1,"c":3,"d":4,"e":5})"));
        QCOMPARE(Json::EraseStable(o, std::unordered_set<std::string>{"a", "d", "nope"}), std::size_t(2));
        QCOMPARE(QString::fromStdString(Json::WriteCompact(o)), QString(R"({"c":3,"e":5})"));
        QVERIFY(o.find("e") != o.end()); // lookups still work after the rebuild
    }

    void indentedWriterRoundTrips()
    {
        const char* text = "{\"z\":{\"year\":\"2024\",\"amount\":-12.5,\"date\":1700000000.0,\"n\":3,"
                           "\"note\":\"a \\\"quoted\\\"\\nline\\t\\u00e9\\u0001\",\"ok\":true,\"x\":null,"
                           "\"list\":[1,[],{}]},\"a\":[]}";
        auto v = Json::Parse(text);
        QVERIFY(v);
        const std::string out = Json::WriteIndented(*v);
        // The indented writer puts two spaces before a top-level key, ": " after it, and the
        // opening brace on the same line.
        QVERIFY(out.find("\n  \"z\": {") != std::string::npos);
        auto back = Json::Parse(out);
        QVERIFY(back);
        // The whole tree must compare equal after writing and reading back, including number kinds
        // and key order.
        QVERIFY(*back == *v);
        // a whole double stays a double, an integer stays an integer
        QVERIFY(back->at("z").at("date").is_double());
        QVERIFY(back->at("z").at("n").is_int64());
        // key order kept
        QCOMPARE(back->get_object().begin()->key(), std::string_view("z"));
    }

    void parseFailuresAreReported()
    {
        std::string err;
        // Text that stops after a colon must fail and fill the error string.
        QVERIFY(!Json::Parse("{\"a\":", &err));
        QVERIFY(!err.empty());
        QVERIFY(!Json::Parse(""));
        // A leading UTF-8 byte-order mark is skipped, so "{}" after it parses.
        QVERIFY(Json::Parse("\xEF\xBB\xBF{}")); // byte-order mark
        std::string deep(100000, '[');
        QVERIFY(!Json::Parse(deep)); // depth limit, no stack overflow
    }

    // Asked for, a key named twice in one object fails the read (by default
    // the last of the two is kept); the same key in two objects is no fault.
    void keysNamedTwice()
    {
        // "x" appears once in each of several distinct objects, including array elements, so
        // Refuse must still accept this text.
        const std::string text = R"({"a":{"x":1,"y":{"x":2}},"b":{"x":3},"c":[{"x":4},{"x":5}]})";
        QVERIFY(Json::Parse(text, nullptr, Json::RepeatedKeys::Refuse));
        const std::string twice = R"({"a":{"x":1,"y":2,"x":3}})";
        // Without Refuse the later "x" wins, so 3 is read.
        QCOMPARE(Json::ReadInt(Json::Parse(twice)->as_object().at("a").as_object(), "x", 0), 3);
        std::string err;
        QVERIFY(!Json::Parse(twice, &err, Json::RepeatedKeys::Refuse));
        // The message names the decoded key in quotes.
        QCOMPARE(QString::fromStdString(err), QStringLiteral("the key \"x\" is named twice"));
        // Keys are compared as decoded: an escape does not hide a copy.
        QVERIFY(!Json::Parse(R"({"x":1,"\u0078":2})", nullptr, Json::RepeatedKeys::Refuse));
    }

    // Each text must read as the nearest double (the compiler's reading of
    // the same literal), in one piece and split across two file chunks, and
    // must come back from the writer as the same double in its shortest form.
    void numbersAreReadExactly_data()
    {
        // Columns: the number text, the double the compiler makes of the same literal, and the
        // exact text WriteCompact must produce.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("stamp 1") << QByteArray("1600050887.1920419") << 1600050887.1920419 << QByteArray("1600050887.1920419");
        QTest::newRow("stamp 2") << QByteArray("1600097997.3172467") << 1600097997.3172467 << QByteArray("1600097997.3172467");
        QTest::newRow("stamp 3") << QByteArray("1600080401.9445705") << 1600080401.9445705 << QByteArray("1600080401.9445705");
        QTest::newRow("stamp 4") << QByteArray("1600058821.0567245") << 1600058821.0567245 << QByteArray("1600058821.0567245");
        QTest::newRow("amount") << QByteArray("-1234.56") << -1234.56 << QByteArray("-1234.56");
        QTest::newRow("tenth") << QByteArray("0.1") << 0.1 << QByteArray("0.1");
        QTest::newRow("sum of tenths") << QByteArray("0.30000000000000004") << 0.30000000000000004 << QByteArray("0.30000000000000004");
        // This is the full decimal expansion of the double nearest 0.1; it must read as 0.1 and be
        // written back as "0.1".
        QTest::newRow("exact tenth")
            << QByteArray("0.1000000000000000055511151231257827021181583404541015625") << 0.1 << QByteArray("0.1");
        QTest::newRow("long pi") << QByteArray("3.14159265358979323846264338327950288419716939937510582097494459")
                                 << 3.14159265358979323846264338327950288419716939937510582097494459
                                 << QByteArray("3.141592653589793");
        QTest::newRow("long fraction of a stamp") << QByteArray("1700000000.12345678901234567890123")
                                                  << 1700000000.12345678901234567890123 << QByteArray("1700000000.1234567");
        QTest::newRow("1e23") << QByteArray("1e23") << 1e23 << QByteArray("1e+23");
        // 9.999999999999999e22 rounds to the same double as 1e23, so the shortest form written is
        // "1e+23".
        QTest::newRow("1e23 written long") << QByteArray("9.999999999999999e22") << 1e23 << QByteArray("1e+23");
        QTest::newRow("just below 1e23") << QByteArray("9.999999999999997e22") << 9.999999999999997e22
                                         << QByteArray("9.999999999999997e+22");
        QTest::newRow("1e15 as a double") << QByteArray("1e15") << 1e15 << QByteArray("1e+15");
        // Exponents are read with a capital E, and the writer uses a sign and at least two
        // exponent digits ("1e-07").
        QTest::newRow("1e-7") << QByteArray("1E-7") << 1e-7 << QByteArray("1e-07");
        QTest::newRow("0.99999999999999994") << QByteArray("0.99999999999999994") << 0.99999999999999994
                                             << QByteArray("0.9999999999999999");
        // This rounds up to exactly 1.0. A whole double is written with ".0", which keeps it a
        // double on the next read.
        QTest::newRow("0.99999999999999995") << QByteArray("0.99999999999999995") << 1.0 << QByteArray("1.0");
        QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << 1.7976931348623157e308
                                        << QByteArray("1.7976931348623157e+308");
        QTest::newRow("smallest normal, hard") << QByteArray("2.2250738585072011e-308") << 2.2250738585072011e-308
                                               << QByteArray("2.225073858507201e-308");
        QTest::newRow("smallest subnormal") << QByteArray("4.9e-324") << 4.9e-324 << QByteArray("5e-324");
        // Values below the smallest subnormal become zero instead of failing, and the sign
        // survives ("-1e-400" gives -0.0).
        QTest::newRow("below the smallest") << QByteArray("1e-400") << 0.0 << QByteArray("0.0");
        QTest::newRow("below the smallest, negative") << QByteArray("-1e-400") << -0.0 << QByteArray("-0.0");
        QTest::newRow("negative zero") << QByteArray("-0.0") << -0.0 << QByteArray("-0.0");
        // Digits past the 64-bit range are read as a double, not an integer.
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890") << 123456789012345678901234567890.0
                                        << QByteArray("1.2345678901234568e+29");
    }
    void numbersAreReadExactly()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        QFETCH(QByteArray, written);
        // Compares bit patterns with memcmp, so -0.0 and 0.0 count as different, which == would
        // not do. A non-double always fails.
        const auto same = [&](const Json::value& v) {
            // get_double is called only after is_double, so a value of another kind is not read as
            // a double.
            const double d = v.is_double() ? v.get_double() : 0;
            return v.is_double() && std::memcmp(&d, &expected, sizeof(double)) == 0;
        };
        auto v = Json::Parse(std::string_view(text.constData(), std::size_t(text.size())));
        QVERIFY(v);
        QVERIFY2(same(*v), qPrintable(QString::number(v->is_double() ? v->get_double() : 0, 'g', 17)));

        // The file reader takes 64 KiB at a time: put the number across the border.
        const QByteArray pad(65536 - 10 - text.size() / 2, ' ');
        const QString path = QDir(TestEnv::Home()).filePath("number.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"a\":" + pad + text + "}");
        f.close();
        // Refuse is passed only to show that a file with one key reads fine under it.
        auto fromFile = Json::ParseFile(path, Json::RepeatedKeys::Refuse);
        QVERIFY(fromFile && fromFile->is_object());
        QVERIFY(same(fromFile->get_object().at("a")));

        // The writer must give the shortest text that reads back to the same bits, as listed in
        // the row.
        const std::string out = Json::WriteCompact(*v);
        QCOMPARE(QByteArray::fromStdString(out), written);
        auto back = Json::Parse(out);
        QVERIFY(back && same(*back));
    }

    void numbersBeyondADoubleFailTheRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Every row overflows a double, whether by exponent, by a value just past the largest
        // finite double, or by 400 integer digits.
        QTest::newRow("1e400") << QByteArray(R"({"amount":1e400})");
        QTest::newRow("-1e400") << QByteArray(R"({"amount":-1e400})");
        QTest::newRow("just above the largest") << QByteArray(R"({"amount":1.8e308})");
        QTest::newRow("long digits") << QByteArray("{\"amount\":" + QByteArray(400, '9') + ".5}");
        QTest::newRow("huge exponent") << QByteArray(R"([0.5e99999999999999999999])");
    }
    void numbersBeyondADoubleFailTheRead()
    {
        QFETCH(QByteArray, text);
        std::string err;
        // Parse must fail with a message instead of storing infinity.
        QVERIFY(!Json::Parse(std::string_view(text.constData(), std::size_t(text.size())), &err));
        QVERIFY(!err.empty());
        const QString path = QDir(TestEnv::Home()).filePath("big.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        Json::ParseFailure failure;
        QVERIFY(!Json::ParseFile(path, Json::RepeatedKeys::Refuse, &failure));
        QCOMPARE(int(failure.kind), int(Json::ParseFailure::Kind::NumberOutOfRange));
        QCOMPARE(failure.line, int64_t(1));
    }

    // A refused file says what is wrong and where: the line, and the column
    // counted in characters. The text is also put behind a 64 KiB line, so
    // the fault lies in the second chunk the reader takes.
    void fileFailuresSayWhatAndWhere_data()
    {
        using Kind = Json::ParseFailure::Kind;
        // key is the decoded repeated key and stays empty for other kinds. Lines and columns start
        // at 1.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("key");
        QTest::newRow("syntax") << QByteArray("{\"a\": 1,\n \"b\": x}") << int(Kind::Syntax) << 2 << 7 << "";
        // Columns count characters: the two two-byte letters take one column each, so "nope"
        // starts at column 8, not at byte 10.
        QTest::newRow("syntax after characters of two bytes")
            << QByteArray("{\"\xC3\xA0\xC3\xA8\": nope}") << int(Kind::Syntax) << 1 << 8 << "";
        QTest::newRow("text after the value") << QByteArray("{}\n\n  {}") << int(Kind::Syntax) << 3 << 3 << "";
        QTest::newRow("ends too early") << QByteArray("{\"a\": [1,\n") << int(Kind::Syntax) << 2 << 1 << "";
        QTest::newRow("empty") << QByteArray("") << int(Kind::Syntax) << 1 << 1 << "";
        QTest::newRow("latin-1 byte in a string") << QByteArray("{\"a\":\n\"caf\xE9\"}") << int(Kind::NotUtf8) << 2 << 5 << "";
        // ED A0 80 would encode a UTF-16 surrogate, which UTF-8 forbids. The report is at its
        // first byte, column 8.
        QTest::newRow("surrogate encoded in UTF-8") << QByteArray("{\"a\": \"\xED\xA0\x80\"}") << int(Kind::NotUtf8) << 1 << 8 << "";
        // A UTF-16 byte-order mark is refused as not UTF-8 at the first column.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE{\0}\0", 6) << int(Kind::NotUtf8) << 1 << 1 << "";
        QTest::newRow("number out of range") << QByteArray("{\"a\":\n  [1, 2e999]}") << int(Kind::NumberOutOfRange) << 2 << 7 << "";
        // One bracket past kMaxDepth fails at that bracket, column kMaxDepth + 1.
        QTest::newRow("too deep") << QByteArray(Json::kMaxDepth + 1, '[') + QByteArray(Json::kMaxDepth + 1, ']')
                                  << int(Kind::TooDeep) << 1 << Json::kMaxDepth + 1 << "";
        QTest::newRow("repeated key")
            << QByteArray("{\"actual\": {},\n \"actual\": {}}") << int(Kind::RepeatedKey) << 2 << 2 << "actual";
        QTest::newRow("repeated key in a nested object")
            << QByteArray("{\"actual\": {\"r\": {\"actions\": [{\"a\": 1},\n{\"b\": 1, \"b\": 2}]}}}")
            << int(Kind::RepeatedKey) << 2 << 10 << "b";
        // The prefix {"a": [[[{ is 10 columns. Keys k0 to k9 take 9 columns each and k10 to k39
        // take 10 each, so 10 + 90 + 300 = 400, and the repeated "k33" opens at column 401.
        QByteArray many = "{\"a\": [[[{";
        for (int i = 0; i < 40; ++i)
            many += "\"k" + QByteArray::number(i) + "\": 0, ";
        many += "\"k33\": 1}]]]}";
        QTest::newRow("repeated key among many, deep down") << many << int(Kind::RepeatedKey) << 1 << 401 << "k33";
        // The byte-order mark takes one column, shifting the second "k" from column 10 to 11.
        QTest::newRow("repeated key after a byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"k\": 1, \"k\": 1}") << int(Kind::RepeatedKey) << 1 << 11 << "k";
        QTest::newRow("repeated escaped key") << QByteArray("{\"\\u00e0\": 1, \"\xC3\xA0\": 2}") << int(Kind::RepeatedKey) << 1
                                             << 15 << QString::fromUtf8("\xC3\xA0");
        // The second copy written with escapes: its text is longer than the
        // key, and the place is where its text begins.
        QTest::newRow("repeated key, escaped the second time")
            << QByteArray("{\"\xC3\xA0\": 1, \"\\u00e0\": 2}") << int(Kind::RepeatedKey) << 1 << 10
            << QString::fromUtf8("\xC3\xA0");
        QTest::newRow("repeated key holding a quote") << QByteArray("{\"a\\\"b\": 1,\n  \"a\\u0022b\": 2}")
                                                     << int(Kind::RepeatedKey) << 2 << 3 << "a\"b";
        QTest::newRow("repeated key ending in a backslash") << QByteArray("{\"x\\\\\": 1, \"x\\u005c\": 2}")
                                                           << int(Kind::RepeatedKey) << 1 << 12 << "x\\";
        // The first copy spans columns 2 to 304, and the second opens at column 310. Its escaped
        // text runs to 1806 characters, but the place is still where it begins.
        QTest::newRow("repeated long key, escaped the second time")
            << "{\"" + QByteArray(300, 'k') + "A\": 1, \"" + QByteArray("\\u006b").repeated(300) + "\\u0041\": 2}"
            << int(Kind::RepeatedKey) << 1 << 310 << QString(300, 'k') + "A";
        // Each of the 200 \" pairs is two columns, so the first key runs from column 2 to 403, and
        // the second copy opens at column 409.
        const QByteArray quotes = QByteArray("\\\"").repeated(200);
        QTest::newRow("repeated key of escaped quotes")
            << "{\"" + quotes + "\": 1, \"" + quotes + "\": 2}" << int(Kind::RepeatedKey) << 1 << 409 << QString(200, '"');
        QTest::newRow("repeated key of escaped quotes, shifted by one")
            << "{\"" + quotes + "\": 1, \"x" + quotes + "\": 2,\n \"x" + quotes + "\": 3}" << int(Kind::RepeatedKey)
            << 2 << 2 << "x" + QString(200, '"');
    }
    void fileFailuresSayWhatAndWhere()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, key);
        const QString path = QDir(TestEnv::Home()).filePath("refused.json");
        // Each case runs twice. The second time, 70000 spaces and a newline come first, so the
        // fault lies past the first 64 KiB chunk. The line grows by one and the column stays the
        // same.
        for (const bool behindALongLine : {false, true}) {
            QByteArray content = text;
            int lines = line;
            // Texts that begin with a byte-order mark (0xEF or 0xFF) are left unprefixed, so the
            // mark stays at the start of the file.
            if (behindALongLine && !text.startsWith("\xEF") && !text.startsWith("\xFF")) {
                content = QByteArray(70000, ' ') + "\n" + text;
                ++lines;
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            Json::ParseFailure failure;
            QVERIFY(!Json::ParseFile(path, Json::RepeatedKeys::Refuse, &failure));
            QCOMPARE(int(failure.kind), kind);
            QCOMPARE(failure.line, int64_t(lines));
            QCOMPARE(failure.column, int64_t(column));
            QCOMPARE(QString::fromStdString(failure.key), key);
        }
    }

    // Objects that repeat a key: a data file is refused wherever it stands,
    // while Parse (the settings, the service's answers) keeps the last copy.
    // The same keys in different objects are no repetition.
    void repeatedKeys()
    {
        // "budget" repeats at the top level, and the two copies hold different inner keys.
        const QByteArray repeated = R"({"budget": {"r1": {"amount": 1}}, "budget": {"r2": {"amount": 2}}})";
        const auto kept = Json::Parse(repeated.toStdString());
        QVERIFY(kept);
        // Parse keeps the last copy whole, so only r2 survives.
        QCOMPARE(Json::WriteCompact(*kept), std::string(R"({"budget":{"r2":{"amount":2}}})"));

        const QString path = QDir(TestEnv::Home()).filePath("keys.json");
        const auto parseFile = [&](const QByteArray& text, Json::RepeatedKeys keys) {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(text);
            f.close();
            return Json::ParseFile(path, keys);
        };
        // The same text from a file is refused under Refuse and read under KeepLast.
        QVERIFY(!parseFile(repeated, Json::RepeatedKeys::Refuse));
        QVERIFY(parseFile(repeated, Json::RepeatedKeys::KeepLast));
        const QByteArray distinct =
            R"({"a": {"amount": 1, "b": {"amount": 2}}, "c": [{"amount": 3}, {"amount": 4}], "amount": 5})";
        const auto read = parseFile(distinct, Json::RepeatedKeys::Refuse);
        QVERIFY(read);
        // "amount" appears once in each of several separate objects, so Refuse reads the file
        // exactly as Parse reads the string.
        QCOMPARE(Json::WriteCompact(*read), Json::WriteCompact(*Json::Parse(distinct.toStdString())));
    }

    void integersStayIntegers()
    {
        // 9007199254740993 is 2^53 + 1, which no double holds, so only an integer reading keeps it
        // exact. The last value fits only in uint64.
        auto v = Json::Parse(R"([-0, 9007199254740993, -9223372036854775808, 18446744073709551615])");
        QVERIFY(v);
        const auto& a = v->get_array();
        // "-0" has no fraction or exponent, so it is read as the integer 0, not as a negative-zero
        // double.
        QVERIFY(a[0].is_int64() && a[0].get_int64() == 0); // "-0" is the integer zero
        QCOMPARE(a[1].get_int64(), int64_t(9007199254740993LL));
        QCOMPARE(a[2].get_int64(), std::numeric_limits<int64_t>::min());
        QCOMPARE(a[3].get_uint64(), std::numeric_limits<uint64_t>::max());
        // The writer drops the sign of "-0" and writes every other integer back exactly.
        QCOMPARE(Json::WriteCompact(*v), std::string("[0,9007199254740993,-9223372036854775808,18446744073709551615]"));
    }
};

QM_TEST_MAIN(TestJson)
#include "test_json.moc"
