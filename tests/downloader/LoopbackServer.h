#pragma once
// Starts the loopback HTTP server script for one test and stops it again.

#include <QProcess>
#include <QString>
#include <QtGlobal>

class TLoopbackServer {
public:
    // Serves the files of aRoot; false when the server did not come up.
    bool Start(const QString &aRoot)
    {
        // A proxy from the environment must never see loopback traffic.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        FProcess.setProgram(QStringLiteral("python3"));
        FProcess.setArguments({QStringLiteral(KOVRA_TEST_DATA "/loopback_server.py"), aRoot});
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start();
        if (!FProcess.waitForStarted(10000))
            return false;
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(10000))
                return false;
        FPort = FProcess.readLine().trimmed().toInt();
        return FPort > 0;
    }
    ~TLoopbackServer()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    QString Url(const QString &aPath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(aPath); }
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};
