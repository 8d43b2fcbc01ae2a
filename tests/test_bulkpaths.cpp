// The paths that carry large documents: the text writer when its size
// estimate falls short, saving without disturbing the document, and the
// reference catalog's fast route for plain ASCII.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Json.h"

#include <set>

class TestBulkPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Core state is reset before every slot, so the save and open tests start from a fresh
    // document.
    void init() { Fixture::ResetCore(); }

    void writerRoundTrips_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("escapes far beyond the estimate") << 0;
        QTest::newRow("nesting deeper than the indent table") << 1;
        QTest::newRow("long plain strings and numbers") << 2;
    }
    void writerRoundTrips()
    {
        QFETCH(int, kind);
        Json::value v;
        int depth = 1;
        if (kind == 0) {
            // Every byte escapes to six: the buffer must grow mid-string.
            Json::object o;
            o["ctl"] = std::string(5000, '\x01');
            // Quotes and backslashes each double to two bytes, giving 12000 bytes for these 6000.
            o["mix"] = std::string(3000, '"') + std::string(3000, '\\') + "\n\r\t\b\f";
            v = std::move(o);
        } else if (kind == 1) {
            // There are 150 levels: a leaf object wrapped in 149 arrays. The leaf key sits at
            // depth 150, so its line carries 300 blanks.
            depth = 150;
            Json::value inner = Json::object{{"leaf", 1.5}};
            for (int i = 1; i < depth; ++i)
                inner = Json::array{std::move(inner)};
            v = std::move(inner);
        } else {
            Json::array a;
            // These are 2000 objects mixing integers, values near -1e21, strings of 0 to 96 bytes,
            // booleans and nulls.
            for (int i = 0; i < 2000; ++i)
                a.emplace_back(Json::object{{"n", i}, {"d", i * 0.25 - 1e21}, {"s", std::string(size_t(i % 97), 'x')},
                                            {"b", i % 2 == 0}, {"z", nullptr}});
            v = std::move(a);
        }
        // Boost.JSON's parser refuses nesting beyond its default max_depth of 32, so the limit is
        // raised for the 150-level document.
        boost::json::parse_options opt;
        opt.max_depth = 1000;
        const std::string indented = Json::WriteIndented(v);
        const std::string compact = Json::WriteCompact(v);
        QCOMPARE(boost::json::parse(indented, {}, opt), v);
        QCOMPARE(boost::json::parse(compact, {}, opt), v);
        // The indented form is longer and ends with a newline. The compact form, shown exactly
        // below, has no trailing newline.
        QVERIFY(indented.size() > compact.size());
        QCOMPARE(indented.back(), '\n');
        if (kind == 1) {
            // The leaf sits alone on its line, indented two blanks per level.
            const std::string leafLine = "\n" + std::string(size_t(depth) * 2, ' ') + "\"leaf\": 1.5\n";
            QVERIFY(indented.find(leafLine) != std::string::npos);
        }
    }

    void writerExactText()
    {
        Json::object o;
        o["a"] = "q\"\\\n\x01";
        o["e"] = Json::array();
        o["n"] = Json::array{1, 2.0, -3};
        QCOMPARE(Json::WriteIndented(o),
                 std::string("{\n  \"a\": \"q\\\"\\\\\\n\\u0001\",\n  \"e\": [],\n  \"n\": [\n    1,\n    2.0,\n    -3\n  ]\n}\n"));
        QCOMPARE(Json::WriteCompact(o), std::string("{\"a\":\"q\\\"\\\\\\n\\u0001\",\"e\":[],\"n\":[1,2.0,-3]}"));
    }

    void saveLeavesTheDocumentAsItWas()
    {
        DataLayer::PersistenceReplace(Fixture::Object(
            "{\"actual\":{\"r1\":{\"account\":\"Rent\",\"total\":-5.5,\"year\":\"2024\"}},\"budget\":{},"
            "\"_accounts\":{\"CASH FLOW ADJUST\":{\"type\":1,\"direction\":2}},\"_templates\":[],"
            "\"_config\":{\"realm\":\"x\"}}"));
        // A copy is kept so that the comparison after saving shows the save neither changed nor
        // reordered the document.
        const Json::object before = DataLayer::Persistence();
        const QString path = TestEnv::Documents() + "/bulk.json";
        DataLayer::SetPersistenceFolderItem(path);
        QVERIFY(DataLayer::PersistenceSave());
        QCOMPARE(DataLayer::Persistence(), before);
        // Rows are found again after the save, and the file holds the document.
        QVERIFY(DataLayer::RowFind("actual", "r1"));
        const QByteArray text = Fixture::ReadFile(path);
        // The file holds exactly the indented text of the document, with nothing before or after
        // it.
        QCOMPARE(std::string(text.constData(), size_t(text.size())), Json::WriteIndented(Json::value(before)));
    }

    void openReadsInChunks_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<bool>("accepted");
        // A byte-order mark is skipped only at the very start; after a blank it is refused. Text
        // after the document, or a file cut in half, is refused too.
        QTest::newRow("plain") << QByteArray() << QByteArray("\n") << true;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") << QByteArray() << true;
        QTest::newRow("text after the document") << QByteArray() << QByteArray("\n{}") << false;
        QTest::newRow("cut short") << QByteArray() << QByteArray("CUT") << false;
        QTest::newRow("leading blank") << QByteArray(" ") << QByteArray() << true;
        QTest::newRow("mark after a blank") << QByteArray(" \xEF\xBB\xBF") << QByteArray() << false;
    }
    void openReadsInChunks()
    {
        // Several read chunks long, so values straddle the chunk boundaries.
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, suffix);
        QFETCH(bool, accepted);
        Json::object rows;
        // 20000 rows with notes up to 199 bytes push the text above the 2 MiB checked below, so
        // the file spans several read chunks.
        for (int i = 0; i < 20000; ++i)
            rows["row" + std::to_string(i)] = Json::object{{"account", "Acc " + std::to_string(i % 300)},
                                                           {"reference", "INV-" + std::to_string(i)},
                                                           {"total", i * 1.25},
                                                           {"note", std::string(size_t(i % 200), 'n')}};
        Json::object doc;
        doc["actual"] = std::move(rows);
        doc["_accounts"] = Json::object{{"CASH FLOW ADJUST", Json::object{{"type", 1}, {"direction", 2}}}};
        doc["_config"] = Json::object{{"realm", "r"}};
        std::string text = Json::WriteIndented(doc);
        QVERIFY(text.size() > 2u * (1u << 20));
        QByteArray bytes = prefix + QByteArray(text.data(), qsizetype(text.size()));
        // Chopping off half the bytes leaves an unterminated document.
        if (suffix == "CUT")
            bytes.chop(bytes.size() / 2);
        else
            bytes += suffix;
        const QString path = Fixture::WriteFile(TestEnv::Documents(), "chunks.json", bytes);

        // A marker row that must survive a refused open.
        DataLayer::PersistenceReplace(Json::object{{"actual", Json::object{{"keep", Json::object()}}}});
        QCOMPARE(DataLayer::PersistenceOpen(path), accepted);
        if (accepted) {
            // An accepted open replaces the document with all 20000 rows and shows no message.
            QCOMPARE(Json::FindObject(DataLayer::Persistence(), "actual")->size(), std::size_t(20000));
            const Json::object* row = DataLayer::RowFind("actual", "row19999");
            QVERIFY(row);
            QCOMPARE(Json::ReadString(*row, "reference"), QStringLiteral("INV-19999"));
            QCOMPARE(Json::ReadDouble(*row, "total", 0), 19999 * 1.25);
            QCOMPARE(ScriptedDialogs::Instance().messages.size(), 0);
        } else {
            // Refused with a message; the open document is left as it was.
            QVERIFY(DataLayer::RowFind("actual", "keep"));
            QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        }
    }

    void openTinyFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // {} is the smallest accepted file. An empty file, a mark alone, or { alone are refused.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("two bytes") << QByteArray("{}") << true;
        QTest::newRow("mark and two bytes") << QByteArray("\xEF\xBB\xBF{}") << true;
        QTest::newRow("one byte") << QByteArray("{") << false;
    }
    void openTinyFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const QString path = Fixture::WriteFile(TestEnv::Documents(), "tiny.json", bytes);
        QCOMPARE(DataLayer::PersistenceOpen(path), accepted);
        // Even a document opened as {} comes back with its actual table.
        if (accepted)
            QVERIFY(Json::FindObject(DataLayer::Persistence(), "actual")); // completed
    }

    void referenceKeysMatchTheUnicodeUpperCase()
    {
        // Plain ASCII references sit next to non-ASCII letters and ligatures, so the catalog's
        // ASCII route and its general route are both exercised. The expected set is built with
        // QString::toUpper.
        const char* refs[] = {"inv-1",  "Inv-1",  "po 7 a", "Straße", "été",   "ǆemal", "x\tz",
                              "ABC~`!", "mIxEd9", "ﬁle",    "  pad ", "ı-dot", "ÿ",     "plain"};
        Json::object rows;
        int i = 0;
        for (const char* r : refs)
            rows["r" + std::to_string(i++)] = Json::object{{"reference", r}};
        // A numeric reference and an empty one stay out of the catalog, since the expected set
        // holds neither.
        rows["n1"] = Json::object{{"reference", 5}};
        rows["n2"] = Json::object{{"reference", ""}};
        Json::object doc;
        doc["actual"] = std::move(rows);
        DataLayer::PersistenceReplace(std::move(doc));
        Quillmont::ReferencesCatalogLoad();

        std::set<std::string> expected;
        for (const char* r : refs)
            expected.insert(Json::ToStd(QString::fromUtf8(r).toUpper()));
        std::set<std::string> got;
        for (const QString& r : Quillmont::References())
            got.insert(Json::ToStd(r));
        QCOMPARE(got, expected);
    }
};

QM_TEST_MAIN(TestBulkPaths)
#include "test_bulkpaths.moc"
