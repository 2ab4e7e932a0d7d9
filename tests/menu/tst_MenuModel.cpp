// The tray menu and tree model: placement per grouping mode, categories,
// images, folder and build-range layouts, open-time states.

#include "MenuFixture.h"
#include "shell/Kovra.Launcher.AppListWorker.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace menutest;

// Most tests fill a TKApplicationGroups, rebuild a fresh model from it and then inspect the
// finished menu or tree; the rest call the state and image functions directly. Qt Test runs each
// private slot and takes the rows for a slot from the one with the same name plus "_data", so the
// two names must change together.
class TestMenuModel : public QObject {
    Q_OBJECT

private:
    // Runs the whole rebuild on this thread without pauses.
    static void Rebuild(TKAppListModel &aModel, TKApplicationGroups &aGroups)
    {
        // The pauses must be zero before the update starts, since the update runs on this thread
        // and would hold up the test.
        aModel.SetPauses(0, 0);
        TKDirectRebuildContext context;
        aModel.UpdateApplicationListInBackGround(aGroups, context);
    }

private slots:
    void imageForFileExtension_data();
    void imageForFileExtension();
    void imageForExecutable_data();
    void imageForExecutable();
    void groupingModes_data();
    void groupingModes();
    void categoriesMergeByCaseAndLabelNodesFeedDisplayLabels();
    void groupsInCharacterCodeOrder();
    void treeOrderIgnoresCaseInEveryLocale_data();
    void treeOrderIgnoresCaseInEveryLocale();
    void applicationGroupImagesAndIcon();
    void noGroupsGivesRootAndModeZeroSeparator();
    void rebuildKeepsFixedItemsAndDoesNotDuplicate();
    void folderGroupLayout();
    void emptyFolderGroupIsDisabled();
    void oddFileNames();
    void subFolderNamedOpenFolderMerges();
    void buildRanges_data();
    void buildRanges();
    void unreadableBuildNumbers();
    void applicationFromMenuItem();
    void requestUpdate_data();
    void requestUpdate();
    void trayMenuStates_data();
    void trayMenuStates();
    void listViewMenuStates();
    void progressFooter_data();
    void progressFooter();
    void entryKeepsItsApplicationAcrossRebuilds();
};

// The image numbers are written out here instead of using the cIMG constants, so renumbering the
// images makes these rows fail.
void TestMenuModel::imageForFileExtension_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("image");
    QTest::newRow("pdf") << ".pdf" << 56;
    QTest::newRow("PDF upper") << ".PDF" << 56;
    QTest::newRow("txt mixed") << ".Txt" << 68;
    QTest::newRow("zip") << ".zip" << 57;
    QTest::newRow("rar") << ".rar" << 57;
    QTest::newRow("doc") << ".doc" << 58;
    QTest::newRow("docx") << ".docx" << 58;
    QTest::newRow("xls") << ".xls" << 59;
    QTest::newRow("xlsx") << ".xlsx" << 59;
    QTest::newRow("ppt") << ".ppt" << 65;
    QTest::newRow("pptx") << ".pptx" << 65;
    QTest::newRow("pub") << ".pub" << 66;
    QTest::newRow("accdb") << ".accdb" << 67;
    QTest::newRow("mp3") << ".mp3" << 60;
    QTest::newRow("wma") << ".wma" << 60;
    QTest::newRow("jpg") << ".jpg" << 69;
    QTest::newRow("jpeg") << ".jpeg" << 69;
    QTest::newRow("png") << ".png" << 69;
    QTest::newRow("bmp") << ".bmp" << 69;
    QTest::newRow("mp4") << ".mp4" << 70;
    QTest::newRow("avi") << ".avi" << 70;
    QTest::newRow("wmv") << ".wmv" << 70;
    QTest::newRow("lnk") << ".lnk" << 61;
    // From here on the rows give the picture for unknown types. An executable has no picture of
    // its own by extension.
    QTest::newRow("exe is unknown") << ".exe" << 55;
    QTest::newRow("empty") << "" << 55;
    // The dot is part of what is matched, and the whole extension must match: neither "pdf" nor
    // ".pdfx" counts as ".pdf".
    QTest::newRow("without dot") << "pdf" << 55;
    QTest::newRow("longer") << ".pdfx" << 55;
}

void TestMenuModel::imageForFileExtension()
{
    QFETCH(QString, extension);
    QFETCH(int, image);
    QCOMPARE(GetImageIndexForFileExt(extension), image);
}

