#include "BackgroundWorker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>

const char *const SInvalidCall = "You must call '%s.%s' only inside the OnWork event handler";
const char *const SInvalidExit = "Before closing the application, '%s' must be stopped";
const char *const SInvalidRun = "The background worker named '%s' is already running";

EBackgroundWorker::EBackgroundWorker(const QString &aMessage) : std::runtime_error(aMessage.toStdString()) {}

namespace {

// A manual-reset event that the user-interface thread sets after the handler
// of a waiting report has run (or after the report was dropped), shared so that
// neither side can outlive it.
struct TWaitSignal {
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fSet = false;

    void Set()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fSet = true;
        fChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return fSet; });
    }
};

struct TQueuedMessage {
    int fMessage = 0;
    int fWParam = 0;
    int fLParam = 0;
    const std::function<void()> *fMethod = nullptr;
    std::shared_ptr<TWaitSignal> fSignal;
};

const QEvent::Type cWakeEvent = QEvent::Type(QEvent::User + 0x4B57);

TBackgroundWorker::TWorkErrorHandler &WorkErrorHandler()
{
    static TBackgroundWorker::TWorkErrorHandler handler;
    return handler;
}

TBackgroundWorker::TEventErrorHandler &EventErrorHandler()
{
    static TBackgroundWorker::TEventErrorHandler handler;
    return handler;
}

QString Format(const char *aPattern, const QString &a1, const QString &a2 = QString())
{
    QString text = QString::fromLatin1(aPattern);
    const int first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, a1);
    const int second = text.indexOf(QLatin1String("%s"), first + a1.length());
    if (second >= 0)
        text.replace(second, 2, a2);
    return text;
}

void ApplyPriority(TThreadPriority aPriority)
{
    // Only the idle class means anything to the Linux time-sharing scheduler;
    // the other levels share one static priority, as with Qt's own threads.
    if (aPriority == TThreadPriority::tpIdle) {
        sched_param param{};
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    }
}

} // namespace

// The message queue of one worker, served on the thread that called Execute.
// Reports go into a locked queue in the order the work sent them; an empty
// event posted to this object wakes that thread's event loop to serve it.
class TBackgroundWorkerWindow : public QObject {
public:
    explicit TBackgroundWorkerWindow(TBackgroundWorker *aOwner) : fOwner(aOwner) {}

    void Post(TQueuedMessage aMessage)
    {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fQueue.push_back(std::move(aMessage));
        }
        QCoreApplication::postEvent(this, new QEvent(cWakeEvent));
    }

    // Handles the messages waiting now, one at a time, so that a handler that
    // runs a nested event loop lets later messages through in order.
    void Serve()
    {
        TQueuedMessage message;
        while (Take(message)) {
            if (fClosing) {
                Release(message);
                continue;
            }
            const bool last = message.fMessage == TBackgroundWorker::WM_WORK_COMPLETE;
            // The completion handler may start the next run or destroy the
            // worker (and this object): nothing of this run follows it.
            fOwner->HandleMessage(message.fMessage, message.fWParam, message.fLParam, message.fMethod, message.fSignal);
            if (last)
                return;
        }
    }

    // Drops whatever is left, releasing a worker that waits for one of them.
    void Discard()
    {
        TQueuedMessage message;
        while (Take(message))
            Release(message);
    }

    bool fClosing = false;

protected:
    // Only wake-up events are posted here; their content is never read, as
    // the messages themselves travel through the locked queue.
    void customEvent(QEvent *) override { Serve(); }

private:
    bool Take(TQueuedMessage &aMessage)
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fQueue.empty())
            return false;
        aMessage = std::move(fQueue.front());
        fQueue.pop_front();
        return true;
    }
    static void Release(TQueuedMessage &aMessage)
    {
        if (aMessage.fSignal)
            aMessage.fSignal->Set();
    }

    TBackgroundWorker *fOwner;
    std::mutex fLock;
    std::deque<TQueuedMessage> fQueue;
};

class TBackgroundWorkerThread {
public:
    explicit TBackgroundWorkerThread(TBackgroundWorker *aOwner) : fOwner(aOwner) {}
    ~TBackgroundWorkerThread() { WaitFor(); }

