// The main window's group management on the offscreen platform: "Add
// Group", "Edit Group", "Delete Group" with the real question box, groups
// from dropped files and folders (a real QDropEvent carrying file URLs).

#include "GroupEditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// What an editor showed when it opened.
struct TKEditorView {
    QString Name;
    bool NameEnabled = false;
    // An unselected combo box reports -1, so a view that was never filled in cannot pass for type
    // 0.
    int Type = -1;
    QString Exe, Source, CopyTo, Dest, Mask;
    // Kept apart from the texts, because the tests check both that a box is disabled and that it
    // is empty.
    bool ExeEnabled = false, CopyToEnabled = false, DestEnabled = false, MaskEnabled = false;
    bool CreateFolder = false, SkipRecent = false, Parameter = false;
    QString FixedParameter;
};

// A step that records the editor and ends it with OK or Cancel.
TKModalScript::TStep Editor(QList<TKEditorView> *aViews, bool aOk, const QString &aName = QString())
{
    // The step runs later, when a window is up. The name is copied into it, but the list is held
    // by pointer and has to outlive the script.
    return [aViews, aOk, aName](QWidget *aWindow) {
        auto *e = qobject_cast<TFormAppGroupEditor *>(aWindow);
        // The window must be an editor and also the one the global pointer names; otherwise a
        // marker is recorded and the window closed, so the test fails on a compare instead of
        // waiting on an open window.
        if (!e || FormAppGroupEditor != e) {
            aViews->append({QStringLiteral("<not the editor>")});
            aWindow->close();
            return;
        }
        // Everything is read before the name is changed or a button clicked, so the view shows the
        // editor as it opened.
        TKEditorView v;
        v.Name = e->edtGroupName->text();
        v.NameEnabled = e->edtGroupName->isEnabled();
        v.Type = e->cbGroupType->currentIndex();
        v.Exe = e->edtExeName->text();
        v.Source = e->edtAppSource->text();
        v.CopyTo = e->edtAppSourceCopy->text();
        v.Dest = e->edtAppDest->text();
        v.Mask = e->edtFileMask->text();
        v.ExeEnabled = e->edtExeName->isEnabled();
        v.CopyToEnabled = e->edtAppSourceCopy->isEnabled();
        v.DestEnabled = e->edtAppDest->isEnabled();
        v.MaskEnabled = e->edtFileMask->isEnabled();
        v.CreateFolder = e->chkCreateFolder->isChecked();
        v.SkipRecent = e->chkSkipRecent->isChecked();
        v.Parameter = e->chkParameter->isChecked();
        v.FixedParameter = e->cbFixedParams->currentText();
        aViews->append(v);
        // With no name given the text box is left alone, as the tests on existing groups need.
        if (!aName.isEmpty())
            e->edtGroupName->setText(aName);
        (aOk ? e->btnOK : e->btnCancel)->click();
    };
}

