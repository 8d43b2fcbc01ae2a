// qm_bench: times the data layer and the reports on generated files of
// 10,000 and 100,000 rows (1,000,000 with --million), each beside the floor
// measured in the same run, and the peak memory of opening a file.
//
//   qm_bench [--million] [--rows N[,N...]] [--runs R] [--seed S] [--no-peak] [--breakdown]
//
//   --breakdown also times the single steps of open and save.
//
// Internal modes (a fresh process each, for the peak memory):
//   qm_bench --peak-open FILE    opens FILE through the data layer
//   qm_bench --peak-parse FILE   reads and parses FILE with Boost.JSON alone
#include "BenchUtil.h"
#include "Generator.h"
#include "GridBench.h"

#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/QuillmontCategorize.h"
#include "data/QuillmontPivot.h"
#include "data/QuillmontSummary.h"
#include "data/Settings.h"
#include "data/Utils.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <boost/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------ setup

QString g_home;

// Points HOME and the XDG folders at a fresh temporary folder so that the
// settings, the log and the data files never touch the user's own.
bool PointHomeToTemp()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm_bench_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    const std::string home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    g_home = QString::fromStdString(home);
    QDir().mkpath(g_home + "/Documents");
    return true;
}

// ------------------------------------------------------------------ floors

std::optional<std::string> ReadAll(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data(std::size_t(st.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

// Read and parse with Boost.JSON alone; the value is destroyed at the end,
// as opening a file destroys the document it replaces.
double BareParse(const QString& path)
{
    auto text = ReadAll(path);
    if (!text)
        return 0;
    boost::json::value v = boost::json::parse(*text);
    return double(v.as_object().size());
}

// Serialize with Boost.JSON alone and write the text to disk (synced, as a
// safe save must be).
bool BareSerializeWrite(const Json::object& doc, const QString& path)
{
    const std::string text = boost::json::serialize(doc);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    const bool ok = done == text.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

inline void ReadDateAndAmount(const Json::object& row, int64_t& dates, double& amounts)
{
    dates += Json::ReadInt(row, "year", 0) * 10000 + Json::ReadInt(row, "month", 0) * 100
        + Json::ReadInt(row, "day", 0);
    amounts += Json::ReadDouble(row, "amount", 0);
}

// One plain pass over every row of every topic reading its cash date and amount.
double PlainPass(const Json::object& doc)
{
    int64_t dates = 0;
    double amounts = 0;
    for (const auto& top : doc) {
        if (!DataLayer::IsTopicKey(top.key()))
            continue;
        const Json::object* rows = top.value().if_object();
        if (!rows)
            continue;
        for (const auto& r : *rows)
            if (const Json::object* row = r.value().if_object())
                ReadDateAndAmount(*row, dates, amounts);
    }
    return double(dates) + amounts;
}

double PlainPassArray(const Json::array& rows)
{
    int64_t dates = 0;
    double amounts = 0;
    for (const Json::value& v : rows)
        if (const Json::object* row = v.if_object())
            ReadDateAndAmount(*row, dates, amounts);
    return double(dates) + amounts;
}

// The analytics window's input: a copy of every non-converted row with its topic.
Json::array AnalyticsRows(const Json::object& doc)
{
    Json::array out;
    for (const auto& top : doc) {
        if (!DataLayer::IsTopicKey(top.key()))
            continue;
        const Json::object* rows = top.value().if_object();
        if (!rows)
            continue;
        for (const auto& r : *rows) {
            const Json::object* row = r.value().if_object();
            if (!row || Json::ReadBool(*row, "converted", false))
                continue;
            Json::object copy = *row;
            copy["topic"] = top.key();
            out.emplace_back(std::move(copy));
        }
    }
    return out;
}

// ------------------------------------------------------------------ breakdown

// The steps of opening and saving a file timed one by one, with the public
// routines the data layer itself is made of, and the page faults each causes
// (--breakdown).
void Breakdown(std::size_t n, const QString& path, const QString& floorPath, int runs)
{
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    std::optional<std::string> bytes;
    std::string text;
    std::vector<Step> steps = {
        {"PersistenceOpen (all of it)", [&] { DataLayer::PersistenceOpen(path); }},
        {"  Json::ParseFile", [&] { Bench::Consume(double(Json::ParseFile(path, Json::RepeatedKeys::Refuse)->as_object().size())); }},
        {"  recent-list write (made soon after)", [&] { SettingsManagement::SettingsLastOpenedFilesAdd(path); }},
        {"  (walk) DataModelUpdate", [&] { Quillmont::DataModelUpdate(); }},
        {"  (walk) AccountsCatalogLoad", [&] { Quillmont::AccountsCatalogLoad(); }},
        {"  (walk) ReferencesCatalogLoad", [&] { Quillmont::ReferencesCatalogLoad(); }},
        {"  (walk) CatalogsLoad (both)", [&] { Quillmont::CatalogsLoad(); }},
        {"  (walk) DataChangedLocallyDetect", [&] { DataLayer::DataChangedLocallyDetect(); }},
        {"bare read of the whole file", [&] { bytes = ReadAll(path); }},
        {"bare boost::json::parse of it",
         [&] { Bench::Consume(double(boost::json::parse(*bytes).as_object().size())); }},
        {"Json::WriteIndented",
         [&] {
             // Moved into a value and back, as the data layer does: no copy.
             Json::value doc(std::move(DataLayer::Persistence()));
             text = Json::WriteIndented(doc);
             DataLayer::Persistence() = std::move(doc.as_object());
         }},
        {"Utils::WriteFileAtomically",
         [&] { Utils::WriteFileAtomically(floorPath, QByteArray::fromRawData(text.data(), qsizetype(text.size()))); }},
        {"boost::json::serialize", [&] { text = boost::json::serialize(DataLayer::Persistence()); }},
        {"write + fsync of that", [&] {
             const QByteArray native = QFile::encodeName(floorPath);
             const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             if (fd >= 0) {
                 Bench::Consume(double(::write(fd, text.data(), text.size())));
                 ::fsync(fd);
                 ::close(fd);
             }
         }},
    };
    std::vector<std::vector<double>> ms(steps.size()), faults(steps.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const int64_t before = Bench::MinorFaults();
            ms[k].push_back(Bench::TimeMs(steps[k].run));
            faults[k].push_back(double(Bench::MinorFaults() - before));
        }
    for (std::size_t k = 0; k < steps.size(); ++k)
        std::printf("%-8zu    step: %-34s %9.2f ms %9.0f page faults\n", n, steps[k].name, Bench::Median(ms[k]),
                    Bench::Median(faults[k]));
    std::printf("%-8zu    indented text %s, compact text %s\n", n,
                Bench::FormatBytes(int64_t(Json::WriteIndented(DataLayer::Persistence()).size())).c_str(),
                Bench::FormatBytes(int64_t(text.size())).c_str());
}

// ------------------------------------------------------------------ peak memory

int PeakChild(const QString& mode, const QString& path)
{
    SettingsManagement::SettingsLoad();
    const int64_t before = Bench::ProcStatusBytes("VmHWM");
    double keep = 0;
    if (mode == "--peak-open") {
        if (!DataLayer::PersistenceOpen(path))
            return 1;
        keep = double(DataLayer::Persistence().size());
    } else {
        auto text = ReadAll(path);
        if (!text)
            return 1;
        boost::json::value v = boost::json::parse(*text);
        keep = double(v.as_object().size());
        const int64_t after = Bench::ProcStatusBytes("VmHWM");
        std::printf("%lld %lld\n", (long long)before, (long long)after);
        Bench::Consume(keep);
        return 0;
    }
    const int64_t after = Bench::ProcStatusBytes("VmHWM");
    std::printf("%lld %lld\n", (long long)before, (long long)after);
    Bench::Consume(keep);
    return 0;
}

int64_t PeakOf(const QString& mode, const QString& path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {mode, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    long long before = 0, after = 0;
    if (std::sscanf(p.readAllStandardOutput().constData(), "%lld %lld", &before, &after) != 2)
        return -1;
    return after - before;
}

// ------------------------------------------------------------------ main run

struct Options {
    std::vector<std::size_t> sizes{10000, 100000};
    int runs = 0; // 0: chosen by size
    uint64_t seed = 1;
    bool peak = true;
    bool breakdown = false;
    std::size_t gridRows = 25000; // 0: no grid figures
};

int Usage()
{
    std::fprintf(stderr, "usage: qm_bench [--million] [--rows N[,N...]] [--runs R] [--seed S] [--no-peak] [--breakdown]\n"
                         "                [--grid-rows N] [--no-grid] [--only-grid]\n");
    return 2;
}

void RunSize(std::size_t n, const Options& opt)
{
    Bench::GeneratorOptions gen;
    gen.rows = n;
    gen.seed = opt.seed;
    const QString path = g_home + "/Documents/bench_" + QString::number(n) + ".json";
    const QString floorPath = g_home + "/Documents/bench_" + QString::number(n) + "_floor.json";
    const int64_t size = Bench::WriteDocumentFile(path, Bench::GenerateDocument(gen));
    if (size < 0) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    const int runs = opt.runs > 0 ? opt.runs : n >= 1000000 ? 3 : n >= 100000 ? 5 : 9;
    std::printf("-- %zu rows, file %s, %d runs each\n", n, Bench::FormatBytes(size).c_str(), runs);

    // Opening at start-up: the document is empty before, and both sides
    // free what they built at the end of the run.
    const auto open = [&] {
        if (!DataLayer::PersistenceOpen(path)) {
            std::fprintf(stderr, "open failed\n");
            std::exit(1);
        }
    };
    Bench::Measure(
        n, "open (PersistenceOpen)", runs,
        [&] {
            open();
            DataLayer::PersistenceReplace(Json::object());
        },
        "read + boost::json::parse", [&] { Bench::Consume(BareParse(path)); }, {1.2});
    // Opening a file over an open one also frees the old document, which
    // has to outlive the parse of the new file (a damaged file leaves the
    // open document as it was). Shown for scale, no target.
    open();
    Bench::Measure(n, "  open over an open document", runs, open, "read + boost::json::parse",
            [&] { Bench::Consume(BareParse(path)); }, {});

    // The document now holds the file, and the file is the current one.
    Bench::Measure(
        n, "save (PersistenceSave)", runs,
        [&] {
            if (!DataLayer::PersistenceSave()) {
                std::fprintf(stderr, "save failed\n");
                std::exit(1);
            }
        },
        "boost::json::serialize + write", [&] { BareSerializeWrite(DataLayer::Persistence(), floorPath); },
        {1.5});

    const Json::object& doc = DataLayer::Persistence();
    const auto plain = [&] { Bench::Consume(PlainPass(doc)); };
    const char* plainName = "plain pass (date, amount)";
    static const char* kRes[] = {"year", "month", "day"};
    for (int r = 0; r < 3; ++r)
        Bench::Measure(
            n, std::string("cash-flow summary by ") + kRes[r], runs,
            [&] { Bench::Consume(double(Quillmont::Summarize(doc, r).size())); }, plainName, plain, {3.0});
    Bench::Measure(
        n, "pivot by month", runs,
        [&] { Bench::Consume(double(Quillmont::Pivotize(doc, 1, 3, 2, 2).periods.size())); }, plainName, plain,
        {3.0});
    const Json::array analytics = AnalyticsRows(doc);
    Bench::Measure(
        n, "categorisation by account", runs,
        [&] {
            Bench::Consume(double(Quillmont::Categorize(doc, analytics, Quillmont::kCategoryAccount, true, 0).size()));
        },
        "plain pass over the same rows", [&] { Bench::Consume(PlainPassArray(analytics)); }, {3.0});
    Bench::Measure(
        n, "catalog rebuild (accounts+refs)", runs, [&] { Quillmont::CatalogsLoad(); },
        plainName, plain, {1.5});

    if (opt.breakdown)
        Breakdown(n, path, floorPath, runs);

    if (opt.peak) {
        // A fresh process opens the file as a second copy of the program
        // would: this one lets go of it first.
        DataLayer::ReleaseDataFile();
        const int64_t peakOpen = PeakOf("--peak-open", path);
        const int64_t peakParse = PeakOf("--peak-parse", path);
        const double ratio = size > 0 && peakOpen >= 0 ? double(peakOpen) / double(size) : 0;
        Bench::PrintText(n, "peak memory of open (VmHWM)", Bench::FormatBytes(peakOpen), Bench::FormatBytes(size),
                         "file size", ratio, {4.0});
        Bench::PrintText(n, "  (bare read + parse, for scale)", Bench::FormatBytes(peakParse),
                         Bench::FormatBytes(size), "file size",
                         size > 0 && peakParse >= 0 ? double(peakParse) / double(size) : 0, {});
    }
    std::fflush(stdout);
    DataLayer::PersistenceReplace(Json::object());
    DataLayer::SetPersistenceFolderItem(QString());
    DataLayer::ReleaseDataFile();
    QFile::remove(path);
    QFile::remove(floorPath);
}

} // namespace

int main(int argc, char** argv)
{
    if (!PointHomeToTemp()) {
        std::fprintf(stderr, "cannot make a temporary home folder\n");
        return 1;
    }
    int rc = 0;
    const bool peakChild = argc == 3 && (std::string(argv[1]) == "--peak-open" || std::string(argv[1]) == "--peak-parse");
    if (peakChild) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        rc = PeakChild(args[1], args[2]);
    } else {
        // The grid figures need widgets; they are drawn off screen unless
        // a platform is asked for.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || !*platform)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        const QStringList args = app.arguments();
        Options opt;
        bool bad = false;
        for (int i = 1; i < args.size() && !bad; ++i) {
            const QString a = args[i];
            bool ok = true;
            if (a == "--million") {
                opt.sizes.push_back(1000000);
            } else if (a == "--breakdown") {
                opt.breakdown = true;
            } else if (a == "--no-grid") {
                opt.gridRows = 0;
            } else if (a == "--only-grid") {
                opt.sizes.clear();
            } else if (a == "--grid-rows" && i + 1 < args.size()) {
                opt.gridRows = args[++i].toULongLong(&ok);
                bad = !ok;
            } else if (a == "--no-peak") {
                opt.peak = false;
            } else if (a == "--rows" && i + 1 < args.size()) {
                opt.sizes.clear();
                for (const QString& s : args[++i].split(',')) {
                    opt.sizes.push_back(s.toULongLong(&ok));
                    bad = bad || !ok || opt.sizes.back() == 0;
                }
            } else if (a == "--runs" && i + 1 < args.size()) {
                opt.runs = args[++i].toInt(&ok);
                bad = !ok || opt.runs < 1;
            } else if (a == "--seed" && i + 1 < args.size()) {
                opt.seed = args[++i].toULongLong(&ok);
                bad = !ok;
            } else {
                bad = true;
            }
        }
        if (bad) {
            rc = Usage();
        } else {
#ifndef NDEBUG
            std::printf("note: not a Release build; take figures from a Release build\n");
#endif
            SettingsManagement::SettingsLoad();
            Bench::PrintHeader();
            for (std::size_t n : opt.sizes)
                RunSize(n, opt);
            if (opt.gridRows > 0)
                Bench::RunGrid({opt.gridRows, opt.runs > 0 ? opt.runs : Bench::GridOptions{}.runs, opt.seed,
                                g_home + "/Documents"});
            std::printf(Bench::AllMet() ? "all targets met\n" : "some targets MISSED\n");
        }
    }
    QDir(g_home).removeRecursively();
    return rc;
}
