// The tray menu opened by the hot key stays whole on the pointer's screen.

#include "shell/Kovra.Launcher.PopupPlacement.h"

#include <QtTest>

// Runs a table of pointer, menu and screen rectangles through KPopupPosition and compares the
// top-left corner it returns. The rows cover free room, each flip away from an edge, a second
// screen, an oversized menu, a pointer off the screen and a screen area that starts below y 0.
class TestPopupPlacement : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
};

void TestPopupPlacement::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("menu");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("room: at the pointer") << QPoint(100, 200) << QSize(200, 300) << left << QPoint(100, 200);
    // A flipped menu ends on the pointer's own pixel: 1900 - 200 + 1 = 1701, so it covers columns
    // 1701 to 1900.
    QTest::newRow("right edge: opens leftwards") << QPoint(1900, 200) << QSize(200, 300) << left << QPoint(1701, 200);
    QTest::newRow("bottom edge: opens upwards") << QPoint(100, 1000) << QSize(200, 300) << left << QPoint(100, 701);
    QTest::newRow("corner") << QPoint(1919, 1079) << QSize(200, 300) << left << QPoint(1720, 780);
    QTest::newRow("second screen, right edge")
        << QPoint(3150, 10) << QSize(200, 300) << right << QPoint(2951, 10);
    QTest::newRow("second screen, near its left edge stays on it")
        << QPoint(1925, 900) << QSize(200, 300) << right << QPoint(1925, 601);
    // Neither direction has room for 2000 rows on a 1080-row screen, so the top edge wins and the
    // bottom runs off.
    QTest::newRow("taller than the screen: top aligned")
        << QPoint(500, 500) << QSize(200, 2000) << left << QPoint(500, 0);
    QTest::newRow("pointer outside the screen is pulled in")
        << QPoint(-50, 50) << QSize(200, 300) << left << QPoint(0, 50);
    QTest::newRow("screen with an offset panel")
        << QPoint(10, 10) << QSize(200, 300) << QRect(0, 30, 1920, 1050) << QPoint(10, 30);
}

void TestPopupPlacement::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QSize, menu);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    const QPoint pos = KPopupPosition(pointer, menu, screen);
    QCOMPARE(pos, expected);
    // A menu taller than the screen can't be contained, so that row checks the position alone.
    if (menu.height() <= screen.height())
        QVERIFY(screen.contains(QRect(pos, menu)));
}

QTEST_GUILESS_MAIN(TestPopupPlacement)
#include "tst_popupplacement.moc"
