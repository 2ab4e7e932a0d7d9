// Times the parameter browser's search on one keystroke over 10,000
// parameters against grep -ci over the same four columns written to a file,
// in the same run (target: ratio <= 2), and the model side of opening the
// browser: reading Params.kini and filling the table (target for the whole
// opening: <= 100 ms).
//
//   bench_paramfilter [parameters=10000]

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/KIniFile.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"

#include "common/KBench.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace KBench;

constexpr int cRuns = 15;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = IntArgument(argc, argv, 1, 10000);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString paramFile = dir.filePath(QStringLiteral("Params.kini"));
    const QString columnsFile = dir.filePath(QStringLiteral("columns.txt"));

    // Parameters as people name them: product, customer and database mixed,
    // twenty categories, a few switches.
    {
        TKParameters store;
        store.LoadData(paramFile);
        for (int i = 0; i < count; ++i) {
            auto *p = static_cast<TKConnectionParameter *>(
                store.AddItem(QStringLiteral("Customer%1_Site%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 37), 0));
            p->SetParameter(QStringLiteral("-user admin%1 -pw \"secret %2\" -mode %3 -log C:/logs/run%1.txt")
                                .arg(i)
                                .arg(i * 7919 % 100000)
                                .arg(i % 3 ? QStringLiteral("full") : QStringLiteral("quick")));
            p->SetConnection(QStringLiteral("ORA_DB%1").arg(i % 250));
            p->SetParamCategory(QStringLiteral("Release %1.%2").arg(5 + i % 4).arg(i % 5));
        }
        for (int i = 0; i < 12; ++i)
            store.AddItem(QStringLiteral("Switch%1").arg(i), 1)->SetParameter(QStringLiteral("/s%1").arg(i));
        if (!store.SaveData(paramFile)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(paramFile));
            return 1;
        }
        QFile columns(columnsFile);
        if (!columns.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(columnsFile));
            return 1;
        }
        for (const auto &item : store.Items())
            if (auto *p = dynamic_cast<TKConnectionParameter *>(item.second.get()))
                columns.write((item.first + QLatin1Char('\t') + p->Parameter() + QLatin1Char('\t') + p->Connection() +
                               QLatin1Char('\t') + p->ParamCategory() + QLatin1Char('\n'))
                                  .toUtf8());
    }

    // Opening: the store read from its file, then the table filled from it.
    TKParameters store;
    const double loadMs = MedianMs(cRuns, [&] { store.LoadData(paramFile); });
    if (!store.IsLoaded() || store.Count() != count + 12) {
        std::fprintf(stderr, "the store did not load whole\n");
        return 1;
    }
    // The ini layer's share of the load: the file read and split into lines.
    const double iniMs = MedianMs(cRuns, [&] { KIniFile ini(paramFile); });
    // A browser fills a new table at every opening and drops it at closing;
    // only the filling is timed.
    std::unique_ptr<KFilteredTable> table;
    std::vector<double> fills;
    for (int i = 0; i <= cRuns; ++i) {
        table.reset();
        const double ms = TimeMs([&] {
            table = KCreateParamTable();
            KFillParamTable(*table, store);
            table->Locate(QStringLiteral("ParamCode"), QStringLiteral("Customer05000_Site5"));
        });
        if (i > 0) // the first one warms the caches
            fills.push_back(ms);
    }
    const double fillMs = Median(fills);

    // Keystrokes: each text as typed so far, over the full table.
    const QStringList texts{QStringLiteral("o"), QStringLiteral("or"), QStringLiteral("ora_db1"),
                            QStringLiteral("admin42"), QStringLiteral("secret 9"), QStringLiteral("nothing")};
    std::printf("Parameter search benchmark: %d parameters, medians of %d runs after one warm-up\n", count, cRuns);
    std::printf("  %-10s %8s %8s %10s %8s %6s\n", "text", "rows", "grep", "grep ms", "ours ms", "ratio");
    std::vector<double> ratios;
    TComparison worst{};
    for (const QString &text : texts) {
        const QString expression = KParamFilterExpression(text, QStringLiteral("<kAll>"));
        const TComparison c = Compare(cRuns, [&] { GrepCount(text, columnsFile); },
                                      [&] { table->SetFilter(KParamFilterExpression(text, QStringLiteral("<kAll>"))); });
        table->SetFilter(expression);
        const int rows = table->VisibleCount();
        const int grepRows = GrepCount(text, columnsFile);
        std::printf("  %-10s %8d %8d %10.2f %8.2f %6.2f\n", qPrintable(text), rows, grepRows, c.ReferenceMs, c.WorkMs,
                    c.Ratio);
        if (rows != grepRows)
            std::fprintf(stderr, "row counts differ for \"%s\"\n", qPrintable(text));
        if (ratios.empty() || c.Ratio > *std::max_element(ratios.begin(), ratios.end()))
            worst = c;
        ratios.push_back(c.Ratio);
    }
    // A category chosen on top of a search (the And of the two).
    const TComparison category =
        Compare(cRuns, [&] { GrepCount(QStringLiteral("db1"), columnsFile); },
                [&] { table->SetFilter(KParamFilterExpression(QStringLiteral("db1"), QStringLiteral("Release 6.1"))); });
    std::printf("  db1 + category %.2f ms (grep %.2f ms)\n", category.WorkMs, category.ReferenceMs);

    std::printf("  worst ratio search/grep -ci: %.2f (target <= 2)\n", *std::max_element(ratios.begin(), ratios.end()));
    Result("param_search_worst", worst.WorkMs, "ms", "grep", worst.ReferenceMs, 2.0, worst.Ratio);
    // The store is read once, at its first use; every opening fills a table.
    std::printf("Opening the browser (model side): table filled %.2f ms at every opening (target for the whole "
                "opening <= 100 ms)\n",
                fillMs);
    std::printf("  once, at the store's first use: Params.kini read %.2f ms (of which the ini layer %.2f ms)\n",
                loadMs, iniMs);
    return 0;
}
