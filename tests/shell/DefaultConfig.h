/*
 * Holds the expected file as one byte string, so a test can compare a whole saved file and notice
 * a changed key order, value or line end.
 */
#pragma once
// "Config.ini" as Exit writes it with every setting at its default.

#include <QByteArray>

// Being inline, it can be included by several sources without duplicate definitions.
inline const QByteArray cDefaultsFile = "[Basic]\r\n"
                                        "AutoBackUpOnExit=0\r\n"
                                        "StartMinimized=1\r\n"
                                        "ImediateUpdate=1\r\n"
                                        "RunAsAdmin=0\r\n"
                                        "HotKey=Alt+Q\r\n"
                                        "RecentItemsCount=5\r\n"
                                        "GroupItems=0\r\n"
                                        "FileName=\r\n";
