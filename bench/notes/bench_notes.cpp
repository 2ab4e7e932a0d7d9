// Times, in the same run and alternating with the reference so that a busy
// machine slows both alike:
// - loading and saving the notes file of 10,000 notes (about 10 MB) against
//   python3 -c 'import json,sys; json.dump(json.load(open(a)),open(b,"w"))'
//   on the same file (target: ratio <= 0.5);
// - one keystroke in the note browser's search box with "Search in data"
//   (the filter and the grid's repaint) against grep -ci over the same
//   texts (target: ratio <= 2). The table's search alone is shown too.
//
//   bench_notes [notes=10000] [bytes per note=1000]

#include "infrastructure/KFilteredTable.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.NoteTable.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"

#include "common/KBench.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace KBench;

constexpr int cRuns = 11;

// Notes as people keep them: words, a few lines, quotes, tabs, paths.
QString NoteText(QRandomGenerator &aRandom, int aBytes, int aIndex)
{
    static const char *const cWords[] = {"server", "build", "release", "customer", "ticket", "password", "path",
                                         "C:\\Temp\\logs", "\"quoted\"", "select * from", "table", "deploy",
                                         "version", "hotfix", "database", "connection", "user", "admin"};
    QString lText;
    lText.reserve(aBytes + 40);
    while (lText.size() < aBytes) {
        lText += QString::fromLatin1(cWords[aRandom.bounded(int(std::size(cWords)))]);
        const int lBreak = aRandom.bounded(12);
        lText += lBreak == 0 ? QStringLiteral("\r\n") : lBreak == 1 ? QStringLiteral("\t") : QStringLiteral(" ");
    }
    if (aIndex % 100 == 0)
        lText += QStringLiteral(" needle");
    return lText;
}

} // namespace

int main(int argc, char **argv)
{
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int count = IntArgument(argc, argv, 1, 10000);
    const int bytes = IntArgument(argc, argv, 2, 1000);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString source = dir.filePath(QStringLiteral("ClpBrd.kdat"));
    const QString pythonOut = dir.filePath(QStringLiteral("python-out.json"));
    const QString ours = dir.filePath(QStringLiteral("ours/ClpBrd.kdat"));
    const QString texts = dir.filePath(QStringLiteral("texts.txt"));
    QDir(dir.path()).mkpath(QStringLiteral("ours"));

    {
        QRandomGenerator random(20261216);
        TKClipboardItems store(source);
        QFile lines(texts);
        if (!lines.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(texts));
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Note %1 %2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 7 ? "" : "Build");
            TKClipboardItem *item = store.AddItem(name);
            item->SetData(NoteText(random, bytes, i));
            // One line per note for grep: its name and its text.
            lines.write((name + QLatin1Char('\t') + QString(item->Data()).replace(QLatin1String("\r\n"), QLatin1String("  ")) +
                         QLatin1Char('\n'))
                            .toUtf8());
        }
        store.Save();
    }
    if (!QFile::copy(source, ours)) {
        std::fprintf(stderr, "cannot copy the notes file\n");
        return 1;
    }
    const qint64 fileSize = QFileInfo(source).size();

    // ---- load and save
    const QString script = QStringLiteral("import json,sys; a,b=sys.argv[1:3]; json.dump(json.load(open(a)),open(b,'w'))");
    int loaded = 0;
    const TComparison file = Compare(cRuns,
        [&] { RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, source, pythonOut}); },
        [&] {
            TKClipboardItems store(ours);
            store.Load();
            store.Save();
            loaded = store.Count();
        });
    if (loaded != count) {
        std::fprintf(stderr, "loaded %d notes of %d\n", loaded, count);
        return 1;
    }
    std::printf("Notes file: %d notes, %.1f MB; medians of %d runs after one warm-up\n", count, fileSize / 1048576.0,
                cRuns);
    std::printf("  python3 json load+dump %.1f ms, ours Load+Save %.1f ms, ratio %.2f (target <= 0.5)\n",
                file.ReferenceMs, file.WorkMs, file.Ratio);
    Result("notes_file", file.WorkMs, "ms", "python3-json", file.ReferenceMs, 0.5, file.Ratio);

    // ---- a keystroke with "Search in data"
    TKClipboardItems store(source);
    store.Load();
    TFormClipboardBrowser browser(nullptr, store);
    browser.Load();
    browser.show();
    browser.chkSearchInData->setChecked(true);
    QCoreApplication::processEvents();
    auto table = KCreateNoteTable();
    KFillNoteTable(*table, store);

    const QStringList searches{QStringLiteral("n"), QStringLiteral("ne"), QStringLiteral("needle"),
                               QStringLiteral("build"), QStringLiteral("hotfix database"), QStringLiteral("nothing")};
    std::printf("Search with \"Search in data\" over %d notes\n", count);
    std::printf("  %-16s %6s %6s %9s %10s %9s %7s\n", "text", "notes", "grep", "grep ms", "window ms", "table ms",
                "ratio");
    double worst = 0;
    TComparison worstWindow{};
    for (const QString &text : searches) {
        // A keystroke: the text one letter shorter is in the box (not
        // timed), the last letter comes; the search runs and the window
        // repaints.
        const QString before = text.left(text.size() - 1);
        auto grep = [&] { GrepCount(text, texts); };
        std::vector<double> grepMs, windowMs, ratios;
        for (int i = 0; i <= cRuns; ++i) {
            browser.edtFilter->setText(before);
            QCoreApplication::processEvents();
            const double g = TimeMs(grep);
            const double w = TimeMs([&] {
                browser.edtFilter->setText(text);
                QCoreApplication::processEvents();
            });
            if (i == 0)
                continue; // warm-up
            grepMs.push_back(g);
            windowMs.push_back(w);
            ratios.push_back(w / g);
        }
        const TComparison window{Median(grepMs), Median(windowMs), Median(ratios)};
        const TComparison model = Compare(cRuns,
            grep,
            [&] { table->SetFilter(KNoteFilterExpression(text, true)); });
        const int grepRows = GrepCount(text, texts);
        const int rows = browser.ClntDSetClipBboardItems->VisibleCount();
        std::printf("  %-16s %6d %6d %9.2f %10.2f %9.2f %7.2f\n", qPrintable(text), rows, grepRows,
                    window.ReferenceMs, window.WorkMs, model.WorkMs, window.Ratio);
        if (window.Ratio > worst)
            worstWindow = window;
        worst = std::max(worst, window.Ratio);
        browser.edtFilter->clear();
        QCoreApplication::processEvents();
    }
    std::printf("  worst ratio keystroke/grep -ci: %.2f (target <= 2)\n", worst);
    Result("notes_search_worst", worstWindow.WorkMs, "ms", "grep", worstWindow.ReferenceMs, 2.0, worstWindow.Ratio);
    return 0;
}
