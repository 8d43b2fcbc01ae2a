#include "GridBench.h"

#include "BenchUtil.h"
#include "Generator.h"

#include "data/AppState.h"
#include "data/DataLayer.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

namespace {

constexpr std::string_view kTopic = "actual";

// A generated document whose "actual" topic holds exactly rows rows (the
// first ones the generator made; the other topics stay as generated).
Json::object DocumentWithTopicOf(std::size_t rows, uint64_t seed)
{
    GeneratorOptions gen;
    gen.seed = seed;
    gen.rows = rows * 5 / 2 + 1000; // "actual" takes about 40 % of the rows
    for (;;) {
        Json::object doc = GenerateDocument(gen);
        Json::object& all = doc[kTopic].as_object();
        if (all.size() >= rows) {
            Json::object kept;
            kept.reserve(rows);
            for (auto& kv : all) {
                if (kept.size() == rows)
                    break;
                kept.emplace(kv.key(), std::move(kv.value()));
            }
            doc[kTopic] = std::move(kept);
            return doc;
        }
        gen.rows += gen.rows / 4;
    }
}

// The floor: one plain pass over the topic's rows reading every field the
// grid's filters read (converted, cash date, stage, total, the four texts
// of the search) and summing the amounts.
double TopicPass(const Json::object& rows)
{
    double sum = 0;
    std::size_t seen = 0;
    for (const auto& kv : rows) {
        const Json::object* row = kv.value().if_object();
        if (!row)
            continue;
        seen += std::size_t(Json::ReadBool(*row, "converted", false));
        seen += std::size_t(Json::ReadInt(*row, "year", 0) + Json::ReadInt(*row, "month", 0)
                            + Json::ReadInt(*row, "day", 0));
        seen += std::size_t(Json::ReadBool(*row, "stage", false));
        for (const char* key : {"account", "reference", "transactionid", "note"})
            seen += Json::ReadStringView(*row, key).size();
        sum += Json::ReadDouble(*row, "amount", 0) + Json::ReadDouble(*row, "total", 0);
    }
    return sum + double(seen);
}

// What a key press in a line edit does, character keys only.
void TypeKey(QLineEdit* field, char c)
{
    const QString text(QChar::fromLatin1(c));
    const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : int(QChar::fromLatin1(c).toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

} // namespace

void RunGrid(const GridOptions& opt)
{
    const QString path = opt.folder + "/bench_grid_" + QString::number(opt.rows) + ".json";
    const int64_t size = WriteDocumentFile(path, DocumentWithTopicOf(opt.rows, opt.seed));
    // The main window as the program opens it: the file read shows it, and
    // its start lists the topic "actual".
    OperationsWindow::InstallHooks();
    if (size < 0 || !DataLayer::PersistenceOpen(path)) {
        std::fprintf(stderr, "could not write or open %s\n", qPrintable(path));
        std::exit(1);
    }
    OperationsWindow* window = OperationsWindow::Instance();
    window->resize(1400, 900);
    QApplication::processEvents();
    MainDataViewContainer* grid = window->MainDataView();
    const std::size_t n = opt.rows;
    std::printf("-- grid: topic \"actual\" of %zu rows (file %s), %d runs each, platform %s\n", n,
                FormatBytes(size).c_str(), opt.runs, qPrintable(QApplication::platformName()));

    QLineEdit* search = grid->FreeTextSearchField();
    const auto floor = [] { Consume(TopicPass(Quillmont::TopicItemsGet(kTopic))); };
    const char* floorName = "plain pass (filter fields, amounts)";
    const Target target{3.0, 50.0};

    // Opening the file or switching to the topic: the whole list rebuilt.
    Measure(
        n, "grid refill (load/filter/sort/sums)", opt.runs,
        [&] { grid->SetTopic(QString::fromLatin1(kTopic.data(), qsizetype(kTopic.size()))); }, floorName, floor,
        target);
    std::printf("%-8s    %zu rows listed, sums %s / %s\n", "", grid->Model()->Ids().size(),
                qPrintable(grid->AmountSum()->text()), qPrintable(grid->TotalSum()->text()));
    // For scale: the same with the view laid out and painted on screen.
    Measure(
        n, "  refill + layout + paint", opt.runs,
        [&] {
            grid->SetTopic(QString::fromLatin1(kTopic.data(), qsizetype(kTopic.size())));
            grid->repaint();
        },
        floorName, floor, {});

    // One key typed in the search field, to the list and sums showing the
    // result. The field's 300 ms pause before the refill is left out: the
    // refill is called as the pause's timer calls it.
    struct Stroke {
        const char* name;
        const char* before;
        char typed;
    };
    const Stroke strokes[] = {
        {"search keystroke, first letter", "", 'r'},
        {"search keystroke, narrowing", "inv-202", '3'},
    };
    for (const Stroke& s : strokes) {
        Measure(
            n, s.name, opt.runs,
            [&] {
                TypeKey(search, s.typed);
                grid->DataViewListBoxRowsPresent();
            },
            floorName, floor, target,
            [&] {
                // The field holds the text typed so far, its list shown.
                search->setText(QString::fromLatin1(s.before));
                grid->DataViewListBoxRowsPresent();
                search->end(false);
            });
        std::printf("%-8s    \"%s\" -> \"%s\": %zu rows listed\n", "", s.before, qPrintable(search->text()),
                    grid->Model()->Ids().size());
    }

    DataLayer::SetPersistenceDirty(false);
    window->close();
    AppState::InstallMainWindowHooks({});
    DataLayer::PersistenceReplace(Json::object());
    DataLayer::SetPersistenceFolderItem(QString());
    DataLayer::ReleaseDataFile();
    QFile::remove(path);
}

} // namespace Bench
