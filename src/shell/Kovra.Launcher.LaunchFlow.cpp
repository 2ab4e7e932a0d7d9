/*
 * Decides what a launch request leads to and carries out the starts. LaunchRequest chooses by item
 * type between running the item, asking for a parameter and doing nothing; it calls the item's own
 * run step, not RunApplication. RunApplication resolves elevation, calls the starter through
 * TState::Start, offers a normal start after a refusal, reports a failure and then records the
 * item. The services sit in a shared TState because a refusal can arrive after RunApplication has
 * returned. The other static functions build the recent-items submenu and clear its list.
 */
#include "shell/Kovra.Launcher.LaunchFlow.h"

#include "catalogue/Kovra.Launcher.Application.h"

struct TKLaunchFlow::TState {
    TServices Services;

    // Turns a missing starter and any exception into a Failed result, so callers learn of a
    // failure from the status alone.
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aFolder,
                                 bool aElevated, std::function<void()> aOnRefused = {})
    {
        if (!Services.ProcessStarter)
            return {kplatform::StartStatus::Failed, QStringLiteral("No process starter")};
        try {
            return Services.ProcessStarter->Start(aExecutable, aParameter, aFolder, aElevated, std::move(aOnRefused));
        } catch (const std::exception &e) {
            return {kplatform::StartStatus::Failed, QString::fromLocal8Bit(e.what())};
        } catch (...) {
            return {kplatform::StartStatus::Failed, QStringLiteral("An unknown error occurred.")};
        }
    }

    // Says once why the item did not start; the launcher goes on.
    void ReportFailure(const QString &aName, const kplatform::StartResult &aResult)
    {
        // Any other status stays silent here; a refused elevation is handled by OfferNormalStart.
        if (aResult.status != kplatform::StartStatus::Failed)
            return;
        try {
            // The two-argument arg() fills both places in one pass, so a "%2" inside an item's
            // name is shown as it is. Chained calls would replace it with the reason.
            if (Services.ShowError)
                Services.ShowError(QString::fromUtf8(cStartFailedMessage).arg(aName, aResult.errorText));
        } catch (...) {
            // The box itself failing must not turn into a second error.
        }
    }

    void StartNormal(const QString &aName, const QString &aExecutable, const QString &aParameter,
                     const QString &aFolder)
    {
        ReportFailure(aName, Start(aExecutable, aParameter, aFolder, false));
    }

    // The elevated start did not happen: the user decides about a normal one.
    void OfferNormalStart(const QString &aName, const QString &aExecutable, const QString &aParameter,
                          const QString &aFolder)
    {
        bool runNormal = false;
        try {
            // Without AskRunNormal, or when it throws, the answer counts as No and nothing more is
            // started.
            runNormal = Services.AskRunNormal && Services.AskRunNormal(QString::fromUtf8(cRunNormalQuestion));
        } catch (...) {
            runNormal = false;
        }
        if (runNormal)
            StartNormal(aName, aExecutable, aParameter, aFolder);
    }

    void Record(const QString &aName, const QString &aExecutable, const QString &aParameter, const QString &aFolder,
                TCheckBoxState aRunAsAdmin)
    {
        try {
            TKRecentItems *list = Services.RecentItems ? Services.RecentItems() : nullptr;
            if (!list)
                return;
            // The folder goes before the executable here, the reverse of this method's own
            // parameters. Both are QString, so a swap would still compile.
            const TKRecentItemPtr item = list->AddItem(aName, aFolder, aExecutable);
            // The state as given, not as resolved: an inherited one follows
            // the switch again at the next start.
            item->SetRunAsAdmin(aRunAsAdmin);
            item->AddParameter(aParameter);
        } catch (...) {
            // A failed rebuild of the submenu must not turn a start into an error.
        }
    }
};

TKLaunchFlow::TKLaunchFlow(TServices aServices) : FState(std::make_shared<TState>())
{
    FState->Services = std::move(aServices);
}

// Releases the flow's reference to TState; a refusal that arrives afterwards finds the weak
// pointer expired and asks nothing.
TKLaunchFlow::~TKLaunchFlow() = default;

bool TKLaunchFlow::ShouldElevate(TCheckBoxState aRunAsAdmin, bool aIsRunAsAdmin)
{
    // The item's own setting wins: cbChecked elevates with the switch off, cbUnchecked never does
    // even with it on. Only cbGrayed follows the switch.
    return aRunAsAdmin == cbChecked || (aRunAsAdmin == cbGrayed && aIsRunAsAdmin);
}

