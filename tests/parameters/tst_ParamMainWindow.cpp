// The main window's parameter stores: created on first use, said once when
// "Params.kini" cannot be read whole, dropped by a reload, saved at shutdown
// before the groups; the connections row reading its file when its name
// changes; the category list.

#include "shell/UnitMDIMain.h"

#include "ParamUiFixture.h"
#include "common/KTestFiles.h"
#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// Each test has its own folder FDir, and the main window works on the files in it. Destroying the
// form stands for the shutdown, so tests call FForm.reset() before they look at what was saved.
class TestParamMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    // Declared after FDir and so destroyed before it, while the folder its destructor writes to
    // still exists.
    std::unique_ptr<TFormMDIMain> FForm;
    QByteArray FSavedXdg;

    QString File(const char *aName) const { return FDir->filePath(QString::fromLatin1(aName)); }
    // The new form is built before the assignment destroys the old one. A test that needs the old
    // form's save first has to reset FForm itself.
    TFormMDIMain *NewForm()
    {
        FForm = std::make_unique<TFormMDIMain>(FDir->path());
        return FForm.get();
    }

private slots:
    // Runs before each test and each data row. The paths and the platform services are set before
    // a form exists, so the form's constructor already sees them.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        FSavedXdg = qgetenv("XDG_CONFIG_DIRS");
        // The default connections file is looked for under this folder;
        // connectionsRowReadsTheFileWhenItsNameChanges() puts one there.
        qputenv("XDG_CONFIG_DIRS", FDir->filePath(QStringLiteral("xdg")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", FDir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        KSetStartupExecutable(FDir->filePath(QStringLiteral("bin/Kovra_Launcher")));
        kplatform::Platform() = kplatform::NullServices();
    }
    // The form goes first: its destructor saves, and must still find the test's paths. This also
    // runs after a failed test.
    void cleanup()
    {
        FForm.reset();
        KSetStartupExecutable(QString());
        qputenv("XDG_CONFIG_DIRS", FSavedXdg);
    }

    // Runs the form twice over the same file: unused first, where the bytes must stay, then used.
    // Prod's Live and Test's live give one category, in the spelling met first.
    void createdOnFirstUseAndSavedAtShutdown()
    {
        // An older file: a full save would rewrite it in the current layout.
        const QByteArray lOld("[Prod]\r\nParam_Text=-db prod\r\nParam_Type=0\r\nParam_Category=Live\r\n"
                              "[Test]\r\nParam_Text=-db test\r\nParam_Type=0\r\nParam_Category=live\r\n"
                              "[Sw]\r\nParam_Text=/v\r\nParam_Type=1\r\nParam_Category=Switches\r\n");
        WriteAll(File("Params.kini"), lOld);
        NewForm();
        QVERIFY(!FForm->ParametersCreated());
        FForm.reset();
        QCOMPARE(ReadAll(File("Params.kini")), lOld); // never created, never saved

        TFormMDIMain *form = NewForm();
        // The category list creates the store; categories ignore case.
        QCOMPARE(form->ParamCategories().Items(), QStringList({"Live", "Switches"}));
        QVERIFY(form->ParametersCreated());
        QCOMPARE(form->Parameters().Names(), QStringList({"Prod", "Sw", "Test"}));
        form->Parameters().AddItem(QStringLiteral("New"), 0)->SetParamCategory(QStringLiteral("Beta"));
        form->LoadParamCategories();
        QCOMPARE(form->ParamCategories().Items(), QStringList({"Beta", "Live", "Switches"}));
        FForm.reset();
        const KIniFile lSaved(File("Params.kini"));
        // The plain Param_Text came back as hexadecimal digits: "-db" starts them with 2D6462.
        QCOMPARE(lSaved.ReadString(QStringLiteral("Prod"), QStringLiteral("Param_Text_Strm")),
                 QString::fromLatin1(QByteArray("-db prod").toHex().toUpper()));
        QVERIFY(lSaved.SectionExists(QStringLiteral("New")));
    }

    // A wrong type ends the reading, so C is missing though it is valid. A name repeated in
    // another case only loses the second section.
    void fileNotReadWholeIsSaidOnceAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("bad type")
            << QByteArray("[A]\r\nParam_Type=0\r\n[B]\r\nParam_Type=2\r\n[C]\r\nParam_Type=0\r\n")
            << QStringLiteral("Invalid type [Value 0 - 1 expected]") << QStringList{"A"};
        QTest::newRow("same name in other case")
            << QByteArray("[Prod]\r\nParam_Type=0\r\n[PROD]\r\nParam_Type=1\r\n") << QStringLiteral("[PROD]")
            << QStringList{"Prod"};
    }
    void fileNotReadWholeIsSaidOnceAndKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QFETCH(QStringList, loaded);
        WriteAll(File("Params.kini"), content);
        TFormMDIMain *form = NewForm();
        {
            // answer stays in scope while the form is destroyed, so a box shown at shutdown would
            // be counted as well.
            BoxAnswer answer(QMessageBox::Ok, 5);
            QCOMPARE(form->Parameters().Names(), loaded);
            QCOMPARE(answer.Count(), 1);
            QVERIFY2(answer.Texts.at(0).startsWith(QStringLiteral("Params.kini could not be read completely;")),
                     qPrintable(answer.Texts.at(0)));
            QVERIFY2(answer.Texts.at(0).contains(reason), qPrintable(answer.Texts.at(0)));
            QCOMPARE(answer.Icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
            // Later uses and the shutdown say nothing more, and write nothing.
            form->Parameters().Remove(loaded.first());
            form->LoadParamCategories();
            FForm.reset();
            QCOMPARE(answer.Count(), 1);
        }
        QCOMPARE(ReadAll(File("Params.kini")), content);
    }

    // ReloadFromIni throws the store away without saving it, and the next call of Parameters()
    // reads the file again. Saving there would overwrite the restored file with the old names.
    void reloadDropsUnsavedParameters()
    {
        WriteAll(File("Params.kini"), "[Old]\r\nParam_Type=0\r\n");
        TFormMDIMain *form = NewForm();
        form->Parameters().AddItem(QStringLiteral("Unsaved"), 0);
        // A restore replaced the file.
        WriteAll(File("Params.kini"), "[Restored]\r\nParam_Type=0\r\n");
        form->ReloadFromIni();
        QVERIFY(!form->ParametersCreated());
        QCOMPARE(form->Parameters().Names(), QStringList{"Restored"});
        FForm.reset();
        QVERIFY(!ReadAll(File("Params.kini")).contains("Unsaved"));
    }

    void shutdownSavesNotesThenParametersThenGroups()
    {
        WriteAll(File("ClpBrd.kdat"), "[]");
        WriteAll(File("Params.kini"), "[P]\r\nParam_Type=0\r\n");
        WriteAll(File("Group.kini"), "[G]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n");
        TFormMDIMain *form = NewForm();
        QVERIFY(form->ApplicationEventsActivate()); // loads the groups and the notes
        // Creates the parameter store; without this use the shutdown would not save it and its box
        // would be missing.
        QCOMPARE(form->Parameters().Count(), 1);
        QCOMPARE(form->AppGroups().Count(), 1);
        // The three files turn into folders, so the three saves fail and say
        // so, in the order they are made.
        for (const char *lName : {"ClpBrd.kdat", "Params.kini", "Group.kini"}) {
            // The file has to go first, as mkdir fails on a name that exists.
            QVERIFY(QFile::remove(File(lName)));
            QVERIFY(QDir().mkdir(File(lName)));
        }
        BoxAnswer answer(QMessageBox::Ok, 3);
        FForm.reset();
        const QString lTexts = answer.Texts.join(QLatin1Char('|'));
        // Checked before the texts, because at() must not be given an index past the end.
        QCOMPARE(answer.Count(), 3);
        QVERIFY2(answer.Texts.at(0).contains(QLatin1String("ClpBrd.kdat")), qPrintable(lTexts));
        QVERIFY2(answer.Texts.at(1).contains(QLatin1String("Params.kini")), qPrintable(lTexts));
        QVERIFY2(answer.Texts.at(2).contains(QLatin1String("Group.kini")), qPrintable(lTexts));
    }

    // Follows one form from the file named in Config.ini to a second file, then to the default and
    // to the stored setting.
    void connectionsRowReadsTheFileWhenItsNameChanges()
    {
        const QString lFirst = File("first.ini");
        const QString lSecond = File("second.ini");
        // B stands before A here, and the list comes back sorted.
        WriteAll(lFirst, "[B]\r\nCONNECTION_STATE=2\r\n[A]\r\nCONNECTION_STATE=2\r\n");
        WriteAll(lSecond, "[C]\r\nCONNECTION_STATE=2\r\n");
        QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("xdg/Halvorth/R7"))));
        WriteAll(File("xdg/Halvorth/R7/R7ConnectionIds.ini"), "[Default]\r\nCONNECTION_STATE=2\r\n");
        WriteAll(File("Config.ini"), "[Basic]\r\nFileName=" + lFirst.toUtf8() + "\r\n");

        TFormMDIMain *form = NewForm();
        QCOMPARE(form->Connections().Connections(), QStringList({"A", "B"})); // read by LoadConfig
        QCOMPARE(form->edtConnection->text(), lFirst);

        // The same name again reads nothing.
        WriteAll(lFirst, "[Z]\r\nCONNECTION_STATE=2\r\n");
        // Only a changed name leads to a read: the file now holds Z, and the list still shows A
        // and B.
        form->SetConnectionsFileName(lFirst);
        QCOMPARE(form->Connections().Connections(), QStringList({"A", "B"}));

        form->SetConnectionsFileName(lSecond);
        QCOMPARE(form->Connections().Connections(), QStringList{"C"});
        QCOMPARE(form->edtConnection->text(), lSecond);

        // The clear button: the default file, read and shown.
        form->edtConnectionRightButton->trigger();
        const QString lDefault = File("xdg/Halvorth/R7/R7ConnectionIds.ini");
        QCOMPARE(form->edtConnection->text(), lDefault);
        QCOMPARE(form->Connections().Connections(), QStringList{"Default"});

        // The default chosen by name is read, and stored as empty.
        form->SetConnectionsFileName(lDefault);
        form->PMItemExitClick();
        const KIniFile lConfig(File("Config.ini"));
        QVERIFY(lConfig.ValueExists(QStringLiteral("Basic"), QStringLiteral("FileName")));
        // The fallback text tells an empty value from a missing one: the default file is stored as
        // an empty name.
        QCOMPARE(lConfig.ReadString(QStringLiteral("Basic"), QStringLiteral("FileName"), QStringLiteral("<none>")),
                 QString());
    }

    // A name that cannot be read as a file empties the list and raises nothing, yet it stays in
    // the edit as given.
    void missingOrOddConnectionsFileGivesAnEmptyList()
    {
        WriteAll(File("Config.ini"), "[Basic]\r\nFileName=" + File("nowhere.ini").toUtf8() + "\r\n");
        TFormMDIMain *form = NewForm();
        QVERIFY(form->Connections().Connections().isEmpty());
        form->SetConnectionsFileName(FDir->path()); // a folder
        QVERIFY(form->Connections().Connections().isEmpty());
        QCOMPARE(form->edtConnection->text(), FDir->path());
    }
};

// Unlike the appless main, this one makes the application object that the form's widgets and the
// message boxes need.
QTEST_MAIN(TestParamMainWindow)
#include "tst_ParamMainWindow.moc"