void TestMenuModel::imageForExecutable_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<int>("image");
    // A web address needs http or https, in either case, followed by "://". Whatever fails that
    // test is judged by whether its last path part has an extension.
    QTest::newRow("http") << "http://example.org" << cIMG_URL;
    QTest::newRow("HTTPS upper") << "HTTPS://example.org/x" << cIMG_URL;
    // Without the slashes this is an ordinary name, and as it has no dot it gets the folder
    // picture.
    QTest::newRow("scheme without slashes") << "http:example" << cIMG_FOLDER;
    // Other schemes do not count as web addresses; here the ".txt" at the end decides.
    QTest::newRow("ftp with extension") << "ftp://host/file.txt" << cIMG_APPLICATION;
    // An empty executable has no extension either, yet it gets the application picture and not the
    // folder.
    QTest::newRow("empty") << "" << cIMG_APPLICATION;
    QTest::newRow("with extension") << "run.sh" << cIMG_APPLICATION;
    QTest::newRow("without extension") << "gimp" << cIMG_FOLDER;
    // The dot in "my.dir" belongs to a folder, so "tool" still counts as a name without extension.
    QTest::newRow("dot only in folder") << "/opt/my.dir/tool" << cIMG_FOLDER;
}

void TestMenuModel::imageForExecutable()
{
    QFETCH(QString, exe);
    QFETCH(int, image);
    QCOMPARE(GetImageIndexForExecutable(exe), image);
}

void TestMenuModel::groupingModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("applications");
    QTest::addColumn<QStringList>("categories");
    // Groups: Beta (Tools), Delta, alpha, gamma (tools), omega (apps).
    QTest::newRow("0 <None>") << 0 << QStringList{"Delta", "alpha", "-", "apps", "Tools"} << QStringList{}
                              << QStringList{};
    // Here both kinds of entry move into their sub-menus and the top level stays empty. Modes 2
    // and 3 move just one kind and leave the other at the top.
    QTest::newRow("1 <ALL>") << 1 << QStringList{} << QStringList{"Delta", "alpha"}
                             << QStringList{"apps", "Tools"};
    QTest::newRow("2 Applications") << 2 << QStringList{"apps", "Tools"} << QStringList{"Delta", "alpha"}
                                    << QStringList{};
    QTest::newRow("3 Categories") << 3 << QStringList{"Delta", "alpha"} << QStringList{}
                                  << QStringList{"apps", "Tools"};
}

void TestMenuModel::groupingModes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, top);
    QFETCH(QStringList, applications);
    QFETCH(QStringList, categories);

    TKApplicationGroups groups;
    // The groups are added out of name order, and "tools" comes before "Tools". The merged entry
    // must still be spelled "Tools", because Beta sorts before gamma.
    AddAppGroup(groups, "gamma", "tools");
    AddAppGroup(groups, "Delta");
    AddAppGroup(groups, "omega", "apps");
    AddAppGroup(groups, "Beta", "Tools");
    AddAppGroup(groups, "alpha");
    TKAppListModel model;
    // Entries are placed during the rebuild, so the mode has to be set before it.
    model.SetGroupingMode(mode);
    Rebuild(model, groups);

    // Plain groups sort by character code, which puts "Delta" before "alpha", while category
    // entries ignore case, which puts "apps" before "Tools".
    QCOMPARE(TopEntries(model), top);
    QCOMPARE(Captions(model.ApplicationsMenu()), applications);
    QCOMPARE(Captions(model.CategoriesMenu()), categories);

    // Wherever the "Tools" entry went, it holds both of its groups in name order.
    TKMenuNodePtr tools = Child(mode == 1 || mode == 3 ? model.CategoriesMenu() : model.TrayMenu(), "Tools");
    // Child gives null when no entry has that caption, so this check must come before the entry is
    // used.
    QVERIFY(tools);
    QCOMPARE(Captions(tools), (QStringList{"Beta", "gamma"}));
    QCOMPARE(tools->ImageIndex(), cIMG_CATEGORY);
    // The reported index must lead to the separator in every mode, although the number of entries
    // ahead of it changes: two in mode 0, none in mode 1.
    QCOMPARE(model.TrayMenu()->Item(model.AppSeparatorMenuIndex(-1)), model.AppSep());
}

void TestMenuModel::categoriesMergeByCaseAndLabelNodesFeedDisplayLabels()
{
    TKApplicationGroups groups;
    AddAppGroup(groups, "b-second", "TOOLS");
    AddAppGroup(groups, "a-first", "Tools");
    AddAppGroup(groups, "c-third", "tools");
    // The callback writes to this list by reference. Declared before the model, the list also
    // outlives it.
    QStringList labels;
    TKAppListModel model;
    // The labels are handed out during the rebuild, so the callback must be in place first.
    model.SetAddDisplayLabel([&](const QString &aLabel) { labels << aLabel; });
    Rebuild(model, groups);

    // The group whose name sorts first gives the spelling.
    QCOMPARE(TopEntries(model), (QStringList{"-", "Tools"}));
    // All three spellings end up in one entry, sorted by group name and not by the order in which
    // they were added.
    QCOMPARE(Captions(Child(model.TrayMenu(), "Tools")), (QStringList{"a-first", "b-second", "c-third"}));
    // One label for the merged category, not one for each of its three groups.
    QCOMPARE(labels, QStringList{"Tools"});
    const TKTreeNodePtr root = model.GroupsNode();
    QCOMPARE(root->Text(), QString("Groups"));
    QCOMPARE(root->ImageIndex(), cIMG_PARENT_GROUP);
    QVERIFY(root->Expanded());
    QCOMPARE(TreeTexts(root), QStringList{"Tools"});
    QCOMPARE(root->Child(0)->ImageIndex(), cIMG_CATEGORY);
    // A label node carries no group, which is how it can be told from the group nodes below it.
    QVERIFY(!root->Child(0)->Group());
    QCOMPARE(TreeTexts(root->Child(0)), (QStringList{"a-first", "b-second", "c-third"}));
    QCOMPARE(root->Child(0)->Child(1)->Group(), groups.Find("b-second"));
}

