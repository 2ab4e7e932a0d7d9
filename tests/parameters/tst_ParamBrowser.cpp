// The parameter browser on the offscreen platform: the table and its search,
// the category box, Up/Down in the search box, the ticks, the composed
// parameter, the launch on OK (through the real launch flow with a stand-in
// process starter), the popup commands and the delete question.
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "ParamFakes.h"
#include "ParamUiFixture.h"
#include "catalogue/Kovra.Launcher.Application.h"
#include "common/KTestFiles.h"
#include "infrastructure/KFilteredTable.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"
#include "maintenance/Kovra.Launcher.Transfer.h"
#include "parameters/Kovra.Launcher.UI.ParamEditor.h"
#include "platform/KPlatform.h"
#include "shell/Kovra.Launcher.LaunchFlow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// One recorded start. RecordingStarter fills it by position, and the first three fields are all
// strings, so their order must match the arguments of Start(): a swap would still compile.
struct StartCall {
    QString Executable, Parameter, Folder;
    bool Elevated = false;
};

// Starts no process: it notes the arguments and reports Started every time, so the launch flow
// carries on as after a successful start. The callback parameter is dropped and never invoked.
class RecordingStarter : public kplatform::IProcessStarter {
public:
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aWorkingFolder,
                                 bool aElevated, std::function<void()>) override
    {
        Calls.append({aExecutable, aParameter, aWorkingFolder, aElevated});
        return {kplatform::StartStatus::Started, QString()};
    }
    QVector<StartCall> Calls;
};

// The main window's launch services: the real launch flow over a stand-in
// process starter, the switch taken from the parameter host.
class FlowLaunchHost : public IKLaunchHost {
public:
    // The lambdas capture this, so the object must stay at one address while Flow exists. The
    // parameter host is held by reference and must outlive this object.
    FlowLaunchHost(FakeParameterHost &aParameters, std::shared_ptr<RecordingStarter> aStarter)
        : FParameters(aParameters)
    {
        TKLaunchFlow::TServices services;
        services.ProcessStarter = std::move(aStarter);
        // Asks the parameter host on each call instead of copying the flag: launch() sets
        // RunAsAdmin only after this object has been built, and that value must still count.
        services.IsRunAsAdmin = [this] { return FParameters.IsRunAsAdmin(); };
        services.AskRunNormal = [](const QString &) { return false; };
        // Hands out a pointer to a member. Recent is declared before Flow and is therefore
        // destroyed after it, so the pointer stays valid for as long as the flow lives.
        services.RecentItems = [this] { return &Recent; };
        Flow = std::make_unique<TKLaunchFlow>(std::move(services));
    }
    void RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                        const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) override
    {
        Flow->RunApplication(aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent, aRunAsAdmin);
    }
    bool IsRunAsAdmin() const override { return FParameters.IsRunAsAdmin(); }
    bool AskYesNo(const QString &) override { return false; }
    void ShowError(const QString &) override {}
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override { return nullptr; }
    IKUnzipProgress *UnzipProgress() override { return nullptr; }

    TKRecentItems Recent;
    std::unique_ptr<TKLaunchFlow> Flow;

private:
    FakeParameterHost &FParameters;
};

// Reads the filtered view from top to bottom, column 0 holding the parameter name. The table's
// order is kept, so comparing the result checks both which rows pass the filter and how they are
// sorted.
QStringList VisibleCodes(const TFormParameterBrowser &aBrowser)
{
    QStringList codes;
    for (int i = 0; i < aBrowser.ClntDSetParameters->VisibleCount(); ++i)
        codes << aBrowser.ClntDSetParameters->Value(i, 0);
    return codes;
}

// The table's own current row, not the grid's selection. Tests that care about the two staying in
// step compare the grid's index separately.
QString CurrentCode(const TFormParameterBrowser &aBrowser)
{
    return aBrowser.ClntDSetParameters->CurrentValue(QStringLiteral("ParamCode"));
}

// Finds the menu entry whose text is exactly the parameter name. Callers use the result without a
// null check, so the name must be one that init() has added: "a" or "b".
QAction *Tick(const TFormParameterBrowser &aBrowser, const QString &aName)
{
    for (QAction *action : aBrowser.PopupMenuAdditionalParameters->actions())
        if (action->text() == aName)
            return action;
    return nullptr;
}

} // namespace

