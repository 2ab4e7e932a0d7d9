#pragma once
// The parameter text as it travels in "Param_Text_Strm": two upper-case
// hexadecimal digits per byte, so blanks at the ends, quotes, "=" and ";"
// come back byte for byte.
//
// The bytes are Windows-1252. A text holding a character that code page
// cannot hold is written as "UTF-8:" followed by the hexadecimal UTF-8 bytes
// instead; the prefix can never start a Windows-1252 value (no hex digit
// "U"), so a reader tells the two apart, and an older reader that knows only
// Windows-1252 decodes no byte from it and falls back to "Param_Text".

#include <QString>

inline const char *const cParamStrmUtf8Prefix = "UTF-8:";

// The stored value for aText; empty text gives an empty value.
QString KParamTextToStrm(const QString &aText);

// Decodes a stored value. Upper- and lower-case digits are accepted. Bytes
// are taken pair by pair from the start up to the first pair that is not two
// hexadecimal digits (an odd last digit is dropped). Returns false when not
// one byte came out; the caller then falls back to "Param_Text".
bool KParamStrmToText(const QString &aValue, QString &aText);
