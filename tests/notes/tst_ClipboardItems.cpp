// The note store: name rules, the load steps with their error points, the
// copy of an unreadable file, saving, the clipboard, and the capture steps.

#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.NoteCapture.h"
#include "notes/Kovra.Launcher.NoteTable.h"

#include <QtTest>

#include "NoteFixture.h"

#include "common/KTestFiles.h"

namespace {

// Stands in for the desktop clipboard with one string in memory. A test sets Content to play the
// part of text copied elsewhere, and reads it to see what a note put there. It is needed because
// QTEST_GUILESS_MAIN creates no QGuiApplication, which QClipboard depends on.
class TKFakeClipboard : public IKClipboardText {
public:
    QString Text() const override { return Content; }
    void SetText(const QString &aText) override { Content = aText; }
    QString Content;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row when a function
// has a _data partner. So each run starts with an empty folder, a new fake clipboard and a list
// the test builds itself; no test may count on notes or files left by another.
class TestClipboardItems : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void namesMatchIgnoringAsciiCaseOnly();
    void missingFileChangesNothing();
    void loadStopsAtTheFaultyElement_data();
    void loadStopsAtTheFaultyElement();
    void unreadableCopiesNeverOverwriteEarlierOnes();
    void saveThatCannotWriteLeavesFileAndList();
    void saveReplacesTheWholeFile();
    void clipboardBothWays();
    void captureAsksUntilTheNameIsSettled_data();
    void captureAsksUntilTheNameIsSettled();
    void proposalIsDateAndTimeWithoutZone();
    void editorTextKeepsTheNotesLineBreaks();
    void searchExpression_data();
    void searchExpression();

private:
    // Gives a path inside the temporary folder and creates nothing. A test that needs the file on
    // disk writes it first, or lets a list save it.
    QString File() const { return FDir->filePath(QStringLiteral("ClpBrd.kdat")); }
    // Assigning a new folder in init() destroys the old QTemporaryDir, which removes its directory
    // with the files in it. That is why a ".bad" copy from one data row cannot change the number
    // given to a copy in the next.
    std::unique_ptr<QTemporaryDir> FDir;
    // Shared, as the same object is handed to KSetClipboardText() while the tests go on reading
    // and writing its Content.
    std::shared_ptr<TKFakeClipboard> FClipboard;
};

void TestClipboardItems::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs with paths in
    // a folder that could not be created.
    QVERIFY(FDir->isValid());
    FClipboard = std::make_shared<TKFakeClipboard>();
    KSetClipboardText(FClipboard);
}

void TestClipboardItems::cleanup()
{
    // The setting is global to the program, so it is reset here even when the test function
    // stopped early at a failed check.
    KSetClipboardText(nullptr);
}

void TestClipboardItems::namesMatchIgnoringAsciiCaseOnly()
{
    TKClipboardItems items(File());
    // The pointer is used again after further AddItem() calls, so the test also relies on the list
    // leaving its notes at the same address while it grows.
    TKClipboardItem *first = items.AddItem(QStringLiteral("Build Notes"));
    first->SetData(QStringLiteral("kept"));
    items.AddItem(QStringLiteral("\u00c9t\u00e9"));
    // Same name in other ASCII case: the note as it is, list unchanged.
    QCOMPARE(items.AddItem(QStringLiteral("bUILD nOTES")), first);
    QCOMPARE(items.Count(), 2);
    QCOMPARE(first->Name(), QStringLiteral("Build Notes"));
    QCOMPARE(first->Data(), QStringLiteral("kept"));
    QCOMPARE(items.IndexOf(QStringLiteral("BUILD NOTES")), 0);
    // The capital T folds to t and the accented letters are the same as in the stored name, so
    // this finds index 1. The next lookup differs from the stored name in its first letter, which
    // lies outside ASCII, and gets -1.
    QCOMPARE(items.IndexOf(QStringLiteral("\u00c9T\u00e9")), 1);
    // Accented letters are not folded: another name.
    QCOMPARE(items.IndexOf(QStringLiteral("\u00e9t\u00e9")), -1);
    // Names are not trimmed before they are compared: one blank at the end makes another name.
    QVERIFY(!items.Contains(QStringLiteral("Build Notes ")));
    QCOMPARE(items.GetItemByName(QStringLiteral("build notes")), first);
    QCOMPARE(items.GetItemByName(QStringLiteral("nothing")), nullptr);
    // Deleting a name that is not in the list is allowed and leaves the count at 2.
    items.DeleteByItemName(QStringLiteral("nothing"));
    QCOMPARE(items.Count(), 2);
    items.DeleteByItemName(QStringLiteral("BUILD notes"));
    // A note that was added but given no text has empty data. The extra parentheses keep the
    // preprocessor from splitting the braces at their comma into further macro arguments.
    QCOMPARE(NotesOf(items), (TNotes{{QStringLiteral("\u00c9t\u00e9"), QString()}}));
}

