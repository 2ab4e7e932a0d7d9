// The grids' key column titles ("Parameter Name", "Clipboard Item Name")
// are marked in blue, the main window's status lines in red; each must read
// on its background whatever the colour scheme: kept on a light one (as
// far as it reads there), lighter on a dark one.

#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "parameters/ParamUiFixture.h"
#include "platform/KReadableColor.h"
#include "common/KMainWindowFixture.h"

#include <QLabel>

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

namespace {

// Builds a palette for all colour groups from three colours. The two-colour constructor takes
// button and window in that order and derives the remaining roles, choosing a dark or light
// WindowText by the window's brightness; the roles set afterwards replace the derived ones, Button
// included.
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
    // The model supplies the title colour as a brush. Without one, the conversion yields a default
    // black brush, which the colour checks in columnTitlesRead() reject.
    const QVariant brush = aGrid->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole);
    return {brush.value<QBrush>().color(), aGrid->horizontalHeader()->palette().color(QPalette::Button)};
}

} // namespace

// Runs each check under a light, a dark and a dark blue palette. The palette is application-wide,
// so cleanup() puts the first one back after every row, even one that failed.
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
        // Plain blue is expected unchanged only here: by the WCAG formula it has a contrast of
        // about 7.5 on this grey, but only about 1.4 on the dark scheme's button colour.
        QTest::newRow("light") << Scheme(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF), Qt::black) << true;
        QTest::newRow("dark") << Scheme(QColor(0x2D, 0x2D, 0x2D), QColor(0x35, 0x35, 0x35), QColor(0xE0, 0xE0, 0xE0))
                              << false;
        QTest::newRow("dark blue") << Scheme(QColor(0x10, 0x18, 0x30), QColor(0x18, 0x20, 0x40), Qt::white) << false;
    }

    void columnTitlesRead()
    {
        QFETCH(QPalette, scheme);
        QFETCH(bool, blue);
        // Set before the browsers are built, so that they are created under the scheme being
        // tested.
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
            // 4.5 is the WCAG minimum contrast for text of normal size.
            QVERIFY2(KContrastRatio(text, background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(title, text.name(), background.name())));
            if (blue)
                QCOMPARE(text, QColor(Qt::blue));
            else
                QVERIFY2(text.blue() > text.red() && text.blue() > text.green(), qPrintable(text.name()));
        }
    }

    // Uses the same schemes. The "blue" column is not fetched, because plain red reaches only
    // about 3.5 on the light window colour and so may have to change there too.
    void statusLinesRead_data() { columnTitlesRead_data(); }

    // "Application List not updated..." and why a hot key is missing.
    void statusLinesRead()
    {
        QFETCH(QPalette, scheme);
        QApplication::setPalette(scheme);
        // The using lines make the fixture's functions public in this local type, so the test can
        // call them without deriving from a second fixture.
        struct TMain : TKMainWindowFixture {
            using TKMainWindowFixture::CleanupMainWindow;
            using TKMainWindowFixture::InitMainWindow;
            using TKMainWindowFixture::NewForm;
        } main;
        main.InitMainWindow();
        TFormMDIMain *form = main.NewForm();
        for (QLabel *label : {form->lblAppListNotUpdated, form->lblHotKeyStatus, form->lblFindHotKeyStatus}) {
            // The group is named explicitly, since a window that is not active would otherwise
            // answer with the colours of another group.
            const QColor text = label->palette().color(QPalette::Active, QPalette::WindowText);
            const QColor background = label->palette().color(QPalette::Active, QPalette::Window);
            QVERIFY2(KContrastRatio(text, background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(label->objectName(), text.name(), background.name())));
            QVERIFY2(text.red() > text.green() && text.red() > text.blue(), qPrintable(text.name()));
        }
        main.CleanupMainWindow();
    }

private:
    // Read when the test object is built, which QTEST_MAIN does after creating the application and
    // before any scheme is set.
    const QPalette FOriginal = QApplication::palette();
};

QTEST_MAIN(TestColourSchemes)
#include "tst_colourschemes.moc"
