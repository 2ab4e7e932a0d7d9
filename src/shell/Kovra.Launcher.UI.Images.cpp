/*
 * Supplies a 20-pixel picture for each image index. A table maps indexes to theme names, badges
 * and file types; the constructor goes through the indexes once, takes the first name the icon
 * theme has, and otherwise draws a coloured tile with the badge. Icon then only reads the finished
 * list, which Instance shares across the program.
 */
#include "shell/Kovra.Launcher.UI.Images.h"

#include "platform/linux/KIconTheme.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QColor>
#include <QFont>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

namespace {

struct TKImageInfo {
    int index;
    const char *theme;
    const char *badge; // up to three letters drawn on the fallback picture
    // The file type the picture stands for: its own or its generic icon
    // serves when the theme has no picture under the name above.
    const char *mimeType = nullptr;
};

// Indexes the program uses, with a freedesktop icon name and a badge.
const TKImageInfo cImages[] = {
    {cIMG_DELETE, "edit-delete", "X"},
    {cIMG_BRANCH, "folder-open", "V"},
    {cIMG_CATEGORY, "bookmark-new", "C"},
    {20, "edit-paste", "+"},
    {30, "list-add", "+"},
    {31, "list-remove", "-"},
    {32, "document-properties", "E"},
    {39, "application-exit", "Q"},
    {cIMG_HIDE, "go-down", "v"},
    {cIMG_SHOW, "go-up", "^"},
    {42, "security-high", "A"},
    {43, "accessories-text-editor", "N"},
    {44, "applications-other", "C"},
    {cIMG_APPLICATION, "application-x-executable", "App", "application/x-executable"},
    {cIMG_APP_UPDATE, "view-refresh", "U"},
    {47, "document-open-recent", "R"},
    {cIMG_PARENT_GROUP, "user-bookmarks", "G"},
    {49, "text-x-generic", "N"},
    {cIMG_GROUP, "folder", "G", "inode/directory"},
    {cIMG_FILE_UNKNOWN, "application-octet-stream", "?", "application/octet-stream"},
    {cIMG_FILE_PDF, "application-pdf", "PDF", "application/pdf"},
    {cIMG_FILE_ZIP, "package-x-generic", "ZIP", "application/zip"},
    {cIMG_FILE_DOC, "x-office-document", "DOC", "application/msword"},
    {cIMG_FILE_EXCEL, "x-office-spreadsheet", "XLS", "application/vnd.ms-excel"},
    {cIMG_FILE_MUSIC, "audio-x-generic", "MP3", "audio/mpeg"},
    {cIMG_FILE_LINK, "emblem-symbolic-link", "LNK"},
    {cIMG_FOLDER, "folder", "F", "inode/directory"},
    {cIMG_URL, "text-html", "WWW", "text/html"},
    {cIMG_APP_UPDATE_REQUIRED, "software-update-urgent", "U!"},
    {cIMG_FILE_PPT, "x-office-presentation", "PPT", "application/vnd.ms-powerpoint"},
    {cIMG_FILE_PUBLISHER, "x-office-drawing", "PUB"},
    {cIMG_FILE_ACCESSDB, "x-office-address-book", "DB", "application/vnd.ms-access"},
    {cIMG_FILE_TEXT, "text-x-generic", "TXT", "text/plain"},
    {cIMG_FILE_IMAGE, "image-x-generic", "IMG", "image/png"},
    {cIMG_FILE_VIDEO, "video-x-generic", "VID", "video/mp4"},
};

// Null means the index has no row in the table; the callers then do without a theme name and use
// the number as badge.
const TKImageInfo *InfoOf(int aIndex)
{
    for (const auto &info : cImages)
        if (info.index == aIndex)
            return &info;
    return nullptr;
}

} // namespace

const TKImageList20 &TKImageList20::Instance()
{
    // Built at the first call, which must come after the application object exists, since pixmaps
    // need it. Which name serves an index is settled then and not looked up again.
    static const TKImageList20 list;
    return list;
}

TKImageList20::TKImageList20()
{
    kplatform::KEnsureFileTypeIcons();
    FIcons.resize(cImageCount);
    const QMimeDatabase types;
    for (int i = 0; i < cImageCount; ++i) {
        // The order is the preference: the table's name, then the type's own icon, then its
        // generic one. For application/zip that is package-x-generic first, then application-zip.
        // An index without a row yields one empty name, which the loop skips.
        QStringList names{ThemeName(i)};
        if (const TKImageInfo *info = InfoOf(i); info && info->mimeType) {
            const QMimeType type = types.mimeTypeForName(QString::fromLatin1(info->mimeType));
            names << type.iconName() << type.genericIconName();
        }
        QIcon icon;
        for (const QString &name : names)
            if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
                icon = QIcon::fromTheme(name);
                break;
            }
        FIcons[i] = icon.isNull() ? DrawnIcon(i) : icon;
    }
}

// An index out of range gives a null icon instead of reading past the list.
QIcon TKImageList20::Icon(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FIcons.size())
        return QIcon();
    return FIcons[aIndex];
}

QString TKImageList20::ThemeName(int aIndex)
{
    const TKImageInfo *info = InfoOf(aIndex);
    return info ? QString::fromLatin1(info->theme) : QString();
}

QIcon TKImageList20::DrawnIcon(int aIndex)
{
    const TKImageInfo *info = InfoOf(aIndex);
    const QString badge = info ? QString::fromLatin1(info->badge) : QString::number(aIndex);
    QPixmap pixmap(20, 20);
    // A new pixmap's content is undefined until filled; the corners outside the rounded tile stay
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A distinct hue per index keeps neighbouring kinds apart at a glance.
    const QColor fill = QColor::fromHsv((aIndex * 47) % 360, 150, 190);
    painter.setPen(fill.darker(150));
    painter.setBrush(fill);
    // The half-pixel offset puts the one-pixel outline on whole pixels: centred on 1.5, it covers
    // 1 to 2, and on the far side 18 to 19.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 4, 4);
    QFont font = painter.font();
    // Three letters such as PDF need the 7-pixel font to fit the tile; U! or a single sign gets
    // 11.
    font.setPixelSize(badge.size() >= 3 ? 7 : 11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, badge);
    // Painting must end before the pixmap is handed to the icon, as it may not be copied while a
    // painter is active on it.
    painter.end();
    return QIcon(pixmap);
}
