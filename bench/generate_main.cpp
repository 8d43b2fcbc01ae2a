// qm_bench_generate: writes a realistic data file.
//   qm_bench_generate --rows N [--seed S] [--years Y] [--accounts A] --out FILE
#include "Generator.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// Reads option and value pairs from the command line into the generator's options and an output
// path, then generates the document, writes it to that path and prints its row count and byte
// size. An unknown option, a missing or non-numeric value, no output path, or years or accounts
// below one print the usage and return 2; a failed write returns 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::GeneratorOptions opt;
    QString out;
    const QStringList args = app.arguments();
    auto usage = [] {
        std::fprintf(stderr, "usage: qm_bench_generate --rows N [--seed S] [--years Y] [--accounts A] --out FILE\n");
        return 2;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // Every option takes a value, so an option given last with nothing after it is refused.
        if (i + 1 >= args.size())
            return usage();
        const QString v = args[++i];
        bool ok = true;
        if (a == "--rows")
            opt.rows = v.toULongLong(&ok);
        else if (a == "--seed")
            opt.seed = v.toULongLong(&ok);
        else if (a == "--years")
            opt.years = v.toInt(&ok);
        else if (a == "--accounts")
            opt.accounts = v.toInt(&ok);
        else if (a == "--out")
            out = v;
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (out.isEmpty() || opt.years < 1 || opt.accounts < 1)
        return usage();
    const int64_t size = Bench::WriteDocumentFile(out, Bench::GenerateDocument(opt));
    // A negative size is taken as a failed write.
    if (size < 0) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %zu rows, %lld bytes\n", qPrintable(out), opt.rows, (long long)size);
    return 0;
}
