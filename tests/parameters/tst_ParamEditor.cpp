// The parameter editor on the offscreen platform: which boxes are enabled,
// the key filter, filling for edit and copy, the two input errors (real
// message boxes) and the one section it writes.
#include "parameters/Kovra.Launcher.UI.ParamEditor.h"

#include "ParamUiFixture.h"
#include "common/KExceptionText.h"
#include "common/KTestFiles.h"
#include "infrastructure/KIniFile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Types aText character by character, as a keyboard would deliver it (also
// characters QTest::keyClicks cannot send).
void Type(QWidget *aWidget, const QString &aText)
{
    for (const QChar c : aText) {
        // Qt's key codes for A-Z and 0-9 equal the upper-case character codes, so "b" goes out as
        // key 0x42 with the text "b". Other marks get key 0, which leaves the event's text as the
        // only sign of what was typed.
        QKeyEvent press(QEvent::KeyPress, c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0, Qt::NoModifier,
                        QString(c));
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack and its effect is visible when Type() returns.
        QApplication::sendEvent(aWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(aWidget, &release);
    }
}

// Presses Ctrl with aKey as an X11 keyboard delivers it: the event's text is
// the control character (Ctrl+A gives U+0001).
void Control(QWidget *aWidget, Qt::Key aKey)
{
    // Holds for Key_A to Key_Z only: Key_V is 21 after Key_A, which gives U+0016.
    const QString text(QChar(char16_t(aKey - Qt::Key_A + 1)));
    QKeyEvent press(QEvent::KeyPress, aKey, Qt::ControlModifier, text);
    QApplication::sendEvent(aWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, Qt::ControlModifier, text);
    QApplication::sendEvent(aWidget, &release);
}

} // namespace

// Each slot builds its own editor on top of the host from the fixture. QObject has to stay the
// first base class, as moc requires it.
class TestParamEditor : public QObject, private TKParamHostFixture {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test slot and again before each data row, so no row sees
    // parameters, categories or files left by another.
    void init()
    {
        InitHost();
        // DB1 and Prod have state 2 and are offered as connections; Old has state 1 and must stay
        // out of the list. Several tests below depend on this difference.
        WriteAll(FTmp->filePath("connections.ini"), "[DB1]\r\nCONNECTION_STATE=2\r\n"
                                                    "[Prod]\r\nCONNECTION_STATE=2\r\n"
                                                    "[Old]\r\nCONNECTION_STATE=1\r\n");
        FHost->ConnectionList.SetFileName(FTmp->filePath("connections.ini"));
        // Added out of alphabetical order on purpose of the sort check: the category box has to
        // show Reports first.
        FHost->Categories.Add("Tools");
        FHost->Categories.Add("Reports");
    }
    void cleanup() { CleanupHost(); }

    void newParameterStartsAsAConnectionParameter()
    {
        // A null second argument means a new parameter; passing one from the store opens the
        // editor on that parameter instead.
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        QCOMPARE(editor.windowTitle(), QStringLiteral("Parameter Editor"));
        QVERIFY(editor.edtParamName->isEnabled());
        QVERIFY(editor.chkConnectionParam->isEnabled());
        QVERIFY(editor.chkConnectionParam->isChecked());
        // Default include belongs to the additional kind, so it is locked while the connection
        // kind is ticked.
        QVERIFY(!editor.chkDefaultInclude->isEnabled());
        QVERIFY(!editor.chkDefaultInclude->isChecked());
        QVERIFY(editor.cbCategory->isEnabled());
        QVERIFY(editor.cbConnections->isEnabled());
        QVERIFY(!editor.chkExcludeAdditionalParameters->isChecked());
        QCOMPARE(editor.edtParamName->placeholderText(), QStringLiteral("Identification Name"));
        QCOMPARE(editor.edtParameter->placeholderText(), QStringLiteral("Parameter "));
        QVERIFY(editor.btnOK->isDefault());
        // The lists, and nothing chosen in them yet.
        QCOMPARE(editor.cbCategory->count(), 2);
        QCOMPARE(editor.cbCategory->itemText(0), QStringLiteral("Reports"));
        // An editable combo box can hold entries and still show no text; a new parameter must not
        // pick up the first category or connection by accident.
        QCOMPARE(editor.cbCategory->currentText(), QString());
        QCOMPARE(editor.cbConnections->count(), 2);
        QCOMPARE(editor.cbConnections->itemText(0), QStringLiteral("DB1"));
        QCOMPARE(editor.cbConnections->itemText(1), QStringLiteral("Prod"));
        QCOMPARE(editor.cbConnections->currentText(), QString());
    }