void TestMenuModel::groupsInCharacterCodeOrder()
{
    TKApplicationGroups groups;
    // By code "Z" is 90, "_" is 95 and "a" is 97. An order that ignores case would instead put
    // "apple2" right after "Apple" and "Zulu" behind "banana".
    for (const char *name : {"banana", "Apple", "apple2", "Zulu", "_under"})
        AddAppGroup(groups, name);
    TKAppListModel model;
    Rebuild(model, groups);
    // Capitals before "_" before small letters, whatever the collection's order.
    QCOMPARE(TopEntries(model), (QStringList{"Apple", "Zulu", "_under", "apple2", "banana", "-"}));
}

void TestMenuModel::treeOrderIgnoresCaseInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    // This row follows the machine the test runs on; the others name their locale and give the
    // same conditions everywhere.
    QTest::newRow("as it comes") << QLocale::system();
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("sv_SE") << QLocale(QLocale::Swedish, QLocale::Sweden);
    // Turkish pairs "I" with a dotless small i and "i" with a dotted capital, so case folding by
    // locale could move "Istanbul" and "izmir" apart from their places in the other rows.
    QTest::newRow("tr_TR") << QLocale(QLocale::Turkish, QLocale::Turkey);
}

void TestMenuModel::treeOrderIgnoresCaseInEveryLocale()
{
    QFETCH(QLocale, locale);
    // A default-constructed QLocale takes the current default, so this copy must be made before
    // setDefault.
    const QLocale previous;
    QLocale::setDefault(locale);
    // A failing QCOMPARE returns from the function at once. The guard restores the locale on that
    // path too, so later tests are not run under this row's locale.
    auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });

    TKApplicationGroups groups;
    // "_under" belongs at the end: its code 95 lies above "Z" (90) but below "a" (97), so the
    // expected order matches comparing in capitals and not in small letters.
    for (const char *name : {"Zulu", "apple", "_under", "Mango", "izmir", "Istanbul", "banana"})
        AddAppGroup(groups, name);
    // The category labels "zeta" and "Alpha" are chosen to fall at different places among the
    // group names, which shows that labels are not kept in a block of their own.
    AddAppGroup(groups, "Cherry", "zeta");
    AddAppGroup(groups, "lemon", "Alpha");
    AddAppGroup(groups, "Kiwi", "Alpha");
    TKAppListModel model;
    Rebuild(model, groups);
    // Label nodes and groups alike, as the menu sorts its category entries.
    QCOMPARE(TreeTexts(model.GroupsNode()), (QStringList{"Alpha", "apple", "banana", "Istanbul", "izmir", "Mango",
                                                         "zeta", "Zulu", "_under"}));
    // Groups below a label follow the same rule: "Kiwi" comes before "lemon" although it was added
    // later.
    QCOMPARE(TreeTexts(model.GroupsNode()->Child(0)), (QStringList{"Kiwi", "lemon"}));
}

void TestMenuModel::applicationGroupImagesAndIcon()
{
    QTemporaryDir dir;
    Touch(dir.filePath("tool.sh"));
    TKApplicationGroups groups;
    AddAppGroup(groups, "Web", {}, "https://example.org");
    AddAppGroup(groups, "Bare", {}, "mytool");
    AddAppGroup(groups, "Empty", {}, "");
    // The executable is a bare file name. Together with the source folder set on the next line it
    // leads to the file created above, whose icon the entry can then show.
    auto withIcon = AddAppGroup(groups, "Icon", {}, "tool.sh");
    withIcon->SetSourceFolder(dir.path());
    TKAppListModel model;
    Rebuild(model, groups);

    // The two images differ only for "Icon": its menu entry has no list image because it shows the
    // file's own icon, while the tree node keeps the application picture.
    struct Expect {
        const char *name;
        int entryImage;
        int treeImage;
    } expected[] = {{"Web", cIMG_URL, cIMG_URL},
                    {"Bare", cIMG_FOLDER, cIMG_FOLDER},
                    {"Empty", cIMG_APPLICATION, cIMG_APPLICATION},
                    {"Icon", cIMG_NONE, cIMG_APPLICATION}};
    for (const auto &e : expected) {
        const TKMenuNodePtr entry = Child(model.TrayMenu(), e.name);
        QVERIFY2(entry, e.name);
        QCOMPARE(entry->ImageIndex(), e.entryImage);
        QCOMPARE(entry->Action(), TKMenuAction::Launch);
        // The group itself is the application that its entry launches. The cast brings both sides
        // to the same interface pointer type for the comparison.
        QCOMPARE(entry->Application().get(), static_cast<IKApplication *>(groups.Find(e.name).get()));
        // The node is looked up by its text, as tree and menu are sorted by different rules and
        // positions in one say nothing about the other.
        const auto treeNode = model.GroupsNode()->Child(TreeTexts(model.GroupsNode()).indexOf(e.name));
        QCOMPARE(treeNode->ImageIndex(), e.treeImage);
        // The selected picture equals the normal one, so a node does not change its look when it
        // is selected.
        QCOMPARE(treeNode->SelectedIndex(), e.treeImage);
    }
    const TKMenuNodePtr icon = Child(model.TrayMenu(), "Icon");
    QCOMPARE(icon->IconFile(), dir.filePath("tool.sh"));
    // The picture to use should the icon file yield no icon.
    QCOMPARE(icon->FallbackImageIndex(), cIMG_APPLICATION);
}

