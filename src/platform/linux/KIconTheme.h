#pragma once
// A freedesktop icon theme that has file-type pictures. Outside a full
// desktop Qt's theme is often bare "hicolor" (and on some platforms no icon
// folder is searched at all), so "folder" or "application-x-executable" are
// not found although a complete theme such as Adwaita is installed.

#include <QString>
#include <QStringList>

namespace kplatform {

// Makes the icon lookup find file-type icons: adds the icon folders of the
// XDG data folders to the search path, and when the theme in use still has
// no such icons, falls back to an installed theme that has them (Adwaita
// first, then the others found, by name). Call before looking up icons;
// cheap when the theme in use was already checked. Does nothing without a
// QGuiApplication or off its thread.
void KEnsureFileTypeIcons();

// The freedesktop themes installed below aSearchPaths (folders holding an
// index.theme that lists icon directories), Adwaita first, then by name;
// "hicolor" is left out, as it is every theme's last resort anyway.
QStringList KInstalledIconThemes(const QStringList &aSearchPaths);

} // namespace kplatform