void TestClipboardItems::missingFileChangesNothing()
{
    TKClipboardItems items(File());
    items.AddItem(QStringLiteral("a"))->SetData(QStringLiteral("1"));
    // Load() must return without throwing here, as an exception would fail the test. With no file
    // on disk it neither empties the list nor creates a file.
    items.Load();
    QCOMPARE(NotesOf(items), (TNotes{{"a", "1"}}));
    QVERIFY(!QFile::exists(File()));
}

// How far the load gets decides what the list holds afterwards. The test starts with the note
// "old": a top value that is not an array leaves it, a faulty element leaves the notes read before
// it, and text that is not valid JSON leaves nothing.
void TestClipboardItems::loadStopsAtTheFaultyElement_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<TNotes>("after");
    QTest::newRow("an object, not an array: the list stays")
        << QByteArray("{\"CPL_NAME\":\"x\"}") << "does not hold a JSON array" << TNotes{{"old", "o"}};
    QTest::newRow("a string: the list stays") << QByteArray("\"x\"") << "does not hold a JSON array"
                                               << TNotes{{"old", "o"}};
    // Elements are counted from 1. The second one, "A", matches "a" and brings no CPL_DATA, so the
    // list still holds one note with the text "1". The third is a string and stops the load, so
    // "b" is not reached.
    QTest::newRow("a non-object element: the notes before it stay")
        << QByteArray("[{\"CPL_NAME\":\"a\",\"CPL_DATA\":\"1\"},{\"CPL_NAME\":\"A\"},\"text\",{\"CPL_NAME\":\"b\"}]")
        << "element 3 of the array is not an object" << TNotes{{"a", "1"}};
    // A note may come without CPL_DATA and then has empty text, as "a" does; a note without
    // CPL_NAME is an error.
    QTest::newRow("an object without CPL_NAME")
        << QByteArray("[{\"CPL_NAME\":\"a\"},{\"CPL_DATA\":\"d\"},{\"CPL_NAME\":\"b\"}]")
        << "element 2 of the array has no \"CPL_NAME\"" << TNotes{{"a", ""}};
    // The closing bracket is absent. Although the object for "a" is complete, it is not kept: a
    // syntax error yields no notes at all, unlike a faulty element in a well-formed array.
    QTest::newRow("not JSON: the list is emptied") << QByteArray("[{\"CPL_NAME\":\"a\"}") << "not closed" << TNotes{};
}

