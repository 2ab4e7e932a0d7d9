// Times opening the parameter browser with many parameters, as the user
// meets it: the store read from Params.kini, the window built, filled and
// shown (target: median <= 100 ms for 10,000 parameters). Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_parambrowser [parameters=10000]

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/Kovra.Utils.h"
#include "parameters/Kovra.Launcher.Connections.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.ParamTextCodec.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "common/KBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Writes a synthetic parameter file into a temporary folder, then opens and closes the browser
// repeatedly against it. The host owns the store: dropping it makes the next use read the file
// again, so one opening routine can time both a first and a later opening. The host must be
// registered before a browser is built and must outlive it, because the window works on the store
// the host lends out.
constexpr int cRuns = 15;

// The main window's part: a store read from the file on first use.
class BenchHost : public IKParameterHost {
public:
    // The folder must end in a slash, as the file name is appended to it directly.
    explicit BenchHost(const QString &aFolder) : FFolder(aFolder) {}
    // Reads the file only while no store is held. The reference stays valid until Reset() destroys
    // the store, so nothing may keep it across that call.
    TKParameters &Parameters() override
    {
        if (!FStore) {
            FStore = std::make_unique<TKParameters>();
            FStore->LoadData(FFolder + QStringLiteral("Params.kini"));
        }
        return *FStore;
    }
    TKConnections &Connections() override { return FConnections; }
    TKSortedStringList &ParamCategories() override { return FCategories; }
    void LoadParamCategories() override
    {
        // Cleared first so that a repeated call does not pile up the categories. Collecting them
        // goes through Parameters() and can itself trigger the file read.
        FCategories.Clear();
        FCategories.AddStrings(KParamCategories(Parameters()));
    }
    QString ParentFolder() const override { return FFolder; }
    bool IsRunAsAdmin() const override { return false; }
    void SetIsRunAsAdmin(bool) override {}
    void Reset() { FStore.reset(); }

private:
    QString FFolder;
    std::unique_ptr<TKParameters> FStore;
    TKConnections FConnections;
    TKSortedStringList FCategories;
};

// Builds the whole file in memory and returns false if it cannot be opened or takes fewer bytes
// than were built.
bool WriteParams(const QString &aFile, int aCount)
{
    QByteArray text;
    text.reserve(aCount * 160);
    for (int i = 0; i < aCount; ++i) {
        // Every fiftieth entry is of the other type: 49, 99, 149 and so on, 200 of 10,000. Entry
        // 149 gets type 1, category 29 and no connection line.
        const bool additional = i % 50 == 49;
        text += "[Param_" + QByteArray::number(i) + "]\r\n";
        text += "Param_Text_Strm="
            + KParamTextToStrm(QStringLiteral("-server host%1 -db \"data %2\" -port %3").arg(i).arg(i % 97).arg(1000 + i))
                  .toLatin1()
            + "\r\n";
        text += "Param_Type=" + QByteArray(additional ? "1" : "0") + "\r\n";
        text += "Param_Category=Category " + QByteArray::number(i % 40) + "\r\n";
        if (additional) {
            text += "Param_Default_Include=0\r\n";
        } else {
            text += "Param_Connection=Conn" + QByteArray::number(i % 13) + "\r\n";
            text += "Param_Exclude_Additional=0\r\n";
        }
    }
    QFile file(aFile);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin.
    KBench::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int count = KBench::IntArgument(argc, argv, 1, 10000);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Validity is tested first, so nothing is written when the folder could not be made.
    if (!dir.isValid() || !WriteParams(folder + QStringLiteral("Params.kini"), count)) {
        std::fprintf(stderr, "cannot write the parameter file\n");
        return 1;
    }
    BenchHost host(folder);
    KSetParameterHost(&host);

    // aFirst: the store is read from the file as at its first use in a run;
    // else it is in memory already, as at every later opening.
    std::vector<double> first, later, filling;
    int rows = 0;
    auto open = [&](bool aFirst) {
        if (aFirst)
            host.Reset();
        else
            host.Parameters();
        QElapsedTimer timer;
        timer.start();
        auto browser = std::make_unique<TFormParameterBrowser>(nullptr, nullptr);
        browser->show();
        QApplication::processEvents(); // the first paint
        // Taken before the refill, so neither that nor the window's destruction on return counts
        // as opening time.
        const double total = timer.nsecsElapsed() / 1e6;
        QElapsedTimer refill;
        refill.start();
        browser->LoadParametrs();
        filling.push_back(refill.nsecsElapsed() / 1e6);
        rows = browser->ClntDSetParameters->VisibleCount();
        return total;
    };
    open(true); // warms the caches
    for (int run = 0; run < cRuns; ++run) {
        // The two kinds alternate, so a slow spell of the machine touches both medians.
        first.push_back(open(true));
        later.push_back(open(false));
    }
    using KBench::Median;
    std::printf("parameter browser, %d parameters (%d rows), median of %d runs\n", count, rows, cRuns);
    std::printf("  opening (window built, filled, shown): %.1f ms (target <= 100 ms)%s\n", Median(later),
                Median(later) <= 100.0 ? "" : "  OVER TARGET");
    std::printf("  first opening of a run, Params.kini read too: %.1f ms\n", Median(first));
    std::printf("  refilling the open window (after add/edit/delete): %.1f ms\n", Median(filling));
    KBench::Result("parambrowser_first_open", Median(first), "ms", 100);
    KBench::Result("parambrowser_open", Median(later), "ms", 100);
    // Unregisters the host before it goes out of scope at the end of main.
    KSetParameterHost(nullptr);
    return 0;
}
