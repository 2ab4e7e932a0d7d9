#pragma once
// Runs the menu rebuild as the work of a TBackgroundWorker: discovery stays
// on the worker thread, every change of the menu and the tree is handed to
// the user-interface thread with Synchronize, one group at a time.

#include "infrastructure/BackgroundWorker.h"
#include "shell/Kovra.Launcher.MenuModel.h"

class TKWorkerRebuildContext : public IKRebuildContext {
public:
    explicit TKWorkerRebuildContext(TBackgroundWorker *aWorker) : FWorker(aWorker) {}
    bool CancellationPending() const override { return FWorker->CancellationPending(); }
    void ReportProgressWait(int aCounter) override { FWorker->ReportProgressWait(aCounter); }
    void Synchronize(const std::function<void()> &aMethod) override { FWorker->Synchronize(aMethod); }
    void Pause(int aMilliseconds) override;

private:
    TBackgroundWorker *FWorker;
};

// Makes aWorker's OnWork the rebuild of aModel from the groups aGroups()
// returns (read once per run, on the worker thread; the caller makes sure
// the collection exists before Execute).
void KAssignAppListRebuild(TBackgroundWorker *aWorker, TKAppListModel *aModel,
                           std::function<TKApplicationGroups *()> aGroups);

// The footer of the progress dialog: "%d%% compleated" with the share of
// aCounter in aMaximum, rounded to the nearest integer, halves to even.
QString KProgressFooter(int aCounter, int aMaximum);