// Searches below the top level as well and takes the first exact match; null means that the tree
// shows no such group.
QTreeWidgetItem *GroupNode(QTreeWidget *aTree, const QString &aName)
{
    const QList<QTreeWidgetItem *> found = aTree->findItems(aName, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Every test starts with a new fixture, a main window and a group file holding Tools and Docs. A
// test that expects windows builds its TKModalScript before the trigger or the drop, since a modal
// window holds up the code that opened it; the script then answers the windows in the order of its
// steps. Results are checked in four places: the recorded views, the rebuild signal, the groups in
// memory and the bytes of Group.kini.
class TestGroupManagement : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addGroupCreatesAndRebuilds();
    void addGroupCancelledChangesNothing();
    void editGroupOpensTheSelectedGroup();
    void deleteGroupAsksWithDefaultNo();
    void droppedFolderBecomesAFolderGroup();
    void droppedFileBecomesAnApplicationGroup();
    void droppedPathOfAnExistingGroupOpensIt();
    void severalDropsRebuildOnceAtTheEnd();
    void badDropsAreExplained();

private:
    void Drop(const QList<QUrl> &aUrls);
    std::unique_ptr<TKGroupFixture> F;
    // Comes from F->NewForm() and is not deleted here; it is set anew for each test and cleared
    // with the fixture.
    TFormMDIMain *Form = nullptr;
};

void TestGroupManagement::init()
{
    F = std::make_unique<TKGroupFixture>();
    WriteAll(F->File("Config.ini"), "[Basic]\r\nStartMinimized=0\r\n");
    // Both files are written before the form is made so that it can load them. Later counts of 2
    // rely on exactly these groups.
    WriteAll(F->File("Group.kini"), "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n"
                                    "[Docs]\r\nGroup_Type=1\r\nSource_Folder=/usr/share/doc/\r\n");
    Form = F->NewForm();
    // If a check in init fails, Qt Test skips the test function itself but still runs cleanup.
    QVERIFY(Form->ApplicationEventsActivate());
    QVERIFY(QTest::qWaitForWindowExposed(Form));
}

void TestGroupManagement::cleanup()
{
    F.reset();
    Form = nullptr;
}

// Sends the drag and the drop straight to the tree. A failing QVERIFY in here returns from this
// helper only, so the calling test goes on with the failure already recorded.
void TestGroupManagement::Drop(const QList<QUrl> &aUrls)
{
    // What a file manager sends: text/uri-list, percent-encoded.
    auto *mime = new QMimeData;
    // Each address ends with CR LF, as the text/uri-list format asks.
    QByteArray list;
    for (const QUrl &url : aUrls)
        list += url.toEncoded() + "\r\n";
    mime->setData(QStringLiteral("text/uri-list"), list);
    // In a scroll area such as the tree, drag events arrive at the viewport, not at the widget
    // around it.
    QWidget *target = Form->tvApplications->viewport();
    const QPoint pos = target->rect().center();
    // The enter event comes first, as in a real drag, where a target that refuses it gets no drop.
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // The events do not own the data. sendEvent has returned by now, so both handlers are done
    // with it.
    delete mime;
}

void TestGroupManagement::addGroupCreatesAndRebuilds()
{
    // The spy has to exist before the trigger, or the signal would be missed.
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    QList<TKEditorView> views;
    TKModalScript script({Editor(&views, true, QStringLiteral("Fresh"))});
    Form->PMItemAddGroup->trigger();
    KWAIT_SCRIPT(script);
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.first().Name, QString());
    QVERIFY(views.first().NameEnabled);
    // A group added from the menu opens as Zip Files, whereas dropped paths open with the type
    // that fits them.
    QCOMPARE(views.first().Type, cGroupType_ZipFiles);
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(rebuilds.first().first().toBool(), false);
    QVERIFY(Form->AppGroups().Contains(QStringLiteral("Fresh")));
    QVERIFY(GroupNode(Form->tvApplications, QStringLiteral("Fresh")));
    // The new group has reached the file as well as the memory, with no further save asked for by
    // the test.
    QVERIFY(ReadAll(F->File("Group.kini")).contains("[Fresh]"));
    // The global pointer has to be null again once the editor is closed.
    QCOMPARE(FormAppGroupEditor, nullptr);
}

void TestGroupManagement::addGroupCancelledChangesNothing()
{
    const QByteArray before = ReadAll(F->File("Group.kini"));
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    QList<TKEditorView> views;
    // The step types a name and then cancels, so the test also shows that text already entered is
    // dropped.
    TKModalScript script({Editor(&views, false, QStringLiteral("Never"))});
    Form->PMItemAddGroup->trigger();
    KWAIT_SCRIPT(script);
    QCOMPARE(rebuilds.size(), 0);
    QCOMPARE(Form->AppGroups().Count(), 2);
    QCOMPARE(ReadAll(F->File("Group.kini")), before);
}

