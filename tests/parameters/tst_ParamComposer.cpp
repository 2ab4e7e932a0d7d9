/*
 * Checks the text side of composing a launch parameter: the functions that join a chosen row, its
 * connection and the ticked switches into one command line, and those that build labels, captions
 * and the row to start on. Slots ending in _data supply rows of input and expected text, and the
 * slot with the matching name runs once for each row. KParamComposer is called without an object,
 * on plain values or a FakeApplication made inside the slot. The slots therefore share no state
 * and need no order among themselves.
 */
#include "parameters/Kovra.Launcher.ParamComposer.h"

#include "ParamFakes.h"
#include "infrastructure/Kovra.Utils.h"

#include <QtTest>

// Makes the vector usable as a test column: addColumn and QFETCH carry values through Qt's meta
// type system. It has to stand at global scope.
Q_DECLARE_METATYPE(QVector<TKAdditionalChoice>)

class TestParamComposer : public QObject {
    Q_OBJECT

private slots:
    void selectedParameter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text and connection trimmed") << " -x 1 " << " DB1 " << "-x 1 -a DB1";
        QTest::newRow("no connection") << " -x 1 " << "" << "-x 1";
        // A connection made of blanks counts as none, so no " -a" is left dangling at the end.
        QTest::newRow("blank connection") << "-x" << "   " << "-x";
        // The parts are trimmed before joining, not the result: an empty text plus " -a DB1" keeps
        // its leading blank.
        QTest::newRow("connection alone") << "" << "DB1" << " -a DB1";
        QTest::newRow("inner blanks kept") << "a  \"b c\"" << "D B" << "a  \"b c\" -a D B";
    }
    void selectedParameter()
    {
        QFETCH(QString, text);
        QFETCH(QString, connection);
        QFETCH(QString, expected);
        QCOMPARE(KParamComposer::SelectedParameterText(text, connection), expected);
    }

    void compose_data()
    {
        QTest::addColumn<QVector<TKAdditionalChoice>>("additional");
        QTest::addColumn<bool>("exclude");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        const QVector<TKAdditionalChoice> both{{"/A", true}, {"/B", true}};
        QTest::newRow("none ticked") << QVector<TKAdditionalChoice>{{"/A", false}, {"/B", false}} << false
                                     << "-x 1 -a DB1" << "-x 1 -a DB1";
        // Ticked switches go in front of the edit text in the order of the vector, with one blank
        // between the parts.
        QTest::newRow("both ticked, menu order") << both << false << "-x 1 -a DB1" << "/A /B -x 1 -a DB1";
        QTest::newRow("excluded") << both << true << "-x 1 -a DB1" << "-x 1 -a DB1";
        QTest::newRow("hints trimmed") << QVector<TKAdditionalChoice>{{" /A ", true}, {"/B  ", true}} << false
                                       << "  p  " << "/A /B p";
        // A ticked switch with an empty hint still takes its place in the join: "/A", "" and "/C"
        // give "/A  /C".
        QTest::newRow("empty hint leaves two blanks")
            << QVector<TKAdditionalChoice>{{"/A", true}, {"", true}, {"/C", true}} << false << "p" << "/A  /C p";
        // With an empty edit text no blank follows the last switch.
        QTest::newRow("no row: switches alone") << both << false << "" << "/A /B";
        QTest::newRow("only the second ticked") << QVector<TKAdditionalChoice>{{"/A", false}, {"/B", true}}
                                                << false << "p" << "/B p";
        QTest::newRow("nothing at all") << QVector<TKAdditionalChoice>{} << false << "   " << "";
    }
    void compose()
    {
        QFETCH(QVector<TKAdditionalChoice>, additional);
        QFETCH(bool, exclude);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        QCOMPARE(KParamComposer::ComposeParameter(additional, exclude, edit), expected);
    }

    void label()
    {
        QCOMPARE(KParamComposer::ParameterLabel(QStringLiteral(" /A -x 1 ")), QStringLiteral("Parameter [/A -x 1]"));
        QCOMPARE(KParamComposer::ParameterLabel(QString()), QStringLiteral("Parameter []"));
    }

    void hasCategory_data()
    {
        QTest::addColumn<bool>("item");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("category in other case") << true << false << "tools" << true;
        QTest::newRow("exact category") << true << false << "Tools" << true;
        QTest::newRow("used as fixed parameter") << true << true << "Tools" << false;
        QTest::newRow("empty text") << true << false << "" << false;
        // The whole name has to match; the beginning of "Tools" is not enough.
        QTest::newRow("not a category") << true << false << "Tool" << false;
        QTest::newRow("all") << true << false << "<kAll>" << false;
        QTest::newRow("no item") << false << false << "Tools" << false;
    }
    void hasCategory()
    {
        QFETCH(bool, item);
        QFETCH(bool, fixed);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        TKSortedStringList categories(QStringList{QStringLiteral("Tools"), QStringLiteral("Reports")});
        FakeApplication app;
        app.IsFixed = fixed;
        app.FixedParameter = text;
        // The fake exists in each row, but the "no item" row passes null, which must give false.
        QCOMPARE(KParamComposer::HasCategory(item ? &app : nullptr, categories), expected);
    }

    void captionAndStartRow()
    {
        FakeApplication app;
        app.Name = QStringLiteral("Setup_5.2.17.1234_x86");
        QCOMPARE(KParamComposer::BrowserCaption(nullptr), QStringLiteral("Parameter Browser"));
        QCOMPARE(KParamComposer::BrowserCaption(&app), QStringLiteral("Parameter Browser [Setup_5.2.17.1234_x86]"));
        const QStringList codes{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("beta")};
        QCOMPARE(KParamComposer::StartRow(codes, QStringLiteral("beta")), 2);
        // The search is exact, so "beta" skips "Beta" at row 1 and finds row 2, while "BETA"
        // matches nothing and falls back to row 0.
        QCOMPARE(KParamComposer::StartRow(codes, QStringLiteral("BETA")), 0); // exact only
        QCOMPARE(KParamComposer::StartRow(codes, QString()), 0);
        // An empty list has no row 0 to fall back to, hence -1.
        QCOMPARE(KParamComposer::StartRow({}, QStringLiteral("alpha")), -1);
    }
};

// No application object is created, so nothing tested here may need widgets or an event loop.
QTEST_APPLESS_MAIN(TestParamComposer)
#include "tst_ParamComposer.moc"
