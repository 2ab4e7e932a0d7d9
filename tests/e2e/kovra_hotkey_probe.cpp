// Registers one global hot key through the platform layer and reports on
// standard output: "registered" or "refused: <text>", then "activated" for
// every press. Ends when standard input closes. Driven by the end-to-end
// script under a real X server.

#include "platform/KPlatform.h"

#include <QApplication>
#include <QKeySequence>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Alt+Q");
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty()) {
        std::printf("refused: not a key: %s\n", qPrintable(text));
        return 2;
    }
    const QKeyCombination combination = sequence[0];

    std::unique_ptr<kplatform::IHotKey> hotKey = kplatform::Platform().createHotKey(nullptr);
    if (!hotKey->Register(combination.key(), combination.keyboardModifiers().toInt())) {
        std::printf("refused: %s\n", qPrintable(hotKey->ErrorText()));
        std::fflush(stdout);
    } else {
        std::printf("registered\n");
        std::fflush(stdout);
    }
    QObject::connect(hotKey.get(), &kplatform::IHotKey::activated, [] {
        std::printf("activated\n");
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QApplication::exec();
}