    void Start() { fThread = std::thread([this] { Execute(); }); }
    void WaitFor()
    {
        if (fThread.joinable())
            fThread.join();
    }
    bool Finished() const { return fFinished.load(); }

private:
    void Execute()
    {
        ApplyPriority(fOwner->Priority());
        fOwner->ThreadBody();
        fFinished.store(true);
    }

    TBackgroundWorker *fOwner;
    std::thread fThread;
    std::atomic<bool> fFinished{false};
};

TBackgroundWorker::TBackgroundWorker(QObject *aOwner) : QObject(aOwner) {}

TBackgroundWorker::~TBackgroundWorker()
{
    if (fWorking) {
        // Owners cancel and wait before they go; reaching this is a
        // programming error. Stop the work as gently as a destructor can:
        // ask it to cancel, answer its waits without running handlers that
        // belong to a half-destroyed owner, and join the thread.
        fCancellationPending.store(true);
        fWindow->fClosing = true;
        while (!fThread->Finished()) {
            fWindow->Serve();
            QThread::yieldCurrentThread();
        }
        CleanUp(true);
        const EBackgroundWorker error(Format(SInvalidExit, Name()));
        if (EventErrorHandler())
            EventErrorHandler()(this, std::make_exception_ptr(error));
        else
            std::fprintf(stderr, "%s\n", error.what());
    }
    delete fWindow;
}

quintptr TBackgroundWorker::ThreadID() const
{
    return fThreadID.load();
}

void TBackgroundWorker::Execute()
{
    if (IsWorking())
        throw EBackgroundWorker(Format(SInvalidRun, Name()));
    fCancelled.store(false);
    fCancellationPending.store(false);
    try {
        if (fWindow && fWindow->thread() != QThread::currentThread()) {
            fWindow->deleteLater();
            fWindow = nullptr;
        }
        if (!fWindow)
            fWindow = new TBackgroundWorkerWindow(this);
        fWindow->fClosing = false;
        fWorking = true;
        fThread = new TBackgroundWorkerThread(this);
        fThread->Start();
    } catch (...) {
        CleanUp(true);
        throw;
    }
}

void TBackgroundWorker::Cancel()
{
    if (IsWorking())
        fCancellationPending.store(true);
}

void TBackgroundWorker::WaitFor()
{
    // Deliberately no sleep: the waits are short (cancel, shutdown) and the
    // worker may need this thread for a waiting report at any moment.
    while (IsWorking()) {
        fWindow->Serve();
        if (IsWorking())
            QThread::yieldCurrentThread();
    }
}

void TBackgroundWorker::CheckWorkerThread(const char *aMethod) const
{
    const quintptr current = reinterpret_cast<quintptr>(QThread::currentThreadId());
    if (fThreadID.load() == 0 || fThreadID.load() != current)
        throw EBackgroundWorker(Format(SInvalidCall, Name(), QString::fromLatin1(aMethod)));
}

void TBackgroundWorker::Post(int aMessage, int aWParam, int aLParam, bool aWait, const std::function<void()> *aMethod)
{
    TQueuedMessage message;
    message.fMessage = aMessage;
    message.fWParam = aWParam;
    message.fLParam = aLParam;
    message.fMethod = aMethod;
    if (aWait)
        message.fSignal = std::make_shared<TWaitSignal>();
    std::shared_ptr<TWaitSignal> signal = message.fSignal;
    fWindow->Post(std::move(message));
    if (signal)
        signal->Wait();
}

void TBackgroundWorker::ReportProgress(int aPercentDone)
{
    CheckWorkerThread("ReportProgress");
    Post(WM_WORK_PROGRESS, aPercentDone, 0, false);
}

void TBackgroundWorker::ReportProgressWait(int aPercentDone)
{
    CheckWorkerThread("ReportProgressWait");
    Post(WM_WORK_PROGRESS_WAIT, aPercentDone, 0, true);
}

void TBackgroundWorker::ReportFeedback(int aFeedbackID, int aFeedbackValue)
{
    CheckWorkerThread("ReportFeedback");
    Post(WM_WORK_FEEDBACK, aFeedbackID, aFeedbackValue, false);
}

