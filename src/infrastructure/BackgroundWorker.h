#pragma once
// Runs one piece of work (OnWork) on a thread of its own while the thread that
// called Execute (the user-interface thread) stays responsive. Progress,
// feedback, synchronised calls and the completion notice come back to that
// thread as events posted to a private receiver object, in the order the work
// sent them. Cancellation is cooperative: the owner calls Cancel, the work
// looks at CancellationPending and stops (calling AcceptCancellation when the
// run should count as cancelled).
//
// Typical use (on the user-interface thread):
//   auto *w = new TBackgroundWorker(this);   w->SetName("bkGndWorker");
//   w->SetOnWork([](TBackgroundWorker *aW) {
//       for (int i = 0; i < 100 && !aW->CancellationPending(); ++i) {
//           ...; aW->ReportProgress(i);
//       }
//       if (aW->CancellationPending()) aW->AcceptCancellation();
//   });
//   w->SetOnWorkProgress([](TBackgroundWorker *, int aPercent) { ... });
//   w->SetOnWorkComplete([](TBackgroundWorker *, bool aCancelled) { ... });
//   w->Execute();
// Everything but OnWork runs on the user-interface thread. OnWork must reach
// widgets only through Synchronize or the waiting report forms.

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class TBackgroundWorker;
class TBackgroundWorkerThread;
class TBackgroundWorkerWindow;

// The exception class of this component (message only).
class EBackgroundWorker : public std::runtime_error {
public:
    explicit EBackgroundWorker(const QString &aMessage);
    QString Message() const { return QString::fromUtf8(what()); }
};

extern const char *const SInvalidCall; // "You must call '%s.%s' only inside the OnWork event handler"
extern const char *const SInvalidExit; // "Before closing the application, '%s' must be stopped"
extern const char *const SInvalidRun;  // "The background worker named '%s' is already running"

using TWorkEvent = std::function<void(TBackgroundWorker *aWorker)>;
using TWorkProgressEvent = std::function<void(TBackgroundWorker *aWorker, int aPercentDone)>;
using TWorkCompleteEvent = std::function<void(TBackgroundWorker *aWorker, bool aCancelled)>;
using TWorkFeedbackEvent = std::function<void(TBackgroundWorker *aWorker, int aFeedbackID, int aFeedbackValue)>;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TBackgroundWorker : public QObject {
    Q_OBJECT
public:
    // Event kinds delivered to the user-interface thread (QEvent::User + 1..6).
    enum TWorkMessage {
        WM_WORK_FEEDBACK = 1,
        WM_WORK_FEEDBACK_WAIT = 2,
        WM_WORK_PROGRESS = 3,
        WM_WORK_PROGRESS_WAIT = 4,
        WM_WORK_SYNCHORONIZE = 5,
        WM_WORK_COMPLETE = 6,
    };

    // Shows an exception that escaped OnWork. Called on the user-interface
    // thread while the worker thread waits, so it may open a modal message box.
    using TWorkErrorHandler = std::function<void(TBackgroundWorker *aWorker, const QString &aMessage)>;
    // Receives an exception raised by a progress, feedback, completion or
    // synchronised handler on the user-interface thread (the unhandled-error
    // dialog in the program).
    using TEventErrorHandler = std::function<void(TBackgroundWorker *aWorker, std::exception_ptr aError)>;

    explicit TBackgroundWorker(QObject *aOwner = nullptr);
    // A worker that is still working when destroyed is a programming error:
    // the run is cancelled, its waits are released, the thread is joined and
    // SInvalidExit goes to the event error handler (a destructor cannot raise).
    ~TBackgroundWorker() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &aName) { setObjectName(aName); }

    TThreadPriority Priority() const { return fPriority; }
    void SetPriority(TThreadPriority aValue) { fPriority = aValue; }

    const TWorkEvent &OnWork() const { return fOnWork; }
    const TWorkCompleteEvent &OnWorkComplete() const { return fOnWorkComplete; }
    const TWorkProgressEvent &OnWorkProgress() const { return fOnWorkProgress; }
    const TWorkFeedbackEvent &OnWorkFeedback() const { return fOnWorkFeedback; }
    void SetOnWork(TWorkEvent aValue) { fOnWork = std::move(aValue); }
    void SetOnWorkComplete(TWorkCompleteEvent aValue) { fOnWorkComplete = std::move(aValue); }
    void SetOnWorkProgress(TWorkProgressEvent aValue) { fOnWorkProgress = std::move(aValue); }
    void SetOnWorkFeedback(TWorkFeedbackEvent aValue) { fOnWorkFeedback = std::move(aValue); }

    bool CancellationPending() const { return fCancellationPending.load(); }
    bool IsCancelled() const { return fCancelled.load(); }
    bool IsWorking() const { return fWorking; }
    // Identifier of the worker thread; 0 when there is no thread.
    quintptr ThreadID() const;

    // --- user-interface thread ---
    // Raises EBackgroundWorker(SInvalidRun) while working.
    void Execute();
    // Sets CancellationPending while working; does nothing when idle.
    void Cancel();
    // Serves this worker's reports and synchronised calls until the completion
    // notice has been handled. Returns at once when idle.
    void WaitFor();

    // --- worker thread, inside OnWork only (else EBackgroundWorker(SInvalidCall)) ---
    void ReportProgress(int aPercentDone);
    void ReportProgressWait(int aPercentDone);
    void ReportFeedback(int aFeedbackID, int aFeedbackValue);
    void ReportFeedbackWait(int aFeedbackID, int aFeedbackValue);
    void Synchronize(const std::function<void()> &aMethod);
    void AcceptCancellation();

    // Program-wide handlers; the defaults print to the standard error stream.
    static void SetWorkErrorHandler(TWorkErrorHandler aHandler);
    static void SetEventErrorHandler(TEventErrorHandler aHandler);
    static QString ExceptionMessage(std::exception_ptr aError);

protected:
    virtual void DoWork();
    virtual void DoWorkComplete(bool aCancelled);
    virtual void DoWorkProgress(int aPercentDone);
    virtual void DoWorkFeedback(int aFeedbackID, int aFeedbackValue);

private:
    friend class TBackgroundWorkerThread;
    friend class TBackgroundWorkerWindow;

    void CheckWorkerThread(const char *aMethod) const;
    void Post(int aMessage, int aWParam, int aLParam, bool aWait, const std::function<void()> *aMethod = nullptr);
    void HandleMessage(int aMessage, int aWParam, int aLParam, const std::function<void()> *aMethod,
                       const std::shared_ptr<void> &aSignal);
    void CleanUp(bool aForce);
    void ThreadBody();
    void ShowWorkError(const QString &aMessage);

    TBackgroundWorkerThread *fThread = nullptr;
    TBackgroundWorkerWindow *fWindow = nullptr;
    bool fWorking = false;
    std::atomic<bool> fCancellationPending{false};
    std::atomic<bool> fCancelled{false};
    std::atomic<quintptr> fThreadID{0};
    TThreadPriority fPriority = TThreadPriority::tpNormal;
    TWorkEvent fOnWork;
    TWorkCompleteEvent fOnWorkComplete;
    TWorkProgressEvent fOnWorkProgress;
    TWorkFeedbackEvent fOnWorkFeedback;
};