void TestMenuModel::noGroupsGivesRootAndModeZeroSeparator()
{
    TKApplicationGroups groups;
    TKAppListModel model;
    Rebuild(model, groups);
    // In mode 0 the separator stays at the top level even when there are no groups to separate.
    QCOMPARE(TopEntries(model), QStringList{"-"});
    // The root node is created without any groups too, so GroupsNode can be used on the next line.
    QCOMPARE(TreeTexts(model.TreeHolder()), QStringList{"Groups"});
    QCOMPARE(model.GroupsNode()->Count(), 0);

    TKAppListModel other;
    other.SetGroupingMode(cGroupItems_All);
    Rebuild(other, groups);
    // The other grouping mode leaves no separator among the top entries.
    QCOMPARE(TopEntries(other), QStringList{});
}

void TestMenuModel::rebuildKeepsFixedItemsAndDoesNotDuplicate()
{
    TKApplicationGroups groups;
    AddAppGroup(groups, "One");
    AddAppGroup(groups, "Two", "Cat");
    TKAppListModel model;
    // Taken before the first rebuild, so it holds just the standing items that clearing has to
    // bring back.
    const QStringList fixedBefore = Captions(model.TrayMenu());
    Rebuild(model, groups);
    // The second run must replace the entries of the first. If it only added to them, "One" and
    // "Cat" would show up twice.
    Rebuild(model, groups);
    QCOMPARE(TopEntries(model), (QStringList{"One", "-", "Cat"}));
    QCOMPARE(Captions(Child(model.TrayMenu(), "Cat")), QStringList{"Two"});

    model.ClearMenuItems();
    QCOMPARE(Captions(model.TrayMenu()), fixedBefore);
    // Comparing with the snapshot cannot notice a standing item that is missing from the start, so
    // the number is pinned as well. Adding or removing such an item means changing it here.
    QCOMPARE(fixedBefore.size(), 13);
    // With the group entries gone the separator is first again, as groups without a category are
    // inserted ahead of it.
    QCOMPARE(model.TrayMenu()->Item(0), model.AppSep());
}

void TestMenuModel::folderGroupLayout()
{
    QTemporaryDir dir;
    for (const char *f : {"a.pdf", "b.txt", "c.xyz", "sub1/x.pdf", "Sub2/y.doc"})
        Touch(dir.filePath(f));
    // A folder without files has to be made directly, as Touch is used for files.
    QDir(dir.path()).mkdir("Empty");
    TKApplicationGroups groups;
    auto group = AddFolderGroup(groups, "Docs", dir.path());
    TKAppListModel model;
    Rebuild(model, groups);

    const TKMenuNodePtr entry = Child(model.TrayMenu(), "Docs");
    QVERIFY(entry);
    QVERIFY(entry->Enabled());
    QCOMPARE(entry->ImageIndex(), cIMG_FOLDER);
    // Sub-folders in character-code order, files in the order the search found them.
    QCOMPARE(Captions(entry), (QStringList{"Open Folder", "-", "Empty", "Sub2", "sub1", "-", "a", "b", "c.xyz"}));

    // The first item opens the folder itself. The entry above it has no action of its own, since
    // choosing it only unfolds the sub-menu.
    const TKMenuNodePtr open = entry->Item(0);
    QCOMPARE(open->ImageIndex(), cIMG_FILE_LINK);
    QCOMPARE(open->Action(), TKMenuAction::OpenFolder);
    QCOMPARE(open->Group(), group);
    QCOMPARE(entry->Action(), TKMenuAction::None);

    // Without contents there is no sub-menu to hold an "Open Folder" item, so the entry itself
    // opens the folder.
    const TKMenuNodePtr empty = Child(entry, "Empty");
    QCOMPARE(empty->ImageIndex(), cIMG_FOLDER);
    QCOMPARE(empty->Count(), 0);
    QCOMPARE(empty->Action(), TKMenuAction::OpenFolder);
    // Each sub-folder is represented by a group of its own and does not refer back to "Docs".
    QCOMPARE(empty->Group()->Name(), QString("Empty"));

    const TKMenuNodePtr sub1 = Child(entry, "sub1");
    QCOMPARE(Captions(sub1), (QStringList{"Open Folder", "-", "x"}));
    // The source folder of a sub-folder group ends in a slash; comparing it with a path that lacks
    // one fails.
    QCOMPARE(sub1->Item(0)->Group()->SourceFolder(), dir.filePath("sub1") + "/");

    // Files of a known type are captioned without their extension, because the picture already
    // tells the type. "c.xyz" has no such picture and keeps its full name.
    QCOMPARE(Child(entry, "a")->ImageIndex(), cIMG_FILE_PDF);
    QCOMPARE(Child(entry, "b")->ImageIndex(), cIMG_FILE_TEXT);
    const TKMenuNodePtr unknown = Child(entry, "c.xyz");
    QCOMPARE(unknown->Action(), TKMenuAction::Launch);
    QCOMPARE(std::static_pointer_cast<TKApplication>(unknown->Application())->FileName(), QString("c.xyz"));
    // An unknown type shows the file's own icon, falling back to the unknown picture.
    QCOMPARE(unknown->ImageIndex(), cIMG_NONE);
    QCOMPARE(unknown->IconFile(), dir.filePath("c.xyz"));
    QCOMPARE(unknown->FallbackImageIndex(), cIMG_FILE_UNKNOWN);
}