void TestClipboardItems::loadStopsAtTheFaultyElement()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(TNotes, after);
    WriteAll(File(), bytes);
    TKClipboardItems items(File());
    // Without a note in the list beforehand, "the list stays" and "the list is emptied" would look
    // the same.
    items.AddItem(QStringLiteral("old"))->SetData(QStringLiteral("o"));
    // Stays empty if Load() does not throw, and then the checks on the reason and the prefix fail.
    QString message;
    try {
        items.Load();
    } catch (const EKClipboardFileError &error) {
        message = error.Message();
    }
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.startsWith(QStringLiteral("The notes file \"%1\" cannot be read: ").arg(File())),
             qPrintable(message));
    QCOMPARE(NotesOf(items), after);
    QCOMPARE(ReadAll(File() + QStringLiteral(".bad")), bytes);
    // The next save replaces the file with what the list holds; the copy stays.
    items.Save();
    QCOMPARE(ReadAll(File() + QStringLiteral(".bad")), bytes);
    // A second list on the same path shows what the file really holds. For the emptied list this
    // means that an empty array was written and loads again without an error.
    TKClipboardItems reloaded(File());
    reloaded.Load();
    QCOMPARE(NotesOf(reloaded), after);
}

void TestClipboardItems::unreadableCopiesNeverOverwriteEarlierOnes()
{
    // The plain ".bad" name is taken by other bytes, so the copy of "first bad" has to go to
    // ".bad2".
    WriteAll(File() + QStringLiteral(".bad"), "an earlier copy");
    WriteAll(File(), "first bad");
    TKClipboardItems items(File());
    QVERIFY_THROWS_EXCEPTION(EKClipboardFileError, items.Load());
    QCOMPARE(items.BadCopyFileName(), File() + QStringLiteral(".bad2"));
    // The same file again: its copy is there already, no third one.
    QVERIFY_THROWS_EXCEPTION(EKClipboardFileError, items.Load());
    QCOMPARE(items.BadCopyFileName(), File() + QStringLiteral(".bad2"));
    QVERIFY(!QFile::exists(File() + QStringLiteral(".bad3")));
    QCOMPARE(ReadAll(File() + QStringLiteral(".bad")), QByteArray("an earlier copy"));
    QCOMPARE(ReadAll(File() + QStringLiteral(".bad2")), QByteArray("first bad"));
}

void TestClipboardItems::saveThatCannotWriteLeavesFileAndList()
{
    // A place nobody can write a file to, root included: below a file.
    WriteAll(File(), "[]\r\n");
    // The path uses a regular file as if it were a folder, which the system refuses whatever
    // rights the user has. A write-protected folder would not stop root.
    TKClipboardItems items(File() + QStringLiteral("/ClpBrd.kdat"));
    items.AddItem(QStringLiteral("a"));
    bool raised = false;
    try {
        items.Save();
    } catch (const std::runtime_error &error) {
        // Becomes true only if Save() threw and its message has the expected beginning, so one
        // check covers both.
        raised = QString::fromStdString(error.what()).startsWith(QStringLiteral("Cannot write the notes file"));
    }
    QVERIFY(raised);
    QCOMPARE(ReadAll(File()), QByteArray("[]\r\n"));
    QCOMPARE(items.Count(), 1);
}

void TestClipboardItems::saveReplacesTheWholeFile()
{
    // JSON allows blanks before the array, so this file loads. It is far longer than the 4 bytes
    // saved below; writing over its start without cutting the rest would leave blanks and the old
    // note behind "[]".
    WriteAll(File(), QByteArray(10000, ' ') + "[{\"CPL_NAME\":\"long gone\"}]");
    TKClipboardItems items(File());
    items.Load();
    items.DeleteByItemName(QStringLiteral("long gone"));
    items.Save();
    QCOMPARE(ReadAll(File()), QByteArray("[]\r\n"));
    // A file given as a folder cannot be read; the message names it.
    TKClipboardItems folder(FDir->path());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, folder.Load());
}