void TestGroupManagement::editGroupOpensTheSelectedGroup()
{
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    // Nothing selected: nothing happens.
    Form->tvApplications->setCurrentItem(nullptr);
    // Called with no script at hand: an editor opened here would have nothing to close it.
    Form->PMItemEditGroupClick();
    QCOMPARE(rebuilds.size(), 0);

    QTreeWidgetItem *node = GroupNode(Form->tvApplications, QStringLiteral("Tools"));
    QVERIFY(node);
    Form->tvApplications->setCurrentItem(node);
    QList<TKEditorView> views;
    TKModalScript script({Editor(&views, true)});
    Form->PMItemEditGroup->trigger();
    KWAIT_SCRIPT(script);
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.first().Name, QStringLiteral("Tools"));
    // The name of an existing group is locked, which is why the step is given no name to type.
    QVERIFY(!views.first().NameEnabled);
    QCOMPARE(views.first().Exe, QStringLiteral("/bin/true"));
    // OK asks for a rebuild even though nothing in the editor was changed.
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(rebuilds.first().first().toBool(), false);
    QCOMPARE(FormAppGroupEditor, nullptr);
}

void TestGroupManagement::deleteGroupAsksWithDefaultNo()
{
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    const QByteArray before = ReadAll(F->File("Group.kini"));
    QTreeWidgetItem *node = GroupNode(Form->tvApplications, QStringLiteral("Docs"));
    QVERIFY(node);
    Form->tvApplications->setCurrentItem(node);
    // Shared by both scripts below, so the first entry stays that of the refused question.
    QList<TKSeenBox> seen;
    {
        // The inner block ends this script before the second one is made, so that two scripts
        // never wait for windows at once.
        TKModalScript no({TKModalScript::Answer(&seen, QMessageBox::No)});
        Form->PMItemDeleteGroup->trigger();
        KWAIT_SCRIPT(no);
    }
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Text, QStringLiteral("Are you sure you want to delete ?"));
    QCOMPARE(seen.first().Icon, QMessageBox::Question);
    // Pressing Enter without reading therefore keeps the group.
    QCOMPARE(seen.first().DefaultButton, QMessageBox::No);
    QCOMPARE(rebuilds.size(), 0);
    QCOMPARE(Form->AppGroups().Count(), 2);
    QCOMPARE(ReadAll(F->File("Group.kini")), before);

    {
        TKModalScript yes({TKModalScript::Answer(&seen, QMessageBox::Yes)});
        Form->PMItemDeleteGroup->trigger();
        KWAIT_SCRIPT(yes);
    }
    // The refused round added nothing to the spy, so this one signal belongs to the Yes.
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(rebuilds.first().first().toBool(), false);
    QCOMPARE(Form->AppGroups().Keys(), QStringList{"Tools"});
    // The whole store was saved at once.
    const QByteArray after = ReadAll(F->File("Group.kini"));
    QVERIFY(!after.contains("[Docs]"));
    QVERIFY(after.contains("[Tools]"));
    QVERIFY(after.contains("Executable_Name=/bin/true"));
    QVERIFY(!GroupNode(Form->tvApplications, QStringLiteral("Docs")));
}

