#include "shell/Kovra.Launcher.UI.RecentMenu.h"

#include "platform/KPlatform.h"
#include "shell/Kovra.Launcher.UI.Images.h"

#include <QAction>
#include <QMenu>

namespace {

QAction *AddRecentEntry(QMenu *aMenu, const TKRecentMenuEntry &aEntry, QObject *aContext,
                        const TKRecentMenuHandlers &aHandlers)
{
    if (aEntry.Kind == TKRecentMenuEntry::TKind::Separator)
        return aMenu->addSeparator();
    QAction *action = nullptr;
    if (!aEntry.SubEntries.isEmpty()) {
        // A child of aMenu, so that KClearRecentMenu finds it again.
        QMenu *sub = aMenu->addMenu(aEntry.Caption);
        for (const TKRecentMenuEntry &subEntry : aEntry.SubEntries)
            AddRecentEntry(sub, subEntry, aContext, aHandlers);
        action = sub->menuAction();
    } else {
        action = aMenu->addAction(aEntry.Caption);
    }
    // Captions are names of programs and parameters, never accelerators.
    action->setText(QString(aEntry.Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    if (aEntry.ImageIndex >= 0)
        action->setIcon(TKImageList20::Instance().Icon(aEntry.ImageIndex));
    else if (!aEntry.IconFile.isEmpty() && kplatform::Platform().iconProvider)
        action->setIcon(kplatform::Platform().iconProvider->FetchIcon(aEntry.IconFile));
    if (aEntry.Kind == TKRecentMenuEntry::TKind::Clear) {
        if (aHandlers.Clear)
            QObject::connect(action, &QAction::triggered, aContext, aHandlers.Clear, Qt::QueuedConnection);
    } else if (aEntry.Launches() && aHandlers.Launch) {
        // The entry keeps its item alive until the entry itself goes: a
        // click already on its way still finds a valid item.
        const IKApplicationPtr item = aEntry.Item;
        const QString hint = aEntry.Hint;
        const auto launch = aHandlers.Launch;
        QObject::connect(action, &QAction::triggered, aContext, [launch, item, hint] { launch(item, hint); },
                         Qt::QueuedConnection);
    }
    return action;
}

} // namespace

void KClearRecentMenu(QMenu *aMenu)
{
    if (!aMenu)
        return;
    // clear() deletes the entries the menu owns, but a sub-menu made by
    // addMenu owns its own entry and stays alive with everything it holds.
    const QList<QMenu *> subMenus = aMenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    aMenu->clear();
    qDeleteAll(subMenus);
}

void KFillRecentMenu(QMenu *aMenu, const QVector<TKRecentMenuEntry> &aEntries, QObject *aContext,
                     const TKRecentMenuHandlers &aHandlers)
{
    if (!aMenu)
        return;
    KClearRecentMenu(aMenu);
    for (const TKRecentMenuEntry &entry : aEntries)
        AddRecentEntry(aMenu, entry, aContext, aHandlers);
}
