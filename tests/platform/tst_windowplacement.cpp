// The tray menu opened by the hot key stays whole on the pointer's screen;
// windows opened from the tray are centred on the pointer's screen.

#include "platform/KWindowPlacement.h"

#include <QtTest>

// Checks KPopupPosition and KCentredPosition on plain rectangles, so no display is needed. Qt Test
// calls each _data slot first, then runs the slot of the same name once per row; the names given
// to QFETCH must match the column names there.
class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void centred_data();
    void centred();
};

void TestWindowPlacement::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("menu");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("room: at the pointer") << QPoint(100, 200) << QSize(200, 300) << left << QPoint(100, 200);
    // The menu flips about the pointer when it would cross the edge. QRect's last column is 1919
    // and 1900 + 199 is past it, so x becomes 1900 - 199 = 1701 and the menu's last column lies
    // under the pointer.
    QTest::newRow("right edge: opens leftwards") << QPoint(1900, 200) << QSize(200, 300) << left << QPoint(1701, 200);
    QTest::newRow("bottom edge: opens upwards") << QPoint(100, 1000) << QSize(200, 300) << left << QPoint(100, 701);
    QTest::newRow("corner") << QPoint(1919, 1079) << QSize(200, 300) << left << QPoint(1720, 780);
    QTest::newRow("second screen, right edge")
        << QPoint(3150, 10) << QSize(200, 300) << right << QPoint(2951, 10);
    // Only the axis that overflows flips: 1925 + 199 fits, but 900 + 299 passes the last row 1023,
    // so y is 900 - 299 = 601.
    QTest::newRow("second screen, near its left edge stays on it")
        << QPoint(1925, 900) << QSize(200, 300) << right << QPoint(1925, 601);
    // Neither direction fits 2000 rows into 1080, so the top edge wins and the overflow falls off
    // the bottom.
    QTest::newRow("taller than the screen: top aligned")
        << QPoint(500, 500) << QSize(200, 2000) << left << QPoint(500, 0);
    QTest::newRow("pointer outside the screen is pulled in")
        << QPoint(-50, 50) << QSize(200, 300) << left << QPoint(0, 50);
    // The origin is part of the limit: y = 10 lies above the area that starts at 30 and is raised
    // to 30.
    QTest::newRow("screen with an offset panel")
        << QPoint(10, 10) << QSize(200, 300) << QRect(0, 30, 1920, 1050) << QPoint(10, 30);
}

void TestWindowPlacement::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QSize, menu);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    const QPoint pos = KPopupPosition(pointer, menu, screen);
    QCOMPARE(pos, expected);
    // A menu taller than the screen cannot be contained. Width needs no such guard, as the rows
    // use a width of 200.
    if (menu.height() <= screen.height())
        QVERIFY(screen.contains(QRect(pos, menu)));
}

void TestWindowPlacement::centred_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect primary(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    const QRect below(0, 1080, 1280, 1024);
    const QRect left(-1280, 56, 1280, 968); // left of the primary, a panel on top
    QTest::newRow("primary") << QSize(700, 400) << primary << QPoint(610, 340);
    // The origin is added to half the spare room: 1920 + (1280 - 700) / 2 = 2210 and (1024 - 400)
    // / 2 = 312.
    QTest::newRow("second, to the right") << QSize(700, 400) << right << QPoint(2210, 312);
    QTest::newRow("second, below") << QSize(360, 520) << below << QPoint(460, 1332);
    // -1280 + 290 = -990 across, and 56 + (968 - 400) / 2 = 340 down.
    QTest::newRow("negative origin with a panel") << QSize(700, 400) << left << QPoint(-990, 340);
    // Negative spare room counts as none, so the window starts at the screen's own origin, 1920,
    // and not left of it on the neighbouring screen.
    QTest::newRow("wider than the screen: left aligned") << QSize(1500, 400) << right << QPoint(1920, 312);
    QTest::newRow("taller than the screen: top aligned") << QSize(700, 1200) << left << QPoint(-990, 56);
    // (200 - 101) / 2 = 49 and (100 - 51) / 2 = 24.
    QTest::newRow("odd sizes round down") << QSize(101, 51) << QRect(0, 0, 200, 100) << QPoint(49, 24);
    QTest::newRow("no screen") << QSize(700, 400) << QRect() << QPoint(0, 0);
}

void TestWindowPlacement::centred()
{
    QFETCH(QSize, window);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    const QPoint pos = KCentredPosition(window, screen);
    QCOMPARE(pos, expected);
    // A default QRect is not valid and can contain nothing, and an oversized window cannot fit, so
    // those rows check the position alone.
    if (screen.isValid() && window.width() <= screen.width() && window.height() <= screen.height())
        QVERIFY(screen.contains(QRect(pos, window)));
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
