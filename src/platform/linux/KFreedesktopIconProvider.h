#pragma once
// File icons from the freedesktop icon theme, chosen by MIME type.

#include "platform/KPlatform.h"

namespace kplatform {

class FreedesktopIconProvider : public IIconProvider {
public:
    FreedesktopIconProvider();
    // The icon a .desktop entry names, else the file type's icon. Null for a
    // file that does not exist or whose name has no extension.
    QIcon FetchIcon(const QString &aFileName) override;
    // The file type's icon (the type read from name and content), falling
    // back to a generic file icon. Null for a file that does not exist.
    QIcon FetchAssociatedIcon(const QString &aFileName) override;
};

} // namespace kplatform
