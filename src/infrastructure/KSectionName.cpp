/*
 * Trims names meant for ini sections and tells why one is unusable, stopping at the first
 * offending character.
 */
#include "infrastructure/KSectionName.h"

QString KSectionNameOnEntry(const QString &aText)
{
    return aText.trimmed();
}

QString KSectionNameProblem(const QString &aName)
{
    if (aName.trimmed().isEmpty())
        return QString::fromLatin1(cNameCannotBeEmpty);
    for (const QChar c : aName) {
        // Tested before the control characters, since CR and LF belong to those too.
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("A name cannot hold a line break.");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A name cannot hold control characters.");
        if (c == u']')
            return QStringLiteral("A name cannot hold \"]\".");
    }
    return QString();
}