void TBackgroundWorker::ReportFeedbackWait(int aFeedbackID, int aFeedbackValue)
{
    CheckWorkerThread("ReportFeedbackWait");
    Post(WM_WORK_FEEDBACK_WAIT, aFeedbackID, aFeedbackValue, true);
}

void TBackgroundWorker::Synchronize(const std::function<void()> &aMethod)
{
    CheckWorkerThread("Synchronize");
    Post(WM_WORK_SYNCHORONIZE, 0, 0, true, &aMethod);
}

void TBackgroundWorker::AcceptCancellation()
{
    CheckWorkerThread("AcceptCancellation");
    fCancelled.store(true);
    fCancellationPending.store(false);
}

void TBackgroundWorker::HandleMessage(int aMessage, int aWParam, int aLParam, const std::function<void()> *aMethod,
                                      const std::shared_ptr<void> &aSignal)
{
    // The waiting worker is released after the handler, also when it raised.
    struct TRelease {
        const std::shared_ptr<void> &fSignal;
        ~TRelease()
        {
            if (fSignal)
                static_cast<TWaitSignal *>(fSignal.get())->Set();
        }
    } release{aSignal};
    try {
        switch (aMessage) {
        case WM_WORK_FEEDBACK:
        case WM_WORK_FEEDBACK_WAIT:
            DoWorkFeedback(aWParam, aLParam);
            break;
        case WM_WORK_PROGRESS:
        case WM_WORK_PROGRESS_WAIT:
            DoWorkProgress(aWParam);
            break;
        case WM_WORK_SYNCHORONIZE:
            if (aMethod && *aMethod)
                (*aMethod)();
            break;
        case WM_WORK_COMPLETE:
            CleanUp(false);
            // The handler may start the next run or even destroy this worker.
            DoWorkComplete(aWParam != 0);
            break;
        default:
            break;
        }
    } catch (...) {
        if (EventErrorHandler())
            EventErrorHandler()(this, std::current_exception());
        else
            std::fprintf(stderr, "%s\n", qPrintable(ExceptionMessage(std::current_exception())));
    }
}

void TBackgroundWorker::CleanUp(bool aForce)
{
    if (fThread) {
        TBackgroundWorkerThread *thread = fThread;
        fThread = nullptr;
        delete thread; // joins the thread, which has posted its last message
    }
    fThreadID.store(0);
    if (aForce && fWindow)
        fWindow->Discard();
    fWorking = false;
}

void TBackgroundWorker::ThreadBody()
{
    fThreadID.store(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    try {
        DoWork();
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        AcceptCancellation();
        // The message box belongs to the user-interface thread; this thread
        // waits until it has been closed, as the run ends only afterwards.
        ShowWorkError(message);
    }
    Post(WM_WORK_COMPLETE, fCancelled.load() ? 1 : 0, 0, false);
}

void TBackgroundWorker::ShowWorkError(const QString &aMessage)
{
    Synchronize([this, aMessage] {
        if (WorkErrorHandler())
            WorkErrorHandler()(this, aMessage);
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(Name()), qPrintable(aMessage));
    });
}

void TBackgroundWorker::SetWorkErrorHandler(TWorkErrorHandler aHandler)
{
    WorkErrorHandler() = std::move(aHandler);
}

void TBackgroundWorker::SetEventErrorHandler(TEventErrorHandler aHandler)
{
    EventErrorHandler() = std::move(aHandler);
}

QString TBackgroundWorker::ExceptionMessage(std::exception_ptr aError)
{
    try {
        if (aError)
            std::rethrow_exception(aError);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
    return QString();
}

void TBackgroundWorker::DoWork()
{
    if (fOnWork)
        fOnWork(this);
}

void TBackgroundWorker::DoWorkComplete(bool aCancelled)
{
    if (fOnWorkComplete)
        fOnWorkComplete(this, aCancelled);
}

void TBackgroundWorker::DoWorkProgress(int aPercentDone)
{
    if (fOnWorkProgress)
        fOnWorkProgress(this, aPercentDone);
}

void TBackgroundWorker::DoWorkFeedback(int aFeedbackID, int aFeedbackValue)
{
    if (fOnWorkFeedback)
        fOnWorkFeedback(this, aFeedbackID, aFeedbackValue);
}
