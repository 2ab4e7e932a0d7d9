#pragma once
// The parameter windows' surroundings in a test: a stand-in for the main
// window's services over a real store, connections list and category list
// in a temporary folder, and an answerer for the real message boxes.

#include "infrastructure/Kovra.Utils.h"
#include "parameters/Kovra.Launcher.Connections.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

class FakeParameterHost : public IKParameterHost {
public:
    explicit FakeParameterHost(const QString &aFolder)
        : Folder(aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/'))
    {
    }
    TKParameters &Parameters() override { return Store; }
    TKConnections &Connections() override { return ConnectionList; }
    TKSortedStringList &ParamCategories() override { return Categories; }
    void LoadParamCategories() override
    {
        ++CategoryLoads;
        Categories.Clear();
        Categories.AddStrings(KParamCategories(Store));
    }
    QString ParentFolder() const override { return Folder; }
    bool IsRunAsAdmin() const override { return RunAsAdmin; }
    void SetIsRunAsAdmin(bool aValue) override { RunAsAdmin = aValue; }

    QString ParamFile() const { return Folder + QStringLiteral("Params.kini"); }

    QString Folder;
    TKParameters Store;
    TKConnections ConnectionList;
    TKSortedStringList Categories;
    bool RunAsAdmin = false;
    int CategoryLoads = 0;
};

// A test class's stand-in host over a fresh scratch folder, installed as
// the program's parameter host from InitHost() to CleanupHost().
class TKParamHostFixture {
protected:
    void InitHost()
    {
        FTmp = std::make_unique<QTemporaryDir>();
        QVERIFY(FTmp->isValid());
        FHost = std::make_unique<FakeParameterHost>(FTmp->path());
        KSetParameterHost(FHost.get());
    }
    void CleanupHost()
    {
        KSetParameterHost(nullptr);
        FHost.reset();
        FTmp.reset();
    }

    std::unique_ptr<QTemporaryDir> FTmp;
    std::unique_ptr<FakeParameterHost> FHost;
};

// Watches for the next modal message box, notes what it shows and answers
// it: with a button, or with the Return key (its default button).
class BoxAnswer : public QObject {
public:
    // QMessageBox::NoButton: press Return.
    explicit BoxAnswer(QMessageBox::StandardButton aButton = QMessageBox::NoButton, int aTimes = 1)
        : FButton(aButton), FLeft(aTimes)
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || FLeft <= 0)
                return;
            --FLeft;
            Texts << box->text();
            Icons << box->icon();
            Buttons << box->standardButtons();
            DefaultButtons << box->standardButton(box->defaultButton());
            if (FButton == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Return);
            else if (QAbstractButton *button = box->button(FButton))
                button->click();
            else
                box->reject();
        });
        FTimer.start();
    }
    int Count() const { return Texts.size(); }

    QStringList Texts;
    QList<QMessageBox::Icon> Icons;
    QList<QMessageBox::StandardButtons> Buttons;
    QList<QMessageBox::StandardButton> DefaultButtons;

private:
    QMessageBox::StandardButton FButton;
    int FLeft;
    QTimer FTimer;
};

// Runs aAction on the next modal dialog of type T once it is shown.
template <typename T>
void OnNextDialog(std::function<void(T *)> aAction)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, aAction] {
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            aAction(dialog);
        }
    });
    timer->start();
}
