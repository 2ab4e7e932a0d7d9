// Accent colours read on light and dark colour schemes alike: a wanted
// colour that already stands out is kept; one that does not is made
// lighter or darker in its own hue until it does.

#include "platform/KReadableColor.h"

#include <QtTest>

// contrastRatio() checks the measure against known values first, since readable() uses that same
// function to judge the chosen colours.
class TestReadableColor : public QObject {
    Q_OBJECT
private slots:
    void contrastRatio_data();
    void contrastRatio();
    void readable_data();
    void readable();
};

// Ratios run from 1 for equal colours to 21 for black and white, in either order. For blue on
// white the luminances give 1.05 / (0.0722 + 0.05), about 8.59.
void TestReadableColor::contrastRatio_data()
{
    QTest::addColumn<QColor>("one");
    QTest::addColumn<QColor>("other");
    QTest::addColumn<double>("expected");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
    QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("blue on white") << QColor(Qt::blue) << QColor(Qt::white) << 8.59;
    QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
}

void TestReadableColor::contrastRatio()
{
    QFETCH(QColor, one);
    QFETCH(QColor, other);
    QFETCH(double, expected);
    // The expected values are rounded to two decimals; red on white, for example, is really about
    // 3.998.
    QVERIFY2(qAbs(KContrastRatio(one, other) - expected) < 0.01, qPrintable(QString::number(KContrastRatio(one, other))));
}

void TestReadableColor::readable_data()
{
    QTest::addColumn<QColor>("wanted");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");
    const QColor light(0xF0, 0xF0, 0xF0);    // a light window
    const QColor dark(0x2D, 0x2D, 0x2D);     // a dark window
    const QColor darkBase(0x1E, 0x1E, 0x1E); // a dark text box
    const QColor maroon(0x80, 0x00, 0x00);
    QTest::newRow("blue title, light scheme: kept") << QColor(Qt::blue) << light << true;
    QTest::newRow("maroon label, light scheme: kept") << maroon << light << true;
    // Red on white reaches only about 4.0, just under the 4.5 required in readable().
    QTest::newRow("red text, white box: a darker red") << QColor(Qt::red) << QColor(Qt::white) << false;
    QTest::newRow("blue title, dark scheme") << QColor(Qt::blue) << dark << false;
    QTest::newRow("maroon label, dark scheme") << maroon << dark << false;
    QTest::newRow("red text, dark box") << QColor(Qt::red) << darkBase << false;
    QTest::newRow("blue on a dark blue header") << QColor(Qt::blue) << QColor(0x10, 0x18, 0x40) << false;
    // The background lies so near the middle that white reaches only about 4.48 against it, while
    // black reaches about 4.69.
    QTest::newRow("grey wish on mid grey: black or white") << QColor(0x80, 0x80, 0x80) << QColor(0x77, 0x77, 0x77)
                                                          << false;
}

void TestReadableColor::readable()
{
    QFETCH(QColor, wanted);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor chosen = KReadableColor(wanted, background);
    QVERIFY2(KContrastRatio(chosen, background) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(chosen.name(), background.name()).arg(KContrastRatio(chosen, background))));
    if (kept) {
        // A colour that already stands out must come back exactly, not merely close. In the other
        // branch greys, black and white are exempt because they have no hue to compare, and two
        // degrees allow for rounding to 8-bit channels.
        QCOMPARE(chosen, wanted);
    } else if (wanted.hslSaturation() > 0 && chosen != QColor(Qt::black) && chosen != QColor(Qt::white)) {
        // Still recognisably the wanted colour: the hue stays.
        QVERIFY2(qAbs(chosen.hslHue() - wanted.hslHue()) <= 2, qPrintable(chosen.name()));
    }
    // The second constructor argument becomes the Window colour, so looking the background up in
    // the palette must give the same result as passing it directly.
    const QPalette palette(QColor(Qt::black), background);
    QCOMPARE(KAccentColor(palette, wanted, QPalette::Window), chosen);
}

QTEST_GUILESS_MAIN(TestReadableColor)
#include "tst_readablecolor.moc"