void TestMenuModel::emptyFolderGroupIsDisabled()
{
    QTemporaryDir dir;
    TKApplicationGroups groups;
    auto empty = AddFolderGroup(groups, "Nothing", dir.path());
    // A folder that does not exist must look the same as an empty one: a disabled entry, not a
    // missing one.
    AddFolderGroup(groups, "Missing", dir.filePath("does-not-exist"));
    TKAppListModel model;
    Rebuild(model, groups);
    for (const char *name : {"Nothing", "Missing"}) {
        const TKMenuNodePtr entry = Child(model.TrayMenu(), name);
        QVERIFY2(entry, name);
        QVERIFY(!entry->Enabled());
        QCOMPARE(entry->Count(), 0);
        QCOMPARE(entry->ImageIndex(), cIMG_FOLDER);
        // The action stays set although the entry is disabled.
        QCOMPARE(entry->Action(), TKMenuAction::OpenFolder);
    }
    QCOMPARE(Child(model.TrayMenu(), "Nothing")->Group(), empty);
}

void TestMenuModel::oddFileNames()
{
    QTemporaryDir dir;
    // ".zip" alone would be a hidden file here and is never listed.
    for (const char *f : {"my file.pdf", "\xc3\x9c" "bersicht.txt", "README", ".zip", "archive.tar.gz"})
        Touch(dir.filePath(QString::fromUtf8(f)));
    TKApplicationGroups groups;
    AddFolderGroup(groups, "Odd", dir.path());
    TKAppListModel model;
    Rebuild(model, groups);

    const TKMenuNodePtr entry = Child(model.TrayMenu(), "Odd");
    QStringList files = Captions(entry).mid(2); // after "Open Folder" and its separator
    // The files appear in the order the search found them, which the test does not control, so
    // they are sorted before comparing.
    std::sort(files.begin(), files.end());
    // The literal is split after the escape because "b" and "e" are hex digits, and \x9c would
    // otherwise swallow them. Four of the five files are expected, as ".zip" is hidden.
    QCOMPARE(files, (QStringList{"README", "archive.tar.gz", "my file", QString::fromUtf8("\xc3\x9c" "bersicht")}));
    // Only the last extension counts; a name without any is unknown and has
    // no icon file to show.
    QCOMPARE(Child(entry, "archive.tar.gz")->ImageIndex(), cIMG_NONE);
    // The last extension is ".gz", which is not among the known types, so the caption keeps the
    // whole name and the unknown picture is the fallback.
    QCOMPARE(Child(entry, "archive.tar.gz")->FallbackImageIndex(), cIMG_FILE_UNKNOWN);
    QCOMPARE(Child(entry, "README")->ImageIndex(), cIMG_FILE_UNKNOWN);
    QVERIFY(Child(entry, "README")->IconFile().isEmpty());
}

void TestMenuModel::subFolderNamedOpenFolderMerges()
{
    QTemporaryDir dir;
    Touch(dir.filePath("open folder/y.txt"));
    Touch(dir.filePath("z.pdf"));
    TKApplicationGroups groups;
    AddFolderGroup(groups, "F", dir.path());
    TKAppListModel model;
    Rebuild(model, groups);

    const TKMenuNodePtr entry = Child(model.TrayMenu(), "F");
    // The sub-folder finds the standing "Open Folder" item by its caption, ignoring case, and
    // moves into it. No other sub-folder is left between the two separators, so they stand side by
    // side.
    QCOMPARE(Captions(entry), (QStringList{"Open Folder", "-", "-", "z"}));
    const TKMenuNodePtr merged = entry->Item(0);
    // The merged item now shows the folder picture in place of the link picture that a plain "Open
    // Folder" item has.
    QCOMPARE(merged->ImageIndex(), cIMG_FOLDER);
    QCOMPARE(Captions(merged), (QStringList{"Open Folder", "-", "y"}));
    // The item inside opens the sub-folder, not the folder "F" around it.
    QCOMPARE(merged->Item(0)->Group()->Name(), QString("open folder"));
}

