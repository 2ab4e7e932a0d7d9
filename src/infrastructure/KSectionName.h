#pragma once
// Names that become the section of an ini file: groups, templates and
// parameters. The ini layer trims the blanks around a section name, folds a
// line break into a blank and reads a header up to its last "]", so two names
// that differ only in those ways would share one section and the next full
// save would keep only one of them. Every place that accepts such a name
// applies this one rule. Qt Core only.

#include <QString>

inline const char *const cNameCannotBeEmpty = "Name cannot be empty";

// A name as the file can keep it: the blanks around it dropped.
QString KSectionNameOnEntry(const QString &aText);

// Why a name (already through KSectionNameOnEntry) cannot name a section, or
// empty: it is empty, or holds a line break, another control character or
// "]". Two names that differ only in ASCII letter case are one section too;
// that is the store's check (it knows the other names).
QString KSectionNameProblem(const QString &aName);