kplatform::StartStatus TKLaunchFlow::RunApplication(const QString &aName, const QString &aExecutableName,
                                                    const QString &aParameter, const QString &aSourcePath,
                                                    bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) noexcept
{
    kplatform::StartStatus status = kplatform::StartStatus::Failed;
    try {
        // A missing or throwing switch counts as off. It then affects inherited items only; one
        // set to cbChecked is still started elevated.
        bool switchOn = false;
        try {
            switchOn = FState->Services.IsRunAsAdmin && FState->Services.IsRunAsAdmin();
        } catch (...) {
            switchOn = false;
        }
        if (ShouldElevate(aRunAsAdmin, switchOn)) {
            // The prompt may be answered long after this returns; the flow
            // may be gone by then, and an immediate refusal must not ask twice.
            auto asked = std::make_shared<bool>(false);
            std::weak_ptr<TState> weak = FState;
            auto onRefused = [weak, asked, aName, aExecutableName, aParameter, aSourcePath] {
                // The flag is set before the question is shown, so a second call while the box is
                // still open returns here.
                if (*asked)
                    return;
                *asked = true;
                if (auto state = weak.lock())
                    state->OfferNormalStart(aName, aExecutableName, aParameter, aSourcePath);
            };
            // The starter may call onRefused before it returns. The question has then been put
            // already, and the flag, shared through the pointer, keeps the branch below from
            // putting it again.
            const kplatform::StartResult result =
                FState->Start(aExecutableName, aParameter, aSourcePath, true, onRefused);
            // Stays the outcome of the elevated attempt: when the user accepts a normal start and
            // it succeeds, the caller still gets ElevationRefused.
            status = result.status;
            if (result.status == kplatform::StartStatus::ElevationRefused && !*asked) {
                // No elevation tool, or it refused at once.
                *asked = true;
                FState->OfferNormalStart(aName, aExecutableName, aParameter, aSourcePath);
            } else if (result.status == kplatform::StartStatus::Failed) {
                // Nothing to do with elevation (a missing file or folder, an
                // open quote): a normal start would fail the same way.
                *asked = true;
                FState->ReportFailure(aName, result);
            }
        } else {
            const kplatform::StartResult result = FState->Start(aExecutableName, aParameter, aSourcePath, false);
            status = result.status;
            FState->ReportFailure(aName, result);
        }
    } catch (...) {
        status = kplatform::StartStatus::Failed;
    }
    // Outside the try block, so a failed start is recorded too. The normal start offered after a
    // refusal does not record, which leaves one recording per call even when the prompt is
    // answered later.
    if (!aSkipFromRecent)
        FState->Record(aName, aExecutableName, aParameter, aSourcePath, aRunAsAdmin);
    return status;
}

TKLaunchDecision TKLaunchFlow::LaunchRequest(const IKApplicationPtr &aItem, const QString &aHint)
{
    if (!aItem)
        return TKLaunchDecision::Nothing;
    // A recent item runs at once with the chosen parameter and is never sent to the parameter
    // browser; the hint is ignored for the other types.
    if (dynamic_cast<TKRecentItem *>(aItem.get())) {
        aItem->RunExecutable(aHint);
        return TKLaunchDecision::Started;
    }
    if (auto *application = dynamic_cast<TKApplication *>(aItem.get())) {
        // A document opens without parameters: asking for one would only
        // throw the choice away.
        if (!aItem->GetISFixedParameter() && application->StartsAsProgram())
            return TKLaunchDecision::OpenParamBrowser;
        // Unpacking comes only after a copy that reports true, and both come before the run step,
        // which needs the files in place.
        if (aItem->CopyFromSourceFolder())
            aItem->UnZip();
        // Started also when the copy failed: the run step decides what is there.
        aItem->RunExecutable(QString());
        return TKLaunchDecision::Started;
    }
    if (auto *group = dynamic_cast<TKApplicationGroup *>(aItem.get())) {
        // Groups of the other types hold entries but start nothing themselves.
        if (!group->IsApplication())
            return TKLaunchDecision::Nothing;
        if (!group->GetISFixedParameter() && group->StartsAsProgram())
            return TKLaunchDecision::OpenParamBrowser;
        group->RunExecutable(QString());
        return TKLaunchDecision::Started;
    }
    return TKLaunchDecision::Nothing;
}

QVector<TKRecentMenuEntry> TKLaunchFlow::RecentItemsMenu(const TKRecentItems *aList, int aRecentCount)
{
    QVector<TKRecentMenuEntry> entries;
    TKRecentMenuEntry clear;
    clear.Kind = TKRecentMenuEntry::TKind::Clear;
    clear.Caption = QString::fromUtf8(cClearRecentItemsCaption);
    clear.ImageIndex = cRecentClearImageIndex;
    entries.append(clear);
    TKRecentMenuEntry separator;
    separator.Kind = TKRecentMenuEntry::TKind::Separator;
    separator.Caption = QStringLiteral("-");
    entries.append(separator);
    // A null list still gives the two fixed entries.
    if (!aList)
        return entries;
    // Clamps the count to 0 up to the list's size: -1 shows none, and 10 with 3 items shows 3. The
    // inner qMax keeps a negative setting from reaching the loop bound.
    const int shown = qMin(qMax(aRecentCount, 0), aList->Count());
    for (int i = 0; i < shown; ++i) {
        const TKRecentItemPtr item = aList->Item(i);
        TKRecentMenuEntry entry;
        entry.Caption = item->Name();
        entry.Item = item;
        entry.IconFile = item->GetIconFile();
        const QStringList &parameters = item->Parameter();
        // With two parameters the entry gets two sub-entries, each passing its own text as the
        // hint, and Launches() turns false for the entry itself. With one or none it stays
        // directly launchable with an empty hint.
        if (parameters.size() > 1)
            for (const QString &parameter : parameters) {
                TKRecentMenuEntry sub;
                sub.Caption = parameter;
                sub.Hint = parameter;
                sub.Item = item;
                entry.SubEntries.append(sub);
            }
        entries.append(entry);
    }
    return entries;
}

bool TKLaunchFlow::ClearRecentItems(TKRecentItems *aList, const std::function<bool(const QString &)> &aConfirm)
{
    // A missing confirm function counts as No, so the list is never emptied unasked.
    if (!aConfirm || !aConfirm(QString::fromUtf8(cClearRecentItemsQuestion)))
        return false;
    // After a Yes the result is true even for a null list, so the caller empties the submenu in
    // that case as well.
    if (aList)
        aList->Clear();
    return true;
}
