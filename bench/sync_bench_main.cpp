// qm_bench_sync: what a sync costs on a document of four topics of 10,000
// rows each, in step with the tests' service (run on 127.0.0.1 in this
// process): the requests it sends, the rows the service lists, its time,
// and the size of what the document keeps of the service ("_syncState").
//
//   qm_bench_sync [--rows N] [--runs R]
//
//   --rows N   rows per topic (10,000 by default)
//   --runs R   syncs per figure (9 by default); the median is shown
//
// Figures:
// - a sync with nothing to do;
// - a sync that sends one row changed here;
// - the same once a day, when every topic is listed whole (for scale);
// - a sync with nothing to do after the service's counter was set back
//   below the stamps of one topic's rows (the rows kept), once a sync that
//   sent a row has seen it.
#include "BenchUtil.h"
#include "FakeSyncService.h"

#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "9876543210-1111222233334444-55555";

bool PointHomeToTemp(QString& home)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm_bench_sync_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (pattern + "/.local/state").c_str(), 1);
    home = QString::fromStdString(pattern);
    QDir().mkpath(home + "/Documents");
    return true;
}

// The same rows on the service and in the document, stamped 1, 2, ... in
// topic order; the document has listed every topic up to its newest row.
void Populate(FakeSyncService& server, Json::object& doc, std::size_t perTopic)
{
    const char* topics[] = {"budget", "prospect", "order", "actual"};
    server.stamp = 0;
    Json::object stamps;
    for (const char* topic : topics) {
        Json::object rows;
        for (std::size_t i = 0; i < perTopic; ++i) {
            Json::object row;
            row["account"] = "ACC" + std::to_string(i % 300);
            row["reference"] = "INV-" + std::to_string(i);
            row["transactionid"] = "";
            row["note"] = "row " + std::to_string(i) + " of " + topic;
            row["amount"] = double(i % 997) * 1.25;
            row["year"] = 2024;
            row["month"] = int(i % 12) + 1;
            row["day"] = int(i % 28) + 1;
            row["lastedit"] = 1700000000.0 + double(i);
            const std::string id = std::string(topic) + "-" + std::to_string(i);
            server.Put(QString::fromLatin1(topic), QString::fromStdString(id), row);
            row["_lastSync"] = server.stamp;
            rows[id] = std::move(row);
        }
        doc[topic] = std::move(rows);
        stamps[topic] = server.stamp;
    }
    doc["_accounts"] = Json::object();
    doc["_templates"] = Json::array();
    Json::object config;
    config["realm"] = "bench";
    doc["_config"] = std::move(config);
    doc["_lastSync"] = server.stamp;
    doc["_lastSyncByTopic"] = std::move(stamps);
    Json::object state;
    state["wholeListedOn"] = Utils::Now();
    doc["_syncState"] = std::move(state);
}

struct SyncFigure {
    double ms = 0;
    qsizetype requests = 0;
    qsizetype rowsListed = 0;
};

// One sync to its end: its time, the requests the service got, the rows
// it listed (one stamp line each).
SyncFigure OneSync(FakeSyncService& server, QStringList& log)
{
    const qsizetype before = server.requests.size();
    log.clear();
    QElapsedTimer t;
    t.start();
    DataLayer::PersistenceSyncDownStart();
    while (DataLayer::SyncStatusSyncing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    SyncFigure f;
    f.ms = double(t.nsecsElapsed()) / 1e6;
    while (Communications::ConnectionsInFlight() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    f.requests = server.requests.size() - before;
    for (const QString& line : log)
        f.rowsListed += line.contains(QLatin1String(" : LastSync : ")) ? 1 : 0;
    return f;
}

qsizetype StateBytes()
{
    const Json::value* state = Json::Find(DataLayer::Persistence(), "_syncState");
    return state ? qsizetype(Json::WriteCompact(*state).size()) : 0;
}

void Report(const char* what, const std::vector<SyncFigure>& runs)
{
    std::vector<double> ms;
    for (const SyncFigure& f : runs)
        ms.push_back(f.ms);
    const SyncFigure& last = runs.back();
    std::printf("| %s | %.1f | %lld | %lld | %lld |\n", what, Bench::Median(ms), (long long)last.requests,
                (long long)last.rowsListed, (long long)StateBytes());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QString home;
    if (!PointHomeToTemp(home)) {
        std::fprintf(stderr, "cannot make a temporary home folder\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    std::size_t perTopic = 10000;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        if (args[i] == "--rows" && ok)
            perTopic = args[++i].toULongLong(&ok);
        else if (args[i] == "--runs" && ok)
            runs = args[++i].toInt(&ok);
        else
            ok = false;
        if (!ok || perTopic == 0 || runs <= 0) {
            std::fprintf(stderr, "usage: qm_bench_sync [--rows N] [--runs R]\n");
            return 2;
        }
    }

    FakeSyncService server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start the service\n");
        return 1;
    }
    server.apiKey = kKey;
    SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(kKey));
    Communications::SetURL(server.BaseUrl());
    QStringList log;
    Utils::SetLogOn(true);
    Utils::SetLogWindowHook([&log](const QString& line) { log << line; });
    SyncEngine::Install();

    Json::object doc;
    Populate(server, doc, perTopic);
    const QString file = QDir(home).filePath("Documents/bench_sync.json");
    DataLayer::PersistenceReplace(std::move(doc));
    DataLayer::SetRealm(QStringLiteral("bench"));
    DataLayer::SetPersistenceFolderItem(file);
    if (!DataLayer::PersistenceSave()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }

    std::printf("4 topics of %zu rows, median of %d syncs\n\n", perTopic, runs);
    std::printf("| sync | median ms | requests | rows listed | _syncState bytes |\n|---|---:|---:|---:|---:|\n");
    std::vector<SyncFigure> figures;
    OneSync(server, log); // warm-up
    for (int i = 0; i < runs; ++i)
        figures.push_back(OneSync(server, log));
    Report("nothing to do", figures);

    // Each sync sends one row changed here.
    figures.clear();
    for (int i = 0; i < runs; ++i) {
        Json::object* changed = DataLayer::RowFind("budget", "budget-" + std::to_string(i));
        if (!changed) {
            std::fprintf(stderr, "no row to change\n");
            return 1;
        }
        (*changed)["note"] = "changed " + std::to_string(i);
        DataLayer::PersistenceMarkAsChanged(*changed);
        figures.push_back(OneSync(server, log));
    }
    Report("one row changed here", figures);

    figures.clear();
    for (int i = 0; i < runs; ++i) {
        Json::value& state = DataLayer::Persistence()["_syncState"];
        if (state.is_object())
            state.as_object()["wholeListedOn"] = 0.0;
        figures.push_back(OneSync(server, log));
    }
    Report("the day's whole listing (for scale)", figures);

    // The counter goes back below every stamp of the last topic, its rows
    // kept; a row sent shows it to this document.
    server.CounterBack(server.stamp - int64_t(perTopic) + 1);
    Json::object* row = DataLayer::RowFind("actual", "actual-0");
    if (!row) {
        std::fprintf(stderr, "no row to change\n");
        return 1;
    }
    (*row)["note"] = "changed";
    DataLayer::PersistenceMarkAsChanged(*row);
    OneSync(server, log);
    figures.clear();
    for (int i = 0; i < runs; ++i)
        figures.push_back(OneSync(server, log));
    Report("nothing to do, the counter set back below 10,000 rows kept", figures);

    QDir(home).removeRecursively();
    return 0;
}