void TestMenuModel::buildRanges_data()
{
    QTest::addColumn<int>("noOfBuilds");
    QTest::addColumn<bool>("branching");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QList<int>>("sizes");
    const QStringList versionPath{"Version 5", "Version 5.2", "Main Release"};
    // The count plus one is the size of a full range: with 3, builds 16 to 13 fill the first range
    // and the remaining 12 to 10 form the second.
    QTest::newRow("worked example") << 3 << true << versionPath << QStringList{"Builds [13-16]", "Builds [10-12]"}
                                    << QList<int>{4, 3};
    // Seven builds in pairs leave the oldest one, 10, in a range of its own.
    QTest::newRow("one per range") << 1 << true << versionPath
                                   << QStringList{"Builds [15-16]", "Builds [13-14]", "Builds [11-12]", "Builds [10-10]"}
                                   << QList<int>{2, 2, 2, 1};
    // Without branching the path is empty, so the ranges hang directly below the group's entry.
    QTest::newRow("no version levels") << 3 << false << QStringList{}
                                       << QStringList{"Builds [13-16]", "Builds [10-12]"} << QList<int>{4, 3};
    // A byte holds 0 to 255, so 259 becomes 259 - 256 = 3 and the result equals that of the first
    // row.
    QTest::newRow("stored as a byte: 259 is 3") << 259 << true << versionPath
                                               << QStringList{"Builds [13-16]", "Builds [10-12]"} << QList<int>{4, 3};
}

void TestMenuModel::buildRanges()
{
    QFETCH(int, noOfBuilds);
    QFETCH(bool, branching);
    QFETCH(QStringList, path);
    QFETCH(QStringList, ranges);
    QFETCH(QList<int>, sizes);

    QTemporaryDir dir;
    for (int build = 10; build <= 16; ++build)
        Touch(dir.filePath(QString("Setup_5.2.17.%1_x86.zip").arg(build)));
    Touch(dir.filePath("Setup_5.2.17.beta_x86.zip")); // no build number: left out
    TKApplicationGroups groups;
    AddZipGroup(groups, "Builds", dir.path(), noOfBuilds, branching);
    TKAppListModel model;
    Rebuild(model, groups);

    TKMenuNodePtr menu = Child(model.TrayMenu(), "Builds");
    QVERIFY(menu);
    QVERIFY(menu->Enabled());
    // Each level must be the only entry of the one above, so taking item 0 follows the path. With
    // an empty path the loop does nothing.
    for (const QString &level : path) {
        QCOMPARE(Captions(menu), QStringList{level});
        menu = menu->Item(0);
        QCOMPARE(menu->ImageIndex(), cIMG_BRANCH);
    }
    QCOMPARE(Captions(menu), ranges);
    // Collected across all ranges, the numbers show that the order runs on from one range to the
    // next.
    QStringList builds;
    for (int i = 0; i < ranges.size(); ++i) {
        const TKMenuNodePtr range = menu->Item(i);
        QCOMPARE(range->ImageIndex(), cIMG_BRANCH);
        QCOMPARE(range->Count(), sizes.at(i));
        for (const auto &file : range->Items()) {
            QCOMPARE(file->ImageIndex(), cIMG_FILE_ZIP);
            builds << QString::number(TKAppListModel::ApplicationFromMenuItem(file)->BuildNumber());
        }
    }
    QCOMPARE(builds.join(","), QString("16,15,14,13,12,11,10"));
    QCOMPARE(menu->Item(0)->Item(0)->Caption(), QString("Setup_5.2.17.16_x86"));
}

void TestMenuModel::unreadableBuildNumbers()
{
    QTemporaryDir dir;
    // 99999999999 is larger than the 2147483647 that a 32-bit int can hold.
    Touch(dir.filePath("Setup_5.2.17.99999999999_x86.zip")); // overflows: no build number
    Touch(dir.filePath("Setup_5.2.17.7_x86.zip"));
    // Both passes read the same folder, so any difference comes from the build count alone.
    for (int noOfBuilds : {0, 3}) {
        TKApplicationGroups groups;
        AddZipGroup(groups, "Z", dir.path(), noOfBuilds);
        TKAppListModel model;
        Rebuild(model, groups);
        // Walks down by position through version, sub-version and release. Both files share
        // 5.2.17, so each level has a single entry; the caption check that follows confirms where
        // the walk ended.
        TKMenuNodePtr release = Child(model.TrayMenu(), "Z")->Item(0)->Item(0)->Item(0);
        QCOMPARE(release->Caption(), QString("Main Release"));
        if (noOfBuilds == 0) {
            QCOMPARE(release->Count(), 2); // listed plainly, the overflowing one included
        } else {
            // A file without a readable build number cannot be given a range, so it is left out
            // here although the plain listing shows it.
            QCOMPARE(Captions(release), QStringList{"Builds [7-7]"});
            QCOMPARE(Captions(release->Item(0)), QStringList{"Setup_5.2.17.7_x86"});
        }
    }
}

