#pragma once
// The 20 x 20 image list shared by the tree and all menus. Each index keeps
// the meaning of its cIMG_* constant; the picture comes from the desktop's
// icon theme when it has one, else from a small badge drawn here, so no
// index is ever blank.

#include <QIcon>
#include <QVector>

class TKImageList20 {
public:
    static constexpr int cImageCount = 71; // indexes 0..70
    static const TKImageList20 &Instance(); // needs a QGuiApplication

    // The picture of aIndex; a null icon for cIMG_NONE and indexes outside
    // the list.
    QIcon Icon(int aIndex) const;
    // The theme name tried first for aIndex (empty when none).
    static QString ThemeName(int aIndex);
    // The badge drawn for aIndex when the theme has no picture.
    static QIcon DrawnIcon(int aIndex);

private:
    TKImageList20();
    QVector<QIcon> FIcons;
};
