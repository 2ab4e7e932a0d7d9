// The grids' key column titles ("Parameter Name", "Clipboard Item Name")
// are marked in blue; the blue must read on the header whatever the colour
// scheme: kept on a light one, lighter on a dark one.

#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "parameters/ParamUiFixture.h"
#include "platform/KReadableColor.h"

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

namespace {

QPalette Scheme(const QColor &aWindow, const QColor &aButton, const QColor &aText)
{
    QPalette palette(aText, aWindow);
    palette.setColor(QPalette::Button, aButton);
    palette.setColor(QPalette::ButtonText, aText);
    palette.setColor(QPalette::Base, aWindow.darker(110));
    palette.setColor(QPalette::Text, aText);
    return palette;
}

// The title's colour and the header's background, as the header draws them.
std::pair<QColor, QColor> TitleColours(QTableView *aGrid)
{
    const QVariant brush = aGrid->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole);
    return {brush.value<QBrush>().color(), aGrid->horizontalHeader()->palette().color(QPalette::Button)};
}

} // namespace

class TestColourSchemes : public QObject, private TKParamHostFixture {
    Q_OBJECT
private slots:
    void init() { InitHost(); }
    void cleanup()
    {
        QApplication::setPalette(FOriginal);
        CleanupHost();
    }

    void columnTitlesRead_data()
    {
        QTest::addColumn<QPalette>("scheme");
        QTest::addColumn<bool>("blue");
        QTest::newRow("light") << Scheme(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF), Qt::black) << true;
        QTest::newRow("dark") << Scheme(QColor(0x2D, 0x2D, 0x2D), QColor(0x35, 0x35, 0x35), QColor(0xE0, 0xE0, 0xE0))
                              << false;
        QTest::newRow("dark blue") << Scheme(QColor(0x10, 0x18, 0x30), QColor(0x18, 0x20, 0x40), Qt::white) << false;
    }

    void columnTitlesRead()
    {
        QFETCH(QPalette, scheme);
        QFETCH(bool, blue);
        QApplication::setPalette(scheme);

        TFormParameterBrowser parameters(nullptr, nullptr);
        TKClipboardItems notes(FTmp->filePath(QStringLiteral("ClpBrd.kdat")));
        TFormClipboardBrowser noteBrowser(nullptr, notes);
        const std::pair<QTableView *, QString> grids[] = {
            {parameters.dbGridParameters, QStringLiteral("Parameter Name")},
            {noteBrowser.dbGridClpBrdItems, QStringLiteral("Clipboard Item Name")}};
        for (const auto &[grid, title] : grids) {
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), title);
            const auto [text, background] = TitleColours(grid);
            QVERIFY2(KContrastRatio(text, background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(title, text.name(), background.name())));
            if (blue)
                QCOMPARE(text, QColor(Qt::blue));
            else
                QVERIFY2(text.blue() > text.red() && text.blue() > text.green(), qPrintable(text.name()));
        }
    }

private:
    const QPalette FOriginal = QApplication::palette();
};

QTEST_MAIN(TestColourSchemes)
#include "tst_colourschemes.moc"