void TestGroupManagement::droppedFolderBecomesAFolderGroup()
{
    // The blank and the percent sign travel as %20 and %25, and both have to be whole again in the
    // name and in the source folder.
    const QString folder = F->Dir.filePath(QStringLiteral("My Data/Reports 100%"));
    QVERIFY(QDir().mkpath(folder));
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    QList<TKEditorView> views;
    TKModalScript script({Editor(&views, true)});
    Drop({QUrl::fromLocalFile(folder)});
    KWAIT_SCRIPT(script);
    // Waits with the event loop running, so a rebuild that comes only after the editor has closed
    // is still counted.
    QTRY_COMPARE(rebuilds.size(), 1);
    QCOMPARE(views.size(), 1);
    const TKEditorView &v = views.first();
    QCOMPARE(v.Name, QStringLiteral("Reports 100%"));
    QCOMPARE(v.Type, cGroupType_Folder);
    // The editor shows the path as it was dropped, without a closing slash; the slash seen in the
    // stored group below is added on the way there.
    QCOMPARE(v.Source, folder);
    QVERIFY(!v.CreateFolder);
    QVERIFY(v.SkipRecent);
    QVERIFY(v.Parameter);
    QCOMPARE(v.FixedParameter, QString());
    // The enabled boxes follow the rules for folder groups: program and destination off, copy-to
    // and mask on.
    QVERIFY(!v.ExeEnabled && v.Exe.isEmpty());
    QVERIFY(!v.DestEnabled && v.Dest.isEmpty());
    QVERIFY(v.CopyToEnabled && v.CopyTo.isEmpty());
    QVERIFY(v.MaskEnabled);
    QCOMPARE(v.Mask, QStringLiteral("*.*"));
    const TKApplicationGroupPtr g = Form->AppGroups().Find(QStringLiteral("Reports 100%"));
    QVERIFY(g);
    QVERIFY(g->IsFolder());
    QCOMPARE(g->SourceFolder(), folder + QLatin1Char('/'));
    QVERIFY(g->ISFixedParameter());
    QVERIFY(GroupNode(Form->tvApplications, QStringLiteral("Reports 100%")));
}

