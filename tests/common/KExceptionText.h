#pragma once
// What an action throws, as text a test can compare.

#include <QString>

#include <exception>
#include <functional>

// The message of the exception aAction throws; "<no exception>" when it
// throws none.
inline QString ExceptionText(const std::function<void()> &aAction)
{
    try {
        aAction();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no exception>");
}