void TestMenuModel::applicationFromMenuItem()
{
    TKApplicationGroups groups;
    auto group = AddAppGroup(groups, "G");
    auto app = group->InsertItem(0);
    auto fileEntry = TKMenuNode::Create("f");
    fileEntry->SetLaunch(app, group);
    auto groupEntry = TKMenuNode::Create("G");
    // The group stands in as its own application, the way a group entry is launched.
    groupEntry->SetLaunch(group, group);
    QCOMPARE(TKAppListModel::ApplicationFromMenuItem(fileEntry), app);
    // Only file entries yield an application. For a group entry, an entry without a launch target
    // and a null entry the answer is null, so callers must check it.
    QVERIFY(!TKAppListModel::ApplicationFromMenuItem(groupEntry));
    QVERIFY(!TKAppListModel::ApplicationFromMenuItem(TKMenuNode::Create("none")));
    QVERIFY(!TKAppListModel::ApplicationFromMenuItem(nullptr));
    group->ReleaseContents();
}

void TestMenuModel::requestUpdate_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("immediate");
    QTest::addColumn<bool>("rebuild");
    QTest::newRow("forced, immediate") << true << true << true;
    QTest::newRow("forced, not immediate") << true << false << true;
    QTest::newRow("change, immediate") << false << true << true;
    // The one case that puts the rebuild off: a change is noted as out of date and nothing is
    // rebuilt yet.
    QTest::newRow("change, not immediate: out of date") << false << false << false;
}

void TestMenuModel::requestUpdate()
{
    QFETCH(bool, force);
    QFETCH(bool, immediate);
    QFETCH(bool, rebuild);
    TKAppListModel model;
    QVERIFY(!model.IsOutOfDate());
    // The result tells the caller whether to rebuild now. Otherwise the model must remember the
    // request, so exactly one of the two is true.
    QCOMPARE(model.RequestUpdate(force, immediate), rebuild);
    QCOMPARE(model.IsOutOfDate(), !rebuild);
}

void TestMenuModel::trayMenuStates_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("versionCheck");
    QTest::addColumn<bool>("outOfDate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("apps");
    QTest::addColumn<int>("cats");
    QTest::addColumn<int>("notes");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("browserOpen");
    QTest::addColumn<bool>("visible");
    // expected
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("update");
    QTest::addColumn<int>("updateImage");
    QTest::addColumn<bool>("appsVisible");
    QTest::addColumn<bool>("appsEnabled");
    QTest::addColumn<bool>("catsVisible");
    QTest::addColumn<bool>("notesEnabled");
    QTest::addColumn<int>("showHide");
    // When the menu refuses to open, the test stops after that check, so the remaining expected
    // values in this row and the next are only there to fill the columns.
    QTest::newRow("download refuses") << true << false << false << 0 << 0 << 0 << 0 << "" << false << true << false
                                      << "Update" << 46 << false << false << false << false << 40;
    QTest::newRow("version check refuses") << false << true << false << 0 << 0 << 0 << 0 << "" << false << true
                                           << false << "Update" << 46 << false << false << false << false << 40;
    // A single note is enough to enable the notes menu with an empty clipboard. The main window is
    // hidden here, which gives image 41 instead of 40.
    QTest::newRow("out of date") << false << false << true << 0 << 0 << 0 << 1 << "" << false << false << true
                                 << "Update [Required]" << 64 << false << false << false << true << 41;
    // Applications stays visible but disabled when it is empty. The clipboard holds only white
    // space, which counts as no text, so without notes the notes menu is disabled.
    QTest::newRow("mode 1, empty Applications") << false << false << false << 1 << 0 << 2 << 0 << "  \t" << false
                                                << true << true << "Update" << 46 << true << false << true << false
                                                << 40;
    // There are no notes in this row; the clipboard text alone enables the notes menu.
    QTest::newRow("mode 2 with entries") << false << false << false << 2 << 3 << 0 << 0 << "text" << false << true
                                         << true << "Update" << 46 << true << true << false << true << 40;
    // An open note browser disables the notes menu despite two notes and clipboard text.
    // Applications is enabled by its three entries even while the mode hides it, and Categories is
    // hidden with no entries.
    QTest::newRow("mode 3 hides Applications") << false << false << false << 3 << 3 << 0 << 2 << "text" << true
                                               << true << true << "Update" << 46 << false << true << false << false
                                               << 40;
}