// Every test starts from a new host, store and fake item made in init(). The browsers are locals
// of the test functions, so they are gone before cleanup() takes the host down.
class TestParamBrowser : public QObject, private TKParamHostFixture {
    Q_OBJECT

private slots:
    void init()
    {
        InitHost();
        TKParameters &store = FHost->Store;
        store.LoadData(FHost->ParamFile()); // no file yet: an empty, loaded store
        QVERIFY(store.IsLoaded());
        // The sample values are picked for the edge cases: blanks around a text, single quotes, a
        // percent sign, an underscore, empty connections and an empty category. "Tools" and
        // "tools" differ only in case and must end up as one category.
        AddConnection("Alpha", " -x 1 ", "DB1", "Tools");
        AddConnection("Beta", "-y 'q'", "", "Reports");
        AddConnection("gamma", "-z", "Prod", "tools");
        AddConnection("delta_1", "100%", "", "");
        AddAdditional("a", "/A", false);
        AddAdditional("b", " /B ", false);
        // Has to follow the additions, because the categories come from the parameters in the
        // store. The counter is then set back to zero so that a test sees only the reloads made
        // after this point.
        FHost->LoadParamCategories();
        FHost->CategoryLoads = 0;
        FApp = std::make_shared<FakeApplication>();
    }
    void cleanup()
    {
        // launch() registers a host that is a local variable, so the pointer must not stay
        // registered beyond the test. Clearing it here also covers a failed check, because
        // QCOMPARE and QVERIFY return from the test function at once.
        KSetLaunchHost(nullptr);
        FApp.reset();
        CleanupHost();
    }

    void managingOnly()
    {
        TFormParameterBrowser browser(nullptr, nullptr);
        browser.show();
        QCOMPARE(browser.windowTitle(), QStringLiteral("Parameter Browser"));
        QVERIFY(!browser.btnOK->isEnabled());
        QVERIFY(!browser.PMItemRun->isEnabled());
        QVERIFY(!browser.PMItemRunasadministrator->isEnabled());
        QCOMPARE(browser.cbCategories->currentText(), QStringLiteral("<kAll>"));
        QCOMPARE(browser.cbCategories->count(), 3); // <kAll>, Reports, Tools
        // Every connection parameter, by name in character-code order.
        QCOMPARE(VisibleCodes(browser), (QStringList{"Alpha", "Beta", "delta_1", "gamma"}));
        QCOMPARE(browser.ClntDSetParameters->Filter(), QString());
        QCOMPARE(browser.btnOK->text(), QStringLiteral("  Ok"));
        // A double-click does nothing, and OK without an item is a fault.
        browser.dbGridParametersDblClick();
        QVERIFY(browser.isVisible());
        // The handler is called directly because OK is disabled without an item, and click() on a
        // disabled button does nothing.
        QVERIFY_THROWS_EXCEPTION(EKAssertionFailed, browser.btnOKClick(browser.btnOK));
        // The additional parameters: in the list box and as ticks.
        QCOMPARE(browser.lbAdditionalParams->count(), 2);
        QVERIFY(browser.lbAdditionalParams->isHidden());
        QCOMPARE(browser.PopupMenuAdditionalParameters->actions().size(), 2);
        QCOMPARE(Tick(browser, "b")->toolTip(), QStringLiteral(" /B "));
    }

