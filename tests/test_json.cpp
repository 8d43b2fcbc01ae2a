#include "TestMain.h"

#include "data/Json.h"

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersFollowTheReadingRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::newRow("int") << R"({"v":2024})" << qint64(2024) << 2024.0;
        QTest::newRow("digit string") << R"({"v":"2024"})" << qint64(2024) << 2024.0;
        QTest::newRow("padded string") << R"({"v":" 07 "})" << qint64(7) << 7.0;
        QTest::newRow("double") << R"({"v":1700000000.75})" << qint64(1700000000) << 1700000000.75;
        QTest::newRow("negative") << R"({"v":-1})" << qint64(-1) << -1.0;
        QTest::newRow("text") << R"({"v":"abc"})" << qint64(-99) << -99.0;
        QTest::newRow("bool") << R"({"v":true})" << qint64(-99) << -99.0;
        QTest::newRow("null") << R"({"v":null})" << qint64(-99) << -99.0;
        QTest::newRow("object") << R"({"v":{}})" << qint64(-99) << -99.0;
        QTest::newRow("missing") << R"({})" << qint64(-99) << -99.0;
        QTest::newRow("huge double") << R"({"v":1e300})" << qint64(-99) << 1e300;
    }
    void readersFollowTheReadingRules()
    {
        QFETCH(QString, json);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        auto v = Json::Parse(json.toStdString());
        QVERIFY(v && v->is_object());
        QCOMPARE(Json::ReadInt(v->get_object(), "v", -99), asInt);
        QCOMPARE(Json::ReadDouble(v->get_object(), "v", -99), asDouble);
    }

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
        QVERIFY(out.find("\n  \"z\": {") != std::string::npos);
        auto back = Json::Parse(out);
        QVERIFY(back);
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
        QVERIFY(!Json::Parse("{\"a\":", &err));
        QVERIFY(!err.empty());
        QVERIFY(!Json::Parse(""));
        QVERIFY(Json::Parse("\xEF\xBB\xBF{}")); // byte-order mark
        std::string deep(100000, '[');
        QVERIFY(!Json::Parse(deep)); // depth limit, no stack overflow
    }
};

QM_TEST_MAIN(TestJson)
#include "test_json.moc"
