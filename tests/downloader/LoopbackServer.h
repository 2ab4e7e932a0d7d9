#pragma once
// Starts the loopback HTTP server script for one test and stops it again.
// Plain fork and exec rather than QProcess: Qt's process start shares the
// parent's memory until exec, which ThreadSanitizer cannot follow.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class TLoopbackServer {
public:
    // Serves the files of aRoot; false when the server did not come up.
    bool Start(const QString &aRoot)
    {
        // A proxy from the environment must never see loopback traffic.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        int portPipe[2];
        int lifePipe[2];
        if (pipe2(portPipe, O_CLOEXEC) != 0 || pipe2(lifePipe, O_CLOEXEC) != 0)
            return false;
#ifndef KOVRA_LOOPBACK_SCRIPT
#define KOVRA_LOOPBACK_SCRIPT KOVRA_TEST_DATA "/loopback_server.py"
#endif
        const QByteArray script = KOVRA_LOOPBACK_SCRIPT;
        const QByteArray root = aRoot.toLocal8Bit();
        FPid = fork();
        if (FPid < 0)
            return false;
        if (FPid == 0) {
            // The server's standard input stays open while this process lives.
            dup2(lifePipe[0], STDIN_FILENO);
            dup2(portPipe[1], STDOUT_FILENO);
            close(lifePipe[1]);
            close(portPipe[0]);
            execlp("python3", "python3", script.constData(), root.constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(lifePipe[0]);
        close(portPipe[1]);
        FLife = lifePipe[1];
        char line[32] = {0};
        size_t length = 0;
        while (length < sizeof(line) - 1) {
            const ssize_t n = read(portPipe[0], line + length, 1);
            if (n <= 0 || line[length] == '\n')
                break;
            length += size_t(n);
        }
        close(portPipe[0]);
        FPort = atoi(line);
        return FPort > 0;
    }
    ~TLoopbackServer()
    {
        if (FLife >= 0)
            close(FLife);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    QString Url(const QString &aPath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(aPath); }
    int Port() const { return FPort; }

private:
    pid_t FPid = -1;
    int FLife = -1;
    int FPort = 0;
};