    // fixedText plays two roles. With isFixed false it names the category to preselect; with
    // isFixed true it is a parameter text and must not touch the category box. The last two
    // columns give the rows expected to be visible and the one expected to be current.
    void opensWithTheItemsCategoryAndLastParameter_data()
    {
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<bool>("isFixed");
        QTest::addColumn<QString>("lastUsed");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current");
        const QStringList all{"Alpha", "Beta", "delta_1", "gamma"};
        // The category is matched without regard to case, and the box shows its own spelling:
        // "TOOLS" selects "Tools".
        QTest::newRow("category in other case") << "TOOLS" << false << "gamma" << "Tools"
                                                << QStringList{"Alpha", "gamma"} << "gamma";
        // Beta belongs to Reports, so the Tools filter hides it and the current row falls back to
        // the first visible one, Alpha.
        QTest::newRow("last used hidden by the category") << "tools" << false << "Beta" << "Tools"
                                                          << QStringList{"Alpha", "gamma"} << "Alpha";
        // Same text as an existing category, but flagged as fixed, so all rows stay visible and
        // the last used parameter can be found.
        QTest::newRow("used as fixed parameter") << "Tools" << true << "Beta" << "<kAll>" << all << "Beta";
        QTest::newRow("no such category") << "Nothing" << false << "delta_1" << "<kAll>" << all << "delta_1";
        // Unlike the category, the last used name is matched exactly: "BETA" does not find Beta,
        // and the first row stays current.
        QTest::newRow("last used in other case") << "" << false << "BETA" << "<kAll>" << all << "Alpha";
        QTest::newRow("never used") << "" << false << "" << "<kAll>" << all << "Alpha";
    }
    void opensWithTheItemsCategoryAndLastParameter()
    {
        QFETCH(QString, fixedText);
        QFETCH(bool, isFixed);
        QFETCH(QString, lastUsed);
        QFETCH(QString, category);
        QFETCH(QStringList, rows);
        QFETCH(QString, current);
        // The fake item must be filled before the browser is built, because the constructor reads
        // the category, the last used name and the title from it.
        FApp->FixedParameter = fixedText;
        FApp->IsFixed = isFixed;
        FApp->LastUsed = lastUsed;
        FApp->Name = "Setup_5.2.17.1234_x86";
        TFormParameterBrowser browser(nullptr, FApp);
        QCOMPARE(browser.windowTitle(), QStringLiteral("Parameter Browser [Setup_5.2.17.1234_x86]"));
        QVERIFY(browser.btnOK->isEnabled());
        QCOMPARE(browser.cbCategories->currentText(), category);
        QCOMPARE(VisibleCodes(browser), rows);
        QCOMPARE(CurrentCode(browser), current);
        // The grid must point to the same row as the table, or the user would see one row marked
        // and launch another.
        QCOMPARE(browser.dbGridParameters->currentIndex().row(), browser.ClntDSetParameters->CurrentRow());
    }