void TestClipboardItems::clipboardBothWays()
{
    TKClipboardItems items(File());
    TKClipboardItem *item = items.AddItem(QStringLiteral("n"));
    item->SetData(QStringLiteral("old"));
    FClipboard->Content = QStringLiteral("line 1\r\nline 2");
    item->LoadFromClipboard();
    QCOMPARE(item->Data(), QStringLiteral("line 1\r\nline 2"));
    // An empty clipboard empties the note; its former text is not kept. QCOMPARE treats a null and
    // an empty QString as equal.
    FClipboard->Content.clear();
    item->LoadFromClipboard();
    QCOMPARE(item->Data(), QString());
    item->SetData(QStringLiteral("back"));
    item->SaveToClipboard();
    QCOMPARE(FClipboard->Content, QStringLiteral("back"));
}

void TestClipboardItems::captureAsksUntilTheNameIsSettled_data()
{
    // names: what the user types at each name question ("<cancel>" cancels);
    // answers: the overwrite answers in order.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");     // overwrite questions asked
    QTest::addColumn<QString>("stored");     // name of the note filled; empty: none
    // Counts the note "Existing", which the test adds beforehand: 2 means that a note was added, 1
    // that none was.
    QTest::addColumn<int>("count");
    QTest::newRow("new name") << QStringList{"fresh"} << QList<bool>{} << 0 << "fresh" << 2;
    QTest::newRow("cancel stores nothing") << QStringList{"<cancel>"} << QList<bool>{} << 0 << "" << 1;
    // The empty name leads straight to the next name question with no overwrite question. Two
    // blanks are accepted and stored as they are.
    QTest::newRow("empty asks again, blanks are a name")
        << QStringList{"", "  "} << QList<bool>{} << 0 << "  " << 2;
    QTest::newRow("existing in other case, Yes: its spelling kept")
        << QStringList{"EXISTING"} << QList<bool>{true} << 1 << "Existing" << 1;
    // Traced: "existing" matches "Existing", the answer is No, the name is asked again and "other"
    // is free. That makes two name questions, one overwrite question and two notes.
    QTest::newRow("existing, No asks again")
        << QStringList{"existing", "other"} << QList<bool>{false} << 1 << "other" << 2;
    QTest::newRow("existing, No, then cancel")
        << QStringList{"existing", "<cancel>"} << QList<bool>{false} << 1 << "" << 1;
}

void TestClipboardItems::captureAsksUntilTheNameIsSettled()
{
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(QString, stored);
    QFETCH(int, count);
    TKClipboardItems items(File());
    items.AddItem(QStringLiteral("Existing"))->SetData(QStringLiteral("before"));
    FClipboard->Content = QStringLiteral("from the clipboard");
    int proposals = 0;
    int asked = 0;
    QStringList proposed;
    TKCaptureDialogs dialogs;
    dialogs.Proposal = [&] { return QStringLiteral("proposal %1").arg(++proposals); };
    dialogs.AskName = [&](const QString &aProposal, QString &aName) {
        // Recorded before the answer is picked, so the size minus one is the index of the current
        // question: 0 for the first. A name question beyond the row's list would index past its
        // end.
        proposed << aProposal;
        const QString typed = names.at(proposed.size() - 1);
        if (typed == QLatin1String("<cancel>"))
            return false;
        aName = typed;
        return true;
    };
    dialogs.AskYesNo = [&](const QString &aQuestion) {
        // A question with any other wording is answered No and not counted, so a changed text
        // shows up as a wrong number of questions.
        if (aQuestion != QString::fromLatin1(cOverwriteQuestion))
            return false;
        return answers.at(asked++);
    };
    TKClipboardItem *item = KCaptureClipboard(items, dialogs);
    QCOMPARE(proposed.size(), names.size());
    // Every question starts from a fresh proposal.
    for (int i = 0; i < proposed.size(); ++i)
        QCOMPARE(proposed.at(i), QStringLiteral("proposal %1").arg(i + 1));
    QCOMPARE(asked, questions);
    QCOMPARE(items.Count(), count);
    if (stored.isEmpty()) {
        QCOMPARE(item, nullptr);
        // The test itself has not saved, so a file here could only come from the capture.
        QVERIFY(!QFile::exists(File()));
        QCOMPARE(items.GetItemByName(QStringLiteral("Existing"))->Data(), QStringLiteral("before"));
        // Needed, as item is null in these rows and is dereferenced below.
        return;
    }
    QVERIFY(item);
    QCOMPARE(item->Name(), stored);
    QCOMPARE(item->Data(), QStringLiteral("from the clipboard"));
    // Saved at once.
    TKClipboardItems reloaded(File());
    reloaded.Load();
    QCOMPARE(NotesOf(reloaded), NotesOf(items));
}

