#pragma once
// The launcher's own icon, for the tray and every window.

#include <QIcon>
#include <QString>

// The desktop entry's and the icon's name ("org.kovra.Launcher").
QString KApplicationId();
// The icon theme's copy where the launcher is installed (a theme may draw
// it in its own style), else the pictures built into the program.
QIcon KApplicationIcon();