    void selectedParameterBoxAndLabel()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        QCOMPARE(CurrentCode(browser), QStringLiteral("Alpha"));
        // The stored text is " -x 1 " and the connection is "DB1": the text is trimmed and " -a
        // DB1" is appended. Beta, further down, has no connection and so gets no -a part.
        QCOMPARE(browser.EditParam->text(), QStringLiteral("-x 1 -a DB1"));
        QCOMPARE(browser.lblParameter->text(), QStringLiteral("Parameter [-x 1 -a DB1]"));
        // The box may be edited; the label follows.
        browser.EditParam->setText("  -x 2 ");
        QCOMPARE(browser.lblParameter->text(), QStringLiteral("Parameter [-x 2]"));
        QCOMPARE(browser.Parameter(), QStringLiteral("-x 2"));
        // A tick counts at once, in front.
        Tick(browser, "b")->trigger();
        QCOMPARE(browser.lblParameter->text(), QStringLiteral("Parameter [/B -x 2]"));
        // The next row overwrites the edit.
        browser.ClntDSetParameters->Next();
        // Only the text box is refilled on a row change. The tick on "b" stays set, which is why
        // Parameter() still begins with /B.
        QCOMPARE(browser.EditParam->text(), QStringLiteral("-y 'q'"));
        QCOMPARE(browser.Parameter(), QStringLiteral("/B -y 'q'"));
    }

    // Ticked switches go in front of the text box content, each trimmed and separated by one
    // blank, unless the current parameter excludes them.
    void composition()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        Tick(browser, "b")->trigger();
        Tick(browser, "a")->trigger();
        QCOMPARE(browser.Parameter(), QStringLiteral("/A /B -x 1 -a DB1")); // menu order, not tick order
        // The cast relies on Alpha having been added as type 0. The flag changes while the browser
        // is already open, and the next Parameter() call must respect it, so the result may not be
        // cached. The ticks themselves stay set.
        static_cast<TKConnectionParameter *>(FHost->Store.Find("Alpha"))->SetExcludeAdditionalParams(true);
        QCOMPARE(browser.Parameter(), QStringLiteral("-x 1 -a DB1"));
        // Another row without the exclusion brings the switches back.
        browser.ClntDSetParameters->Next();
        QCOMPARE(browser.Parameter(), QStringLiteral("/A /B -y 'q'"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("rows");
        // Text made up of blanks only counts as no search. Taken literally, three blanks in a row
        // would match no row.
        QTest::newRow("blank") << "   " << "<kAll>" << QStringList{"Alpha", "Beta", "delta_1", "gamma"};
        QTest::newRow("name, any case") << "ALP" << "<kAll>" << QStringList{"Alpha"};
        QTest::newRow("text") << "-z" << "<kAll>" << QStringList{"gamma"};
        QTest::newRow("connection") << "prod" << "<kAll>" << QStringList{"gamma"};
        QTest::newRow("category column") << "report" << "<kAll>" << QStringList{"Beta"};
        // The blank in front must be kept. " 1" occurs only in Alpha's " -x 1 ", whereas a trimmed
        // "1" would also find delta_1.
        QTest::newRow("untrimmed") << " 1" << "<kAll>" << QStringList{"Alpha"};
        // Quotes typed by the user must not end the quoted literal inside the filter expression;
        // here they are ordinary characters of Beta's text.
        QTest::newRow("single quote") << "'q'" << "<kAll>" << QStringList{"Beta"};
        // Matches Alpha's "x 1", the percent sign standing for the blank. No row contains the
        // three characters "x%1" literally.
        QTest::newRow("percent is a wildcard") << "x%1" << "<kAll>" << QStringList{"Alpha"};
        QTest::newRow("underscore is a character") << "a_1" << "<kAll>" << QStringList{"delta_1"};
        QTest::newRow("parenthesis") << "(" << "<kAll>" << QStringList{};
        // If the quotes ended the literal, the expression would hold for every row. Treated as
        // plain text, it is found in none.
        QTest::newRow("or word") << "' Or '1'='1" << "<kAll>" << QStringList{};
        QTest::newRow("category alone") << "" << "Tools" << QStringList{"Alpha", "gamma"};
        QTest::newRow("text and category") << "-x" << "Tools" << QStringList{"Alpha"};
        // Beta contains "-y" but belongs to Reports, so text and category must both hold for a row
        // to stay.
        QTest::newRow("text outside the category") << "-y" << "Tools" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, category);
        QFETCH(QStringList, rows);
        TFormParameterBrowser browser(nullptr, nullptr);
        browser.show();
        // Typed key by key, so the box also passes through each shorter text, such as a single
        // quote alone, before the full one. An empty text sends no keys.
        QTest::keyClicks(browser.edtFilter, text);
        browser.cbCategories->setCurrentText(category);
        QCOMPARE(VisibleCodes(browser), rows);
        // With no visible row there is no current parameter, so the text box must be empty and not
        // keep the text of the row shown before. Otherwise the first remaining row becomes
        // current.
        if (rows.isEmpty()) {
            QCOMPARE(browser.EditParam->text(), QString());
        } else {
            QCOMPARE(CurrentCode(browser), rows.first());
            QCOMPARE(browser.dbGridParameters->model()->rowCount(), rows.size());
        }
    }

    // Pins down the exact expression. The typed "ab" is turned into upper case and compared with
    // the upper-case column values, which is what makes the search ignore case.
    void searchExpression()
    {
        TFormParameterBrowser browser(nullptr, nullptr);
        browser.edtFilter->setText("ab");
        QCOMPARE(browser.ClntDSetParameters->Filter(),
                 QStringLiteral("UPPER(ParamCode) LIKE '%AB%' Or UPPER(ParamText) LIKE '%AB%' Or "
                                "UPPER(ParamConnection) LIKE '%AB%' Or UPPER(ParamCategory) LIKE '%AB%'"));
        browser.cbCategories->setCurrentText("Tools");
        // The brackets around the Or chain are needed because And binds tighter than Or: without
        // them the category would restrict only the last comparison, and matches in the other
        // columns would show up from every category.
        QCOMPARE(browser.ClntDSetParameters->Filter(),
                 QStringLiteral("(UPPER(ParamCode) LIKE '%AB%' Or UPPER(ParamText) LIKE '%AB%' Or "
                                "UPPER(ParamConnection) LIKE '%AB%' Or UPPER(ParamCategory) LIKE '%AB%') And "
                                "(UPPER(ParamCategory) = 'TOOLS')"));
        // Once the text is gone the category condition stands alone, without brackets or a
        // leftover And.
        browser.edtFilter->clear();
        QCOMPARE(browser.ClntDSetParameters->Filter(), QStringLiteral("UPPER(ParamCategory) = 'TOOLS'"));
    }

    void upAndDownInTheSearchBoxMoveTheRow()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        QCOMPARE(CurrentCode(browser), QStringLiteral("Alpha"));
        // The keys go to the search box, yet they move the table. From Alpha (row 0), Down twice
        // leads over Beta (row 1) to delta_1 (row 2), and grid and text box must follow.
        QTest::keyClick(browser.edtFilter, Qt::Key_Down);
        QTest::keyClick(browser.edtFilter, Qt::Key_Down);
        QCOMPARE(CurrentCode(browser), QStringLiteral("delta_1"));
        QCOMPARE(browser.EditParam->text(), QStringLiteral("100%"));
        QCOMPARE(browser.dbGridParameters->currentIndex().row(), 2);
        QTest::keyClick(browser.edtFilter, Qt::Key_Up);
        QCOMPARE(CurrentCode(browser), QStringLiteral("Beta"));
        QTest::keyClick(browser.edtFilter, Qt::Key_Up);
        QTest::keyClick(browser.edtFilter, Qt::Key_Up); // stays at the first row
        QCOMPARE(CurrentCode(browser), QStringLiteral("Alpha"));
        QCOMPARE(browser.edtFilter->text(), QString());
        // A click into the grid moves the table too.
        browser.dbGridParameters->setCurrentIndex(browser.dbGridParameters->model()->index(3, 0));
        QCOMPARE(CurrentCode(browser), QStringLiteral("gamma"));
        QCOMPARE(browser.EditParam->text(), QStringLiteral("-z -a Prod"));
    }

    // PopupMenuPopup() is given the widget the menu was opened on. That widget decides which
    // parameter the commands work on and whether Delete and Edit are enabled.
    void listBoxAndPopupMenu()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.btnAdditionalParametersClick();
        QVERIFY(!browser.lbAdditionalParams->isHidden());
        browser.btnAdditionalParametersClick();
        QVERIFY(browser.lbAdditionalParams->isHidden());

        browser.PopupMenuPopup(browser.lbAdditionalParams); // nothing selected in the list
        QVERIFY(!browser.PMItemDelete->isEnabled());
        QVERIFY(!browser.PMItemEdit->isEnabled());
        QVERIFY(browser.PMItemAdd->isEnabled());
        QVERIFY(browser.PMItemCopy->isEnabled());
        QVERIFY(browser.PMItemUpdate->isEnabled());
        QCOMPARE(browser.PMItemUpdate->text(), QStringLiteral("Update "));
        browser.lbAdditionalParams->setCurrentRow(1);
        browser.PopupMenuPopup(browser.lbAdditionalParams);
        QVERIFY(browser.PMItemDelete->isEnabled());
        // Compared by address: the browser must return the store's own object, not a copy. Row 1
        // of the list is "b".
        QCOMPARE(browser.SelectedParameter(), FHost->Store.Find("b"));
        // The list box still has "b" selected, but the menu now belongs to the grid, so the grid's
        // current row counts.
        browser.PopupMenuPopup(browser.dbGridParameters);
        QCOMPARE(browser.SelectedParameter(), FHost->Store.Find("Alpha"));
        browser.edtFilter->setText("nothing like it");
        browser.PopupMenuPopup(browser.dbGridParameters);
        QCOMPARE(browser.SelectedParameter(), nullptr);
        QVERIFY(!browser.PMItemEdit->isEnabled());
    }

    void addingReloadsAndResetsTheTicks()
    {
        // Set before the browser is built, because the ticks take their initial state from this
        // flag.
        static_cast<TKAdditionalParameter *>(FHost->Store.Find("b"))->SetDefaultInclude(true);
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        QVERIFY(Tick(browser, "b")->isChecked());
        // Both ticks are moved away from their defaults, a to on and b to off, so that the checks
        // after the addition can show them going back.
        Tick(browser, "a")->trigger();
        Tick(browser, "b")->trigger();
        // Registered before the command, because PMItemAddClick() returns only after the editor
        // has closed; the handler has to fill in and confirm the dialog from inside that call.
        OnNextDialog<TFormParamEditor>([](TFormParamEditor *aEditor) {
            QCOMPARE(FormParamEditor, aEditor);
            aEditor->cbCategory->setCurrentText("Deploy");
            aEditor->edtParamName->setText("Added");
            aEditor->edtParameter->setText("-n");
            aEditor->btnOK->click();
        });
        browser.PMItemAddClick();
        // The global pointer names the open editor only. It matched the dialog inside the handler
        // and must be null again once the dialog is closed.
        QCOMPARE(FormParamEditor, nullptr);
        QCOMPARE(VisibleCodes(browser), (QStringList{"Added", "Alpha", "Beta", "delta_1", "gamma"}));
        QVERIFY(!Tick(browser, "a")->isChecked());
        QVERIFY(Tick(browser, "b")->isChecked());
        // The main window's categories were rebuilt; this box stays as it was.
        QVERIFY(FHost->CategoryLoads >= 1);
        QVERIFY(FHost->Categories.Contains("Deploy"));
        QCOMPARE(browser.cbCategories->findText("Deploy"), -1);
    }

    void copyAndEditGoThroughTheEditor()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        // Sets the parameter that the Copy command will use, so it must come before
        // PMItemCopyClick(). The same holds for Edit below.
        browser.PopupMenuPopup(browser.dbGridParameters);
        OnNextDialog<TFormParamEditor>([](TFormParamEditor *aEditor) {
            QCOMPARE(aEditor->edtParamName->text(), QStringLiteral("Alpha"));
            // A copy needs a name of its own, so the field opens with the old name but can be
            // changed. When editing, the name is locked.
            QVERIFY(aEditor->edtParamName->isEnabled());
            aEditor->edtParamName->setText("Alpha2");
            aEditor->btnOK->click();
        });
        browser.PMItemCopyClick();
        QVERIFY(VisibleCodes(browser).contains("Alpha2"));
        // The copy keeps the blanks around the stored text. Trimming happens only when the launch
        // parameter is composed.
        QCOMPARE(FHost->Store.Find("Alpha2")->Parameter(), QStringLiteral(" -x 1 "));
        QCOMPARE(FHost->Store.Find("Alpha2")->ParamCategory(), QStringLiteral("Tools"));

        browser.ClntDSetParameters->Locate("ParamCode", "Beta");
        browser.PopupMenuPopup(browser.dbGridParameters);
        OnNextDialog<TFormParamEditor>([](TFormParamEditor *aEditor) {
            QVERIFY(!aEditor->edtParamName->isEnabled());
            aEditor->edtParameter->setText("-y changed");
            aEditor->btnOK->click();
        });
        browser.PMItemEditClick();
        QCOMPARE(FHost->Store.Find("Beta")->Parameter(), QStringLiteral("-y changed"));
        // Moves to Beta again, so the check of the text box does not depend on which row is
        // current after the edit.
        browser.ClntDSetParameters->Locate("ParamCode", "Beta");
        QCOMPARE(browser.EditParam->text(), QStringLiteral("-y changed"));
    }

    // Each answer object lives in its own block, so the first has ended before the second is
    // created. The first run must change nothing; the second must remove the parameter from the
    // store, the table and the file.
    void deleteAsksFirst()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.ClntDSetParameters->Locate("ParamCode", "Beta");
        browser.PopupMenuPopup(browser.dbGridParameters);
        {
            BoxAnswer answer; // Return: the default button
            browser.PMItemDeleteClick();
            QCOMPARE(answer.Texts, QStringList{QStringLiteral("Are you sure you want to delete ?")});
            QCOMPARE(answer.Icons.first(), QMessageBox::Question);
            QCOMPARE(answer.Buttons.first(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(answer.DefaultButtons.first(), QMessageBox::No);
        }
        QVERIFY(FHost->Store.Find("Beta"));
        // init() loaded from a file that did not exist, so its absence here proves that nothing
        // was saved.
        QVERIFY(!QFileInfo::exists(FHost->ParamFile()));
        {
            BoxAnswer answer(QMessageBox::Yes);
            browser.PMItemDeleteClick();
            QCOMPARE(answer.Count(), 1);
        }
        QVERIFY(!FHost->Store.Find("Beta"));
        QCOMPARE(VisibleCodes(browser), (QStringList{"Alpha", "delta_1", "gamma"}));
        // A second store reads the file again, which shows that the deletion was written and not
        // just made in memory. Names() lists both kinds of parameter, capitals before small
        // letters.
        TKParameters reread;
        reread.LoadData(FHost->ParamFile());
        QCOMPARE(reread.Names(), (QStringList{"Alpha", "a", "b", "delta_1", "gamma"}));
    }

    // The question appears even though no row is current, and answering Yes must leave all six
    // parameters from init(), four connection and two additional, in place.
    void deleteOnAnEmptyTableRemovesNothing()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.edtFilter->setText("no row has this");
        browser.PopupMenuPopup(browser.dbGridParameters);
        const int loads = FHost->CategoryLoads;
        BoxAnswer answer(QMessageBox::Yes);
        browser.PMItemDeleteClick();
        QCOMPARE(answer.Count(), 1);
        QCOMPARE(FHost->Store.Count(), 6);
        QVERIFY(!QFileInfo::exists(FHost->ParamFile())); // nothing saved
        QCOMPARE(FHost->CategoryLoads, loads + 1);       // but reloaded
    }

    // switchBefore is the host's administrator switch when the browser opens. elevated is expected
    // both for the switch afterwards and for the recorded start. OK leaves the switch alone, while
    // the two menu commands force it on or off.
    void launch_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("switchBefore");
        QTest::addColumn<bool>("elevated");
        QTest::newRow("OK keeps the switch off") << "ok" << false << false;
        QTest::newRow("OK keeps the switch on") << "ok" << true << true;
        QTest::newRow("Run as administrator") << "admin" << false << true;
        QTest::newRow("Run turns it off") << "run" << true << false;
    }
    void launch()
    {
        QFETCH(QString, sender);
        QFETCH(bool, switchBefore);
        QFETCH(bool, elevated);
        auto starter = std::make_shared<RecordingStarter>();
        FlowLaunchHost launchHost(*FHost, starter);
        // Launches now go through the real flow to the recording starter. The host is declared
        // before the browser, so it outlives it.
        KSetLaunchHost(&launchHost);
        FHost->RunAsAdmin = switchBefore;
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Tool");
        group->SetGroupType(cGroupType_Application);
        group->SetExecutableName("/opt/tool/run");
        group->SetSourceFolder(FTmp->path() + "/");
        // The group itself neither demands nor rules out elevation, so the outcome in every row
        // follows the switch alone.
        group->SetRunAsAdmin(cbGrayed);
        // Acts as a category here, which limits the table to Alpha and gamma and makes Alpha the
        // current row.
        group->SetFixedParameter("Tools");

        TFormParameterBrowser browser(nullptr, group);
        browser.show();
        QCOMPARE(browser.ElevationRequired(), switchBefore);
        QCOMPARE(VisibleCodes(browser), (QStringList{"Alpha", "gamma"}));
        Tick(browser, "a")->trigger();
        // btnOKClick() tells the three commands apart by the sender it is given. The casts give
        // the button and the menu actions a common type, which the conditional operator needs.
        QObject *source = sender == "ok" ? static_cast<QObject *>(browser.btnOK)
            : sender == "run"            ? static_cast<QObject *>(browser.PMItemRun)
                                         : static_cast<QObject *>(browser.PMItemRunasadministrator);
        browser.btnOKClick(source);

        QCOMPARE(FHost->RunAsAdmin, elevated);
        QCOMPARE(browser.ElevationRequired(), elevated);
        QCOMPARE(browser.result(), int(QDialog::Accepted));
        QCOMPARE(starter->Calls.size(), 1);
        QCOMPARE(starter->Calls[0].Executable, QStringLiteral("/opt/tool/run"));
        // Composed from the tick /A, Alpha's trimmed text -x 1 and its connection as -a DB1.
        QCOMPARE(starter->Calls[0].Parameter, QStringLiteral("/A -x 1 -a DB1"));
        QCOMPARE(starter->Calls[0].Elevated, elevated);
        QCOMPARE(group->GetLastUsedParamName(), QStringLiteral("Alpha"));
        QCOMPARE(launchHost.Recent.Count(), 1);
    }

    void launchStepsAndTheirOrder()
    {
        // Chosen before the browser opens, so that gamma becomes the current row and its name and
        // text appear in the recorded steps.
        FApp->LastUsed = "gamma";
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.btnOKClick(browser.btnOK);
        // The name is recorded last, after the start, so that a start that throws leaves the last
        // used parameter unchanged.
        QCOMPARE(FApp->Calls, (QStringList{"CopyFromSourceFolder", "UnZip", "RunExecutable(-z -a Prod)",
                                           "SetLastUsedParamName(gamma)"}));
    }

    // A copy step that returns false ends the launch before unpacking, starting or recording the
    // name, but the window still closes as accepted. An exception is handled differently: see
    // launchErrorIsShownAndTheWindowStaysOpen.
    void failedCopyStartsNothingButCloses()
    {
        FApp->CopyResult = false;
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.btnOKClick(browser.PMItemRun);
        QCOMPARE(FApp->Calls, QStringList{"CopyFromSourceFolder"});
        QCOMPARE(browser.result(), int(QDialog::Accepted));
        QVERIFY(!browser.isVisible());
    }

    // With every row filtered out, the ticked switches alone form the parameter, without stray
    // blanks. The launch still runs all four steps and records an empty name.
    void noRowStartsWithTheSwitchesAlone()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.edtFilter->setText("no row has this");
        Tick(browser, "a")->trigger();
        Tick(browser, "b")->trigger();
        QCOMPARE(browser.lblParameter->text(), QStringLiteral("Parameter [/A /B]"));
        browser.btnOKClick(browser.btnOK);
        QCOMPARE(FApp->Calls, (QStringList{"CopyFromSourceFolder", "UnZip", "RunExecutable(/A /B)",
                                           "SetLastUsedParamName()"}));
    }

    void launchErrorIsShownAndTheWindowStaysOpen()
    {
        FApp->OnRun = [](const QString &) { throw std::runtime_error("The archive is damaged."); };
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        BoxAnswer answer(QMessageBox::Ok);
        // A real click, so the exception passes through the button's signal connection. It has to
        // be caught there and turned into a message box.
        browser.btnOK->click();
        QCOMPARE(answer.Texts.size(), 1);
        QVERIFY2(answer.Texts.first().contains(QStringLiteral("The archive is damaged.")),
                 qPrintable(answer.Texts.first()));
        QCOMPARE(answer.Icons.first(), QMessageBox::Critical);
        QVERIFY(browser.isVisible());
        // Rejected is also the initial result of a QDialog; here it means that the window was
        // never accepted.
        QCOMPARE(browser.result(), int(QDialog::Rejected));
        QCOMPARE(FApp->LastUsed, QString()); // not recorded: the start failed
    }

    void enterAndDoubleClickLaunch()
    {
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        browser.dbGridParametersDblClick();
        // One launch makes four calls on the fake item: copy, unpack, run and record the name. The
        // second browser shares the same item, so the total rises to eight.
        QCOMPARE(FApp->Calls.size(), 4);
        TFormParameterBrowser again(nullptr, FApp);
        again.show();
        QTest::keyClick(again.EditParam, Qt::Key_Return);
        QCOMPARE(FApp->Calls.size(), 8);
        QCOMPARE(again.result(), int(QDialog::Accepted));
    }

    void unpackProgressGoesToTheTwoBars()
    {
        FApp->OnRun = [](const QString &) {};
        TFormParameterBrowser browser(nullptr, FApp);
        browser.show();
        QProgressBar *archive = browser.ZipProgressBarArchive();
        QProgressBar *entry = browser.ZipProgressBarItem();
        QVERIFY(archive && entry);
        QCOMPARE(archive->parentWidget(), browser.pnlProgress);
        IKUnzipProgress *progress = browser.UnzipProgress();
        progress->ArchiveProgress(25, 100);
        progress->EntryProgress("data/blob.bin", 3, 4);
        // Compares proportions instead of raw values, so the bars may use any scale: 25 of 100 is
        // a quarter, and 3 of 4 is three quarters.
        QCOMPARE(archive->value() * 4, archive->maximum());
        QCOMPARE(entry->value() * 4, entry->maximum() * 3);
        // An entry of size zero gives a total of 0. The bar must go back to 0 from its three
        // quarters, with no division by that total.
        progress->EntryProgress("empty/", 0, 0);
        QCOMPARE(entry->value(), 0);
        progress->ArchiveProgress(100, 100);
        QCOMPARE(archive->value(), archive->maximum());
    }

private:
    void AddConnection(const QString &aName, const QString &aText, const QString &aConnection,
                       const QString &aCategory)
    {
        // The second argument of AddItem() picks the class: 0 gives a connection parameter, 1 an
        // additional one. The unchecked cast is valid only while number and class agree.
        auto *p = static_cast<TKConnectionParameter *>(FHost->Store.AddItem(aName, 0));
        p->SetParameter(aText);
        p->SetConnection(aConnection);
        p->SetParamCategory(aCategory);
    }
    void AddAdditional(const QString &aName, const QString &aText, bool aDefault)
    {
        auto *p = static_cast<TKAdditionalParameter *>(FHost->Store.AddItem(aName, 1));
        p->SetParameter(aText);
        p->SetDefaultInclude(aDefault);
    }

    // Shared with the browser under test, so the steps it records can be read here afterwards.
    // init() creates a new one each time, so its call list starts empty.
    std::shared_ptr<FakeApplication> FApp;
};

// Creates the application object and runs the private slots, with init() and cleanup() around each
// test and each data row. The include after it is needed because the Q_OBJECT class is defined in
// a source file, not in a header.
QTEST_MAIN(TestParamBrowser)
#include "tst_ParamBrowser.moc"
