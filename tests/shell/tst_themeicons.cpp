// Pictures when the icon theme in use has no file-type icons (bare
// "hicolor", as outside a full desktop): an installed theme takes over
// before any picture is drawn as a letter badge.

#include "platform/linux/KFreedesktopIconProvider.h"
#include "platform/linux/KIconTheme.h"
#include "shell/Kovra.Launcher.MenuModel.h"
#include "shell/Kovra.Launcher.UI.Images.h"

#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QtTest>

#include "common/KTestFiles.h"

class TestThemeIcons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedThemes();
    void imageListTakesAnInstalledTheme_data();
    void imageListTakesAnInstalledTheme();
    void fileTypeIconsTakeAnInstalledTheme();

private:
    QTemporaryDir FDir;
};

void TestThemeIcons::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")),
             "adwaita-icon-theme is not installed (scripts/setup.sh installs it)");
    // A desktop without an environment: the theme is bare hicolor, and
    // something looked an icon up before the launcher's pictures were made.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    QIcon::hasThemeIcon(QStringLiteral("folder"));
}

void TestThemeIcons::installedThemes()
{
    QTemporaryDir icons;
    auto theme = [&](const QString &aName, const QByteArray &aIndex) {
        QVERIFY(QDir(icons.path()).mkpath(aName));
        if (!aIndex.isNull())
            WriteAll(icons.filePath(aName + QStringLiteral("/index.theme")), aIndex);
    };
    theme(QStringLiteral("Zeta"), "[Icon Theme]\nName=Zeta\nDirectories=16x16/places\n");
    theme(QStringLiteral("adwaita-dark"), "[Icon Theme]\nName=Dark\nDirectories = 16x16/places\n");
    theme(QStringLiteral("Adwaita"), "[Icon Theme]\nName=Adwaita\nInherits=hicolor\nDirectories=16x16/places\n");
    theme(QStringLiteral("hicolor"), "[Icon Theme]\nName=Hicolor\nDirectories=16x16/places\n");
    theme(QStringLiteral("cursors"), "[Icon Theme]\nInherits=Adwaita\n");
    theme(QStringLiteral("elsewhere"), "[Other]\nDirectories=16x16/places\n[Icon Theme]\nName=X\n");
    theme(QStringLiteral("no-index"), QByteArray());
    QCOMPARE(kplatform::KInstalledIconThemes({QStringLiteral(":/icons"), icons.path(), icons.path()}),
             (QStringList{"Adwaita", "adwaita-dark", "Zeta"}));
}

void TestThemeIcons::imageListTakesAnInstalledTheme_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("names"); // any of them is right
    QTest::newRow("application") << cIMG_APPLICATION << QStringList{"application-x-executable"};
    QTest::newRow("folder") << cIMG_FOLDER << QStringList{"folder"};
    QTest::newRow("group") << cIMG_GROUP << QStringList{"folder"};
    // The theme has no picture of that name: the type's own or generic one.
    QTest::newRow("pdf") << cIMG_FILE_PDF << QStringList{"application-pdf", "x-office-document"};
    QTest::newRow("unknown file") << cIMG_FILE_UNKNOWN
                                  << QStringList{"application-octet-stream", "application-x-generic"};
}

void TestThemeIcons::imageListTakesAnInstalledTheme()
{
    QFETCH(int, index);
    QFETCH(QStringList, names);
    const QIcon icon = TKImageList20::Instance().Icon(index);
    // A drawn badge has no name; a picture of the theme has its own.
    QVERIFY2(names.contains(icon.name()), qPrintable(icon.name()));
    QVERIFY(!icon.pixmap(20).isNull());
}

void TestThemeIcons::fileTypeIconsTakeAnInstalledTheme()
{
    const QString program = FDir.filePath(QStringLiteral("tool"));
    WriteAll(program, "\x7F" "ELF\x02\x01\x01");
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    kplatform::FreedesktopIconProvider provider;
    const QIcon programIcon = provider.FetchAssociatedIcon(program);
    QCOMPARE(programIcon.name(), QStringLiteral("application-x-executable"));
    QVERIFY(QIcon::hasThemeIcon(programIcon.name()));
    const QIcon folderIcon = provider.FetchAssociatedIcon(FDir.path());
    QVERIFY2((QStringList{"inode-directory", "folder"}.contains(folderIcon.name())), qPrintable(folderIcon.name()));
    QVERIFY(QIcon::hasThemeIcon(folderIcon.name()));
    // The theme stays what the desktop chose where a fallback suffices.
    QCOMPARE(QIcon::themeName(), QStringLiteral("hicolor"));
}

QTEST_MAIN(TestThemeIcons)
#include "tst_themeicons.moc"