void TestClipboardItems::proposalIsDateAndTimeWithoutZone()
{
    const QDateTime now(QDate(2026, 3, 4), QTime(17, 5, 9));
    QCOMPARE(KNoteNameProposal(now, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("04.03.26 17:05:09"));
    const QString us = KNoteNameProposal(now, QLocale(QLocale::English, QLocale::UnitedStates));
    // The character before PM depends on Qt's locale data, an ordinary blank or a narrow no-break
    // space, so the text is compared at its two ends.
    QVERIFY2(us.startsWith(QStringLiteral("3/4/26 5:05:09")) && us.endsWith(QStringLiteral("PM")), qPrintable(us));
    // The user's locale as it comes: its own short date, seconds, no zone.
    const QLocale system = QLocale::system();
    const QString mine = KNoteNameProposal(now, system);
    QVERIFY2(mine.startsWith(system.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')), qPrintable(mine));
    QVERIFY2(mine.contains(QStringLiteral("09")), qPrintable(mine));
    // contains() is true for an empty string, so a system without a zone abbreviation would fail
    // without the second condition.
    QVERIFY2(!mine.contains(now.timeZoneAbbreviation()) || now.timeZoneAbbreviation().isEmpty(), qPrintable(mine));
}

void TestClipboardItems::editorTextKeepsTheNotesLineBreaks()
{
    // The first argument is the note's former text, the second what the editor returns, with \n
    // between lines. As the former text has \r\n, all breaks are turned into it, that of the added
    // line "c" too. With \n or no break in the former text, \n stays.
    QCOMPARE(KNoteTextFromEditor(QStringLiteral("a\r\nb"), QStringLiteral("a\nb\nc")), QStringLiteral("a\r\nb\r\nc"));
    QCOMPARE(KNoteTextFromEditor(QStringLiteral("a\nb"), QStringLiteral("a\nb\nc")), QStringLiteral("a\nb\nc"));
    QCOMPARE(KNoteTextFromEditor(QString(), QStringLiteral("x\ny")), QStringLiteral("x\ny"));
}

void TestClipboardItems::searchExpression_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inData");
    QTest::addColumn<QString>("expression");
    QTest::newRow("name only") << "abc" << false << "UPPER(ClpBrdName) LIKE '%ABC%'";
    QTest::newRow("in data") << "abc" << true
                             << "UPPER(ClpBrdName) LIKE '%ABC%' Or UPPER(ClpBrdData) LIKE '%ABC%'";
    QTest::newRow("blank: every note") << "  " << true << "";
    // The leading blank stays, the quote becomes two so that it cannot end the literal, and the
    // accented letter keeps its case. The typed percent sign goes in unchanged, next to the
    // closing one, and so acts as a wildcard.
    QTest::newRow("untrimmed, quote doubled, only a-z folded")
        << " o'\u00e9%" << false << "UPPER(ClpBrdName) LIKE '% O''\u00e9%%'";
}

void TestClipboardItems::searchExpression()
{
    QFETCH(QString, text);
    QFETCH(bool, inData);
    QFETCH(QString, expression);
    QCOMPARE(KNoteFilterExpression(text, inData), expression);
}

// Creates a QCoreApplication, so these tests run without a display. The .moc file has to be
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestClipboardItems)
#include "tst_ClipboardItems.moc"