    void connectionsFileIsReadAgainOnOpening()
    {
        // Replaces the file init() wrote. The editor is never shown here, so the constructor alone
        // must have read the new content.
        WriteAll(FTmp->filePath("connections.ini"), "[Fresh]\r\nCONNECTION_STATE=2\r\n");
        TFormParamEditor editor(nullptr, nullptr);
        QCOMPARE(editor.cbConnections->count(), 1);
        QCOMPARE(editor.cbConnections->itemText(0), QStringLiteral("Fresh"));
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Both boxes obey one rule, so each case is made twice, with the box name in the row's
        // title to tell failures apart.
        for (const char *box : {"name", "category"}) {
            QTest::addRow("%s: minus and ampersand dropped", box) << box << "a-b&c" << "abc";
            QTest::addRow("%s: blanks, dots, digits, underscore", box) << box << "My Param_2.x" << "My Param_2.x";
            QTest::addRow("%s: other marks dropped", box) << box << "x=;\"'/\\%()[]y" << "xy";
            // Being a letter is not enough: "ü" and "ß" are dropped and "Gr" and "e" remain.
            QTest::addRow("%s: letters beyond a-z dropped", box) << box << QString::fromUtf8("Grüße") << "Gre";
        }
    }
    void keyFilter()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        // For the category the keys go to the combo box, not to its line edit, since the combo box
        // is what holds the keyboard focus.
        QWidget *target = box == "name" ? static_cast<QWidget *>(editor.edtParamName)
                                        : static_cast<QWidget *>(editor.cbCategory);
        Type(target, typed);
        const QString text = box == "name" ? editor.edtParamName->text() : editor.cbCategory->currentText();
        QCOMPARE(text, expected);
        // Backspace still edits.
        QTest::keyClick(target, Qt::Key_Backspace);
        const QString after = box == "name" ? editor.edtParamName->text() : editor.cbCategory->currentText();
        // One character fewer than before: "abc" becomes "ab". A filter that swallowed every key
        // outside its character set would fail here.
        QCOMPARE(after, expected.left(expected.size() - 1));
    }

    // Edit shortcuts pass the key filter; what they paste follows its rule,
    // like the context menu's Paste.
    void editShortcutsAndPaste_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("pasted"); // the box after "ab" is typed, Ctrl+A, Ctrl+V
        for (const char *box : {"name", "category"}) {
            QTest::addRow("%s: plain text", box) << box << "My Param_2.x" << "My Param_2.x";
            // Dropped characters leave no gap: the line break is removed, not turned into a blank.
            QTest::addRow("%s: line break and bracket dropped", box) << box << "P]1\nQ" << "P1Q";
            QTest::addRow("%s: marks dropped", box) << box << "-a=b; c&d" << "ab cd";
            // The selection is replaced even when nothing of the clipboard survives, so the box
            // ends up empty and does not keep "ab".
            QTest::addRow("%s: nothing acceptable", box) << box << "-=;&" << "";
        }
    }
    void editShortcutsAndPaste()
    {
        QFETCH(QString, box);
        QFETCH(QString, clipboard);
        QFETCH(QString, pasted);
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        // Keys are sent to the target, but text, selection and cursor are read from the line edit,
        // which for the category sits inside the combo box.
        QLineEdit *edit = box == "name" ? editor.edtParamName : editor.cbCategory->lineEdit();
        QWidget *target = box == "name" ? static_cast<QWidget *>(editor.edtParamName)
                                        : static_cast<QWidget *>(editor.cbCategory);
        Type(target, "ab");
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        // Ctrl+A then Ctrl+C: the whole text reaches the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("other"));
        Control(target, Qt::Key_A);
        QCOMPARE(edit->selectedText(), QStringLiteral("ab"));
        Control(target, Qt::Key_C);
        // The clipboard held "other" just before, so "ab" can only have come from Ctrl+C.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab"));
        // Ctrl+V over the selection: only what the key filter takes.
        QApplication::clipboard()->setText(clipboard);
        // The selection made by Ctrl+A is still there after copying, so the paste replaces "ab"
        // and does not append to it.
        Control(target, Qt::Key_V);
        QCOMPARE(edit->text(), pasted);
        // The context menu's Paste, at the end of the text.
        edit->end(false);
        // end(false) moved the cursor without selecting, so this paste appends: "P1Q" becomes
        // "P1QP1Q".
        edit->paste();
        QCOMPARE(edit->text(), pasted + pasted);
        // The cursor must count the characters that were kept, not those on the clipboard: 6 for
        // "P1Q" twice, although "P]1\nQ" is 5 characters long each time.
        QCOMPARE(edit->cursorPosition(), int(2 * pasted.size()));
        // Ctrl+Z takes the last edit back.
        edit->setText(QStringLiteral("xy"));
        // setText() clears the undo history, so the typed "z" is the one step that Ctrl+Z can take
        // back.
        Type(target, "z");
        Control(target, Qt::Key_Z);
        QCOMPARE(edit->text(), QStringLiteral("xy"));
    }

    // A new parameter's name follows the rule of every section name; the
    // store never gets two names that share one section.
    void newNameFollowsTheSectionRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");  // the error box, or empty
        QTest::addColumn<QString>("thrown"); // what reaches the error reporter, or empty
        QTest::addColumn<QString>("stored"); // the new name in the store, or empty
        // This text comes from the store as an exception, while the other refusals below are
        // message boxes. The two columns keep these paths apart.
        const QString dup = QStringLiteral("Parameter with same name already exist");
        // Names are compared after trimming and without regard to case, so " Alpha" and "ALPHA "
        // both collide with the held "Alpha".
        QTest::newRow("blank in front of a held name") << " Alpha" << "" << dup << "";
        QTest::newRow("held name in other case") << "ALPHA " << "" << dup << "";
        QTest::newRow("blanks around a new name") << "  Beta  " << "" << "" << "Beta";
        QTest::newRow("line break") << "P1\nQ" << "A name cannot hold a line break." << "" << "";
        // Two forbidden characters give one box, and it names the bracket.
        QTest::newRow("bracket, then a line break") << "P]1\nQ" << "A name cannot hold \"]\"." << "" << "";
        QTest::newRow("closing bracket") << "P]1" << "A name cannot hold \"]\"." << "" << "";
        QTest::newRow("control character") << QStringLiteral("P\x7f") << "A name cannot hold control characters."
                                           << "" << "";
    }
    void newNameFollowsTheSectionRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QString, thrown);
        QFETCH(QString, stored);
        FHost->Store.LoadData(FHost->ParamFile());
        FHost->Store.AddItem("Alpha", 0)->SetParameter("-a");
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        // setText() does not pass through the key filter, so characters that cannot be typed still
        // reach the check made on OK.
        editor.edtParamName->setText(name);
        editor.edtParameter->setText("-b");
        // Has to exist before the click: the box is modal, and btnOKClick() does not return until
        // it has been answered.
        BoxAnswer answer(QMessageBox::Ok);
        // The handler is called directly so that an exception from the store reaches this lambda
        // and not Qt's event handling.
        QCOMPARE(ExceptionText([&] { editor.btnOKClick(); }),
                 thrown.isEmpty() ? QStringLiteral("<no exception>") : thrown);
        QCOMPARE(answer.Texts, error.isEmpty() ? QStringList() : QStringList{error});
        QStringList names{QStringLiteral("Alpha")};
        if (!stored.isEmpty())
            names << stored;
        // Names() is compared as a sorted list, so the expected names are sorted too.
        names.sort();
        QCOMPARE(FHost->Store.Names(), names);
        QCOMPARE(editor.result() == QDialog::Accepted, !stored.isEmpty());
        // A refused name leaves the window open for correction; nothing was stored, so the file
        // checks below do not apply.
        if (stored.isEmpty()) {
            QVERIFY(editor.isVisible());
            return;
        }
        QCOMPARE(editor.edtParamName->text(), stored);
        // After a full save both parameters are there with their own texts.
        QVERIFY(FHost->Store.SaveData(FHost->ParamFile()));
        // A second store filled from the file shows what is on disk, independent of the objects
        // held in the host's store.
        TKParameters reread;
        reread.LoadData(FHost->ParamFile());
        QVERIFY(reread.IsLoaded());
        QCOMPARE(reread.Names(), names);
        QCOMPARE(reread.Find("Alpha")->Parameter(), QStringLiteral("-a"));
        QCOMPARE(reread.Find(stored)->Parameter(), QStringLiteral("-b"));
    }

    // No label, check box or button is narrower than its text needs, in
    // either kind (the enabled boxes differ).
    void textsAreNotCut_data()
    {
        QTest::addColumn<bool>("connection");
        QTest::newRow("connection parameter") << true;
        QTest::newRow("additional parameter") << false;
    }
    void textsAreNotCut()
    {
        QFETCH(bool, connection);
        TFormParamEditor editor(nullptr, nullptr);
        // The kind is set before the window is shown, so the first layout already has the boxes of
        // that kind enabled.
        editor.chkConnectionParam->setChecked(connection);
        editor.show();
        // Widths are final only once the window has been laid out and exposed; measuring earlier
        // could compare provisional sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.width() >= 371);
        QList<QWidget *> texts;
        for (QLabel *w : editor.findChildren<QLabel *>())
            texts << w;
        for (QCheckBox *w : editor.findChildren<QCheckBox *>())
            texts << w;
        for (QPushButton *w : editor.findChildren<QPushButton *>())
            texts << w;
        // Guards the loop below, which would pass without checking anything if the search found no
        // widgets.
        QVERIFY(texts.size() >= 9);
        for (QWidget *w : texts) {
            // QWidget has no text(), but labels, check boxes and buttons all have a "text"
            // property, so one loop can serve the three classes.
            const QString what = w->property("text").toString();
            QVERIFY2(w->width() >= w->sizeHint().width(),
                     qPrintable(QStringLiteral("\"%1\": %2 of %3 pixels")
                                    .arg(what)
                                    .arg(w->width())
                                    .arg(w->sizeHint().width())));
            // geometry() is given in the parent's coordinates, so for a direct child of the window
            // this says that it lies wholly inside.
            QVERIFY(editor.rect().contains(w->geometry()));
        }
    }

    void parameterTextTakesAnyCharacter()
    {
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        // Contains the minus, equals sign, quotes, semicolon and ampersand that the name box
        // drops; the parameter text must keep them all.
        QTest::keyClicks(editor.edtParameter, "-a=\"b c\";&");
        QCOMPARE(editor.edtParameter->text(), QStringLiteral("-a=\"b c\";&"));
    }

    void clearButtonsEmptyTheirBox()
    {
        TFormParamEditor editor(nullptr, nullptr);
        editor.edtParamName->setText("name");
        editor.edtParameter->setText("text");
        // The clear button is the box's one action, which is why first() can be triggered without
        // looking it up.
        QCOMPARE(editor.edtParamName->actions().size(), 1);
        editor.edtParamName->actions().first()->trigger();
        QCOMPARE(editor.edtParamName->text(), QString());
        QCOMPARE(editor.edtParameter->text(), QStringLiteral("text"));
        editor.edtParameter->actions().first()->trigger();
        QCOMPARE(editor.edtParameter->text(), QString());
    }

    void untickingTheKindSwapsTheBoxes()
    {
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        // click() emits clicked as well as toggled, as a user's click would; setChecked() would
        // leave out clicked.
        editor.chkConnectionParam->click();
        QVERIFY(editor.chkDefaultInclude->isEnabled());
        QVERIFY(!editor.cbCategory->isEnabled());
        QVERIFY(!editor.cbConnections->isEnabled());
        QVERIFY(!editor.chkExcludeAdditionalParameters->isEnabled());
        editor.edtParamName->setText("verbose");
        editor.edtParameter->setText("/V");
        editor.chkDefaultInclude->setChecked(true);
        editor.btnOKClick();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The cast yields null for the other kind, so this checks the class the store created and
        // not just that the name exists.
        auto *added = dynamic_cast<TKAdditionalParameter *>(FHost->Store.Find("verbose"));
        QVERIFY(added);
        QVERIFY(added->DefaultInclude());
        QCOMPARE(added->Parameter(), QStringLiteral("/V"));
        QCOMPARE(added->ParamCategory(), QString());
        // The editor hands out the very object the store holds, not a copy of it.
        QCOMPARE(editor.Parameter(), added);
    }

    void newConnectionParameterIsAddedAndItsSectionWritten()
    {
        // The host's store is never loaded in this test, so the section [Other] is known to the
        // file only. Saving the new parameter must not lose it.
        WriteAll(FHost->ParamFile(), "[Other]\r\nParam_Text_Strm=2D79\r\nParam_Type=0\r\n");
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        editor.cbCategory->setCurrentText("Tools");
        editor.edtParamName->setText(" Main.run ");
        editor.edtParameter->setText(" -x \"1\" ");
        editor.cbConnections->setCurrentText("db1"); // other case than the entry: stored as typed
        editor.chkExcludeAdditionalParameters->setChecked(true);
        editor.btnOKClick();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The blanks around the name go (the file would drop them); the
        // text keeps its own.
        auto *added = dynamic_cast<TKConnectionParameter *>(FHost->Store.Find("Main.run"));
        QVERIFY(added);
        QCOMPARE(added->Name(), QStringLiteral("Main.run"));
        QCOMPARE(editor.edtParamName->text(), QStringLiteral("Main.run"));
        QCOMPARE(added->Parameter(), QStringLiteral(" -x \"1\" "));
        QCOMPARE(added->ParamCategory(), QStringLiteral("Tools"));
        QCOMPARE(added->Connection(), QStringLiteral("db1"));
        QVERIFY(added->ExcludeAdditionalParams());
        // Written at once, after the section that was there.
        const QByteArray file = ReadAll(FHost->ParamFile());
        // The old section has to keep its bytes and its place at the front, which rules out
        // rewriting the file from the store in memory.
        QVERIFY2(file.startsWith("[Other]\r\nParam_Text_Strm=2D79\r\nParam_Type=0\r\n"), file.constData());
        TKParameters reread;
        reread.LoadData(FHost->ParamFile());
        auto *back = dynamic_cast<TKConnectionParameter *>(reread.Find("Main.run"));
        QVERIFY(back);
        QCOMPARE(back->Parameter(), QStringLiteral(" -x \"1\" "));
        QCOMPARE(back->Connection(), QStringLiteral("db1"));
        QVERIFY(reread.Find("Other"));
    }

    void editKeepsNameAndKindAndWritesOnlyItsSection()
    {
        // The text is stored as the hex codes of its characters: 2D61 is read back as "-a" and
        // 2D62 as "-b".
        WriteAll(FHost->ParamFile(), "[alpha]\r\nParam_Text_Strm=2D61\r\nParam_Type=0\r\nParam_Category=Tools\r\n"
                                     "Param_Connection=DB1\r\nParam_Exclude_Additional=0\r\n"
                                     "[beta]\r\nParam_Text_Strm=2D62\r\nParam_Type=0\r\n");
        FHost->Store.LoadData(FHost->ParamFile());
        QVERIFY(FHost->Store.IsLoaded());
        // A change in memory to another parameter must not reach the file.
        FHost->Store.Find("beta")->SetParameter("changed in memory");
        TKParameterBase *alpha = FHost->Store.Find("alpha");
        TFormParamEditor editor(nullptr, alpha);
        // The name is the section's key and the kind decides the class of the object, so neither
        // can change on an existing parameter. Both boxes are locked before the window is shown.
        QVERIFY(!editor.edtParamName->isEnabled());
        QVERIFY(!editor.chkConnectionParam->isEnabled());
        editor.show(); // the first activation fills the boxes
        QCOMPARE(editor.edtParamName->text(), QStringLiteral("alpha"));
        QCOMPARE(editor.edtParameter->text(), QStringLiteral("-a"));
        QCOMPARE(editor.cbCategory->currentText(), QStringLiteral("Tools"));
        QCOMPARE(editor.cbConnections->currentText(), QStringLiteral("DB1"));
        QVERIFY(editor.chkConnectionParam->isChecked());
        editor.edtParameter->setText("-a 2");
        editor.btnOKClick();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The pointer taken before the edit is still the stored object: OK changes it in place and
        // does not replace it.
        QCOMPARE(alpha->Name(), QStringLiteral("alpha"));
        QVERIFY(alpha->IsConnectionParameter());
        QCOMPARE(FHost->Store.Count(), 2);
        TKParameters reread;
        reread.LoadData(FHost->ParamFile());
        QCOMPARE(reread.Find("alpha")->Parameter(), QStringLiteral("-a 2"));
        // The file still has beta's old text, although the store in memory holds "changed in
        // memory" by now.
        QCOMPARE(reread.Find("beta")->Parameter(), QStringLiteral("-b"));
    }

    void editOfAnAdditionalParameterStoresNoCategory()
    {
        // Type 1 is the additional kind, for which a category has no meaning. The section carries
        // one anyway, to see it dropped on saving.
        WriteAll(FHost->ParamFile(), "[verbose]\r\nParam_Text_Strm=2F56\r\nParam_Type=1\r\n"
                                     "Param_Category=Tools\r\nParam_Default_Include=1\r\n");
        FHost->Store.LoadData(FHost->ParamFile());
        TKParameterBase *verbose = FHost->Store.Find("verbose");
        QVERIFY(verbose);
        TFormParamEditor editor(nullptr, verbose);
        editor.show();
        QVERIFY(!editor.chkConnectionParam->isChecked());
        QVERIFY(!editor.cbCategory->isEnabled());
        QVERIFY(editor.chkDefaultInclude->isEnabled());
        QVERIFY(editor.chkDefaultInclude->isChecked());
        QVERIFY(!editor.chkExcludeAdditionalParameters->isChecked());
        // Nothing was changed in the window; pressing OK alone removes the category, both in
        // memory and in the file.
        editor.btnOKClick();
        QCOMPARE(verbose->ParamCategory(), QString());
        QVERIFY(static_cast<TKAdditionalParameter *>(verbose)->DefaultInclude());
        TKParameters reread;
        reread.LoadData(FHost->ParamFile());
        QCOMPARE(reread.Find("verbose")->ParamCategory(), QString());
    }

    void copyFillsANewParameter()
    {
        // Type 0 creates a connection parameter, which the static casts below rely on. The
        // parameter lives in memory only and is not written to the file.
        TKParameterBase *source = FHost->Store.AddItem("alpha", 0);
        source->SetParameter("-a");
        source->SetParamCategory("Tools");
        static_cast<TKConnectionParameter *>(source)->SetConnection("prod");
        static_cast<TKConnectionParameter *>(source)->SetExcludeAdditionalParams(true);
        {
            TFormParamEditor editor(nullptr, nullptr);
            // With a null parameter given above, LoadData() only fills the boxes. The editor stays
            // in its mode for a new parameter, so name and kind remain open to change.
            editor.LoadData(source);
            editor.show();
            QVERIFY(editor.edtParamName->isEnabled());
            QVERIFY(editor.chkConnectionParam->isEnabled());
            QCOMPARE(editor.edtParamName->text(), QStringLiteral("alpha"));
            QCOMPARE(editor.edtParameter->text(), QStringLiteral("-a"));
            QCOMPARE(editor.cbCategory->currentText(), QStringLiteral("Tools"));
            QCOMPARE(editor.cbConnections->currentText(), QStringLiteral("Prod")); // the entry, found in any case
            QVERIFY(editor.chkExcludeAdditionalParameters->isChecked());
            // The same name again: the store refuses, the window stays open.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, editor.btnOKClick());
            QVERIFY(editor.isVisible());
            QCOMPARE(FHost->Store.Count(), 1);
            // After the refusal the same window can go on: a free name is enough, and the other
            // boxes still hold the copied values.
            editor.edtParamName->setText("alpha2");
            editor.btnOKClick();
            QCOMPARE(editor.result(), int(QDialog::Accepted));
        }
        // The editor is gone by now, so the copy must belong to the store and not to the window.
        auto *copy = dynamic_cast<TKConnectionParameter *>(FHost->Store.Find("alpha2"));
        QVERIFY(copy);
        QCOMPARE(copy->Parameter(), QStringLiteral("-a"));
        // The source has "prod"; the copy takes the spelling of the list entry that was selected
        // for it.
        QCOMPARE(copy->Connection(), QStringLiteral("Prod"));
        QCOMPARE(copy->ParamCategory(), QStringLiteral("Tools"));
        QVERIFY(copy->ExcludeAdditionalParams());
        // The file begins with the copy because the editor writes only its own section; alpha,
        // never saved, must not appear before it.
        QVERIFY(ReadAll(FHost->ParamFile()).startsWith("[alpha2]\r\n"));
    }

    void connectionOutsideTheListIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        QTest::newRow("entry") << "Prod" << true << "Prod";
        // Case is ignored when the entry is looked up, but the text is stored as typed and not
        // corrected to "Prod".
        QTest::newRow("entry in other case") << "PROD" << true << "PROD";
        // A connection is optional, so an empty box passes the check.
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("not in the list") << "Staging" << false << "";
        QTest::newRow("state 1 is no connection") << "Old" << false << "";
    }
    void connectionOutsideTheListIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        editor.edtParamName->setText("p");
        editor.cbConnections->setCurrentText(typed);
        // Set up in the accepted rows too, where its count of 0 shows that no box came up.
        BoxAnswer answer(QMessageBox::Ok);
        editor.btnOKClick();
        if (accepted) {
            QCOMPARE(answer.Count(), 0);
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            auto *p = dynamic_cast<TKConnectionParameter *>(FHost->Store.Find("p"));
            QVERIFY(p);
            QCOMPARE(p->Connection(), stored);
        } else {
            QCOMPARE(answer.Texts, QStringList{QStringLiteral("Invalid connection")});
            QCOMPARE(answer.Icons.first(), QMessageBox::Critical);
            QCOMPARE(answer.Buttons.first(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QVERIFY(editor.isVisible());
            QCOMPARE(editor.cbConnections->currentText(), typed); // the input stays
            QCOMPARE(FHost->Store.Count(), 0);
            // The refusal comes before any writing: not even an empty parameter file may be
            // created.
            QVERIFY(!QFileInfo::exists(FHost->ParamFile()));
        }
    }

    void leavingTheConnectionBoxChecksIt()
    {
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        editor.activateWindow();
        // A widget gets the keyboard focus only in the active window, so without this wait the
        // focus checks below would be unreliable.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.cbConnections->setFocus(Qt::OtherFocusReason);
        QVERIFY(QTest::qWaitFor([&] { return editor.cbConnections->hasFocus(); }));
        editor.cbConnections->setCurrentText("Nowhere");
        BoxAnswer answer(QMessageBox::Ok);
        // Tab moves the focus on, and leaving the box is what starts the check; OK is not
        // involved.
        QTest::keyClick(editor.cbConnections, Qt::Key_Tab);
        QCOMPARE(answer.Texts, QStringList{QStringLiteral("Invalid connection")});
        // The box is where the window's focus goes back to.
        QVERIFY(QTest::qWaitFor([&] { return editor.focusWidget() == editor.cbConnections; }));
        // On the way to Cancel nothing is checked.
        BoxAnswer none(QMessageBox::Ok);
        // The box still holds "Nowhere", which would be refused on the way to another field. A
        // user who wants to cancel must not be stopped by that error first.
        editor.btnCancel->setFocus(Qt::MouseFocusReason);
        QCOMPARE(none.Count(), 0);
    }

    void blankNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        // The name is trimmed before the test for emptiness, so blanks alone count as no name.
        QTest::newRow("blanks only") << "   ";
    }
    void blankNameIsRefused()
    {
        QFETCH(QString, name);
        TFormParamEditor editor(nullptr, nullptr);
        editor.show();
        editor.edtParamName->setText(name);
        editor.edtParameter->setText("-x");
        BoxAnswer answer; // Return: the box's only button
        editor.btnOKClick();
        QCOMPARE(answer.Texts, QStringList{QStringLiteral("Name cannot be empty")});
        QCOMPARE(answer.Icons.first(), QMessageBox::Critical);
        QCOMPARE(answer.DefaultButtons.first(), QMessageBox::Ok);
        QVERIFY(editor.isVisible());
        // What was entered in the other boxes survives the refusal.
        QCOMPARE(editor.edtParameter->text(), QStringLiteral("-x"));
        QCOMPARE(FHost->Store.Count(), 0);
    }

    void unknownConnectionOpensEmptyAndIsStoredEmpty()
    {
        TKParameterBase *p = FHost->Store.AddItem("p", 0);
        // No section in connections.ini has this name, as with a connection deleted after the
        // parameter was made.
        static_cast<TKConnectionParameter *>(p)->SetConnection("Gone");
        TFormParamEditor editor(nullptr, p);
        editor.show();
        QCOMPARE(editor.cbConnections->currentText(), QString());
        // -1 means that no entry is selected, so the box does not slip to the first connection in
        // the list.
        QCOMPARE(editor.cbConnections->currentIndex(), -1);
        editor.btnOKClick();
        // OK takes over what the box shows, so the unknown name is lost even though the user
        // changed nothing.
        QCOMPARE(static_cast<TKConnectionParameter *>(p)->Connection(), QString());
    }

    void cancelChangesNothing()
    {
        TKParameterBase *p = FHost->Store.AddItem("p", 0);
        p->SetParameter("-old");
        TFormParamEditor editor(nullptr, p);
        editor.show();
        editor.edtParameter->setText("-new");
        // Goes through the real button, so its link to closing the window as rejected is tested
        // too.
        editor.btnCancel->click();
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QCOMPARE(p->Parameter(), QStringLiteral("-old"));
        // The parameter was never saved, so a file found here could only have been written on
        // cancelling.
        QVERIFY(!QFileInfo::exists(FHost->ParamFile()));
    }

};

// Creates the application object that widgets, the clipboard and the message boxes need.
QTEST_MAIN(TestParamEditor)
#include "tst_ParamEditor.moc"
