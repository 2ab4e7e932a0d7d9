#pragma once
// The desktop half of Kovra.Utils: elevated start, window flashing and file
// icons, as free functions over Platform().

#include <QIcon>
#include <QString>

#include <functional>
#include <stdexcept>

class QWidget;

// An operation the operating system refused, with its text.
class EKOSError : public std::runtime_error {
public:
    explicit EKOSError(const QString &aMessage);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Starts aFileName elevated with aParameters (split as a shell splits words)
// in aDirectory, without waiting. Raises EKOSError when elevation is refused
// at once (no elevation command, the file cannot be found, a parameter with
// an open quote). The elevation prompt answers later: a dismissed prompt or
// a refused authorisation then calls aOnRefused on the user-interface thread.
// aWindow and aShowState are kept for the callers' sake; the desktop places
// the new window itself.
void RunAsAdmin(QWidget *aWindow, const QString &aFileName, const QString &aParameters,
                const QString &aDirectory, int aShowState = 1, std::function<void()> aOnRefused = {});

// Asks the desktop for the window's attention and brings it to the front.
void KFlashWindow(QWidget *aWindow);

// The file's own icon, else its type's. Raises EKOSError when the file does
// not exist or has no extension (callers check both first).
void FetchIcon(const QString &aFileName, QIcon &aIcon);

// The icon the desktop associates with the file's type; a null icon when
// the file does not exist.
void FetchAssociatedIcon(const QString &aFileName, QIcon &aIcon);