void TestGroupManagement::droppedFileBecomesAnApplicationGroup()
{
    // The parent folder has the name of an existing group, but the file's own name decides, so a
    // new group opens.
    const QString folder = F->Dir.filePath(QStringLiteral("Tools"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/tool.exe");
    WriteAll(file, "x");
    QList<TKEditorView> views;
    TKModalScript script({Editor(&views, true)});
    Drop({QUrl::fromLocalFile(file)});
    KWAIT_SCRIPT(script);
    QCOMPARE(views.size(), 1);
    const TKEditorView &v = views.first();
    QCOMPARE(v.Name, QStringLiteral("tool.exe"));
    QCOMPARE(v.Type, cGroupType_Application);
    QCOMPARE(v.Exe, QStringLiteral("tool.exe"));
    QVERIFY(v.ExeEnabled);
    // The path is split after its last slash: the folder part keeps the slash and the rest becomes
    // both name and program.
    QCOMPARE(v.Source, folder + QLatin1Char('/'));
    // The mask is empty here, while a folder group opens with *.* in it.
    QVERIFY(!v.MaskEnabled && v.Mask.isEmpty());
    QVERIFY(!v.CopyToEnabled && v.CopyTo.isEmpty());
    QVERIFY(!v.DestEnabled && v.Dest.isEmpty());
    QCOMPARE(v.FixedParameter, QString());
    const TKApplicationGroupPtr g = Form->AppGroups().Find(QStringLiteral("tool.exe"));
    QVERIFY(g);
    QVERIFY(g->IsApplication());
    QCOMPARE(g->ExecutableName(), QStringLiteral("tool.exe"));
    QCOMPARE(g->SourceFolder(), folder + QLatin1Char('/'));
}

void TestGroupManagement::droppedPathOfAnExistingGroupOpensIt()
{
    // A folder whose name is that of a group (in other case): the group opens.
    const QString folder = F->Dir.filePath(QStringLiteral("elsewhere/TOOLS"));
    QVERIFY(QDir().mkpath(folder));
    QList<TKEditorView> views;
    TKModalScript script({Editor(&views, true)});
    Drop({QUrl::fromLocalFile(folder)});
    KWAIT_SCRIPT(script);
    QCOMPARE(views.size(), 1);
    // The editor shows the stored spelling Tools, not the TOOLS of the dropped folder.
    QCOMPARE(views.first().Name, QStringLiteral("Tools"));
    QVERIFY(!views.first().NameEnabled);
    QCOMPARE(views.first().Type, cGroupType_Application);
    QCOMPARE(views.first().Exe, QStringLiteral("/bin/true"));
    QCOMPARE(Form->AppGroups().Count(), 2);
    // The dropped path is not taken over: the group had no source folder and has none after OK.
    QCOMPARE(Form->AppGroups().Find(QStringLiteral("Tools"))->SourceFolder(), QString());
}

void TestGroupManagement::severalDropsRebuildOnceAtTheEnd()
{
    QList<QUrl> urls;
    for (const char *name : {"one.sh", "two.sh", "three.sh"}) {
        const QString file = F->Dir.filePath(QString::fromLatin1(name));
        WriteAll(file, "#!/bin/sh\n");
        urls << QUrl::fromLocalFile(file);
    }
    QSignalSpy rebuilds(Form, &TFormMDIMain::ApplicationListUpdateRequested);
    QList<TKEditorView> views;
    // Starts at -1, so the check for 0 also fails if the third editor never opens.
    int rebuildsWhenThirdOpened = -1;
    // Cancel, OK, Cancel: the accepted one sits in the middle, so neither the first nor the last
    // answer alone decides about the rebuild.
    TKModalScript script({Editor(&views, false), Editor(&views, true),
                          [&](QWidget *aWindow) {
                              // Read while the third editor is open. Zero shows that the OK of the
                              // second has not caused a rebuild yet.
                              rebuildsWhenThirdOpened = rebuilds.size();
                              Editor(&views, false)(aWindow);
                          }});
    Drop(urls);
    KWAIT_SCRIPT(script);
    QTRY_COMPARE(rebuilds.size(), 1);
    QCOMPARE(rebuildsWhenThirdOpened, 0);
    QCOMPARE(views.size(), 3);
    QCOMPARE(views.at(0).Name, QStringLiteral("one.sh"));
    QCOMPARE(views.at(1).Name, QStringLiteral("two.sh"));
    QCOMPARE(views.at(2).Name, QStringLiteral("three.sh"));
    QVERIFY(Form->AppGroups().Contains(QStringLiteral("two.sh")));
    QVERIFY(!Form->AppGroups().Contains(QStringLiteral("one.sh")));
    QVERIFY(!Form->AppGroups().Contains(QStringLiteral("three.sh")));
    // Gives a second, late rebuild time to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(rebuilds.size(), 1);

    // All cancelled: no rebuild.
    QList<TKEditorView> more;
    TKModalScript none({Editor(&more, false)});
    // one.sh was cancelled in the first round, so it is still no group and opens as a new one.
    Drop({urls.first()});
    KWAIT_SCRIPT(none);
    QTest::qWait(50);
    // Still the one rebuild from the first round.
    QCOMPARE(rebuilds.size(), 1);
}

void TestGroupManagement::badDropsAreExplained()
{
    const QString file = F->Dir.filePath(QStringLiteral("ok.sh"));
    WriteAll(file, "#!/bin/sh\n");
    const QByteArray before = ReadAll(F->File("Group.kini"));
    QList<TKSeenBox> seen;
    QList<TKEditorView> views;
    // The order of the steps is part of the test: the warning comes first, then the editor for the
    // good file.
    TKModalScript script({TKModalScript::Answer(&seen, QMessageBox::Ok), Editor(&views, false)});
    Drop({QUrl(QStringLiteral("sftp://host/tool.sh")), QUrl::fromLocalFile(F->Dir.filePath(QStringLiteral("gone.sh"))),
          QUrl::fromLocalFile(file)});
    KWAIT_SCRIPT(script);
    // Two addresses are bad, but one box names them both.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Icon, QMessageBox::Warning);
    QVERIFY(seen.first().Text.contains(QStringLiteral("sftp://host/tool.sh")));
    QVERIFY(seen.first().Text.contains(QStringLiteral("gone.sh\" no longer exists.")));
    // The good one still opens its editor.
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.first().Name, QStringLiteral("ok.sh"));
    QCOMPARE(ReadAll(F->File("Group.kini")), before);
}

// The tests open real widgets, so they need this macro, which creates a QApplication.
QTEST_MAIN(TestGroupManagement)
#include "tst_groupmanagement.moc"
