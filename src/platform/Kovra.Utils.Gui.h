#pragma once
// The desktop half of Kovra.Utils: window flashing and file icons, as free
// functions over Platform(). Elevated starts go through the launch flow and
// its process starter, which tells a refusal from a failure.

#include <QIcon>
#include <QString>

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

// Asks the desktop for the window's attention and brings it to the front.
void KFlashWindow(QWidget *aWindow);

// The file's own icon, else its type's. Raises EKOSError when the file does
// not exist or has no extension (callers check both first).
void FetchIcon(const QString &aFileName, QIcon &aIcon);

// The icon the desktop associates with the file's type; a null icon when
// the file does not exist.
void FetchAssociatedIcon(const QString &aFileName, QIcon &aIcon);