void TestMenuModel::trayMenuStates()
{
    QFETCH(bool, download);
    QFETCH(bool, versionCheck);
    QFETCH(bool, outOfDate);
    QFETCH(int, mode);
    QFETCH(int, apps);
    QFETCH(int, cats);
    QFETCH(int, notes);
    QFETCH(QString, clipboard);
    QFETCH(bool, browserOpen);
    QFETCH(bool, visible);
    TKTrayPopupContext context;
    context.DownloadInProgress = download;
    context.VersionCheckRunning = versionCheck;
    context.NoteCount = notes;
    context.ClipboardText = clipboard;
    context.NoteBrowserOpen = browserOpen;
    const TKTrayMenuState s = TrayMenuPopupState(context, outOfDate, mode, apps, cats, visible);
    // QTEST compares with the column of the given name in the current row, so the expected values
    // need no QFETCH.
    QTEST(s.Open, "open");
    // The other states mean nothing for a menu that is not shown.
    if (!s.Open)
        return;
    QTEST(s.UpdateCaption, "update");
    QTEST(s.UpdateImage, "updateImage");
    QTEST(s.ApplicationsVisible, "appsVisible");
    QTEST(s.ApplicationsEnabled, "appsEnabled");
    QTEST(s.CategoriesVisible, "catsVisible");
    QTEST(s.NotesEnabled, "notesEnabled");
    QTEST(s.ShowHideImage, "showHide");
    // Depends on the number of notes alone. In the last row it is enabled although the notes menu
    // around it is not.
    QCOMPARE(s.ViewEditNotesEnabled, notes > 0);
    QCOMPARE(s.AddFromClipboardEnabled, !clipboard.trimmed().isEmpty());
}

void TestMenuModel::listViewMenuStates()
{
    // The second argument is the same in both calls, so the image follows from the first one.
    QCOMPARE(ListViewPopupState(false, false).UpdateImage, cIMG_APP_UPDATE);
    QCOMPARE(ListViewPopupState(true, false).UpdateImage, cIMG_APP_UPDATE_REQUIRED);
    QVERIFY(!ListViewPopupState(false, false).EditDeleteEnabled);
    QVERIFY(ListViewPopupState(true, true).EditDeleteEnabled);
}

void TestMenuModel::progressFooter_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("footer");
    // A half goes to the even neighbour: 12.5 becomes 12 and 37.5 becomes 38. Rounding halves
    // upwards would give 13 here and 63 for 5 of 8.
    QTest::newRow("half rounds down to even") << 1 << 8 << "12% compleated";
    QTest::newRow("half rounds up to even") << 3 << 8 << "38% compleated";
    QTest::newRow("62.5") << 5 << 8 << "62% compleated";
    QTest::newRow("87.5") << 7 << 8 << "88% compleated";
    QTest::newRow("third") << 1 << 3 << "33% compleated";
    QTest::newRow("two thirds") << 2 << 3 << "67% compleated";
    QTest::newRow("all") << 4 << 4 << "100% compleated";
    // A maximum of 0 must not be divided by; the footer then reports 0.
    QTest::newRow("no groups") << 1 << 0 << "0% compleated";
}

void TestMenuModel::progressFooter()
{
    QFETCH(int, counter);
    QFETCH(int, maximum);
    QTEST(KProgressFooter(counter, maximum), "footer");
}

void TestMenuModel::entryKeepsItsApplicationAcrossRebuilds()
{
    QTemporaryDir dir;
    Touch(dir.filePath("Setup_1.0.17.5_x86.zip"));
    TKApplicationGroups groups;
    AddZipGroup(groups, "Z", dir.path(), 0);
    TKAppListModel model;
    Rebuild(model, groups);

    TKMenuNodePtr held = Child(model.TrayMenu(), "Z");
    // With one file each level has a single entry, so item 0 leads down to the file's own entry.
    while (held->Count() > 0)
        held = held->Item(0);
    // A weak pointer watches the application without keeping it alive, so expired() tells when the
    // last owner has let go.
    std::weak_ptr<IKApplication> watch = held->Application();
    QVERIFY(!watch.expired());

    Rebuild(model, groups); // discovery replaced the group's applications
    // The group now holds new applications. The old one lives on only through the entry kept here,
    // as it would for a menu still open during a rebuild.
    QVERIFY(groups.Find("Z")->Applications().first().get() != held->Application().get());
    QVERIFY(!watch.expired());
    // This second strong reference keeps the application alive after the entry is dropped, so the
    // two releases can be observed one after the other.
    auto app = std::static_pointer_cast<TKApplication>(held->Application());
    QCOMPARE(app->FileName(), QString("Setup_1.0.17.5_x86.zip"));
    // The replaced application still points to its group, which was refilled and not recreated.
    QCOMPARE(app->Owner(), groups.Find("Z").get());

    // Once nothing shows it any more it is released (no ownership cycle).
    held.reset();
    QVERIFY(!watch.expired()); // still in app
    app.reset();
    QVERIFY(watch.expired());
}

QTEST_GUILESS_MAIN(TestMenuModel)
#include "tst_MenuModel.moc"
