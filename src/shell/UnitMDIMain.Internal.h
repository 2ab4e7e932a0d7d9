#pragma once
// What the sources of the main window share: the text of its message boxes.

#include <QString>

namespace kmdimain {

// The message boxes of the program show the texts as they are; the "\r\n"
// of the fixed texts is a line break.
inline QString BoxText(const QString &aText)
{
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace kmdimain
