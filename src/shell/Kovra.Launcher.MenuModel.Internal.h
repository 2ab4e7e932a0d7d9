#pragma once
// Helpers shared by the files of the menu model: captions compared and
// hashed as the menus search them, the captions of build ranges and file
// entries, and the file entries of a menu not made yet.

#include "shell/Kovra.Launcher.MenuModel.h"

#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <unordered_map>

// aCaption equals aText ignoring ASCII letter case and the "&" markers of
// both. Menus are searched once per file, so this allocates nothing; it
// compares from the end, where captions of one menu mostly differ
// ("Builds [...]").
inline bool SameCaption(QStringView aCaption, QStringView aText)
{
    const QChar *aBegin = aCaption.data(), *a = aBegin + aCaption.size();
    const QChar *bBegin = aText.data(), *b = bBegin + aText.size();
    for (;;) {
        while (a != aBegin && a[-1] == QLatin1Char('&'))
            --a;
        while (b != bBegin && b[-1] == QLatin1Char('&'))
            --b;
        if (a == aBegin || b == bBegin)
            return a == aBegin && b == bBegin;
        --a;
        --b;
        if (KAsciiUpper(a->unicode()) != KAsciiUpper(b->unicode()))
            return false;
    }
}

// The item names an icon file only when it exists and has an extension.
inline QString UsableIconFile(const IKApplication &aItem) { return aItem.GetIconFile(); }

// A hash that agrees with SameCaption: "&" markers left out, ASCII letters
// folded.
inline size_t CaptionHash(QStringView aText)
{
    size_t h = 1469598103934665603ull;
    for (const QChar c : aText) {
        if (c == QLatin1Char('&'))
            continue;
        h = (h ^ KAsciiUpper(c.unicode())) * 1099511628211ull;
    }
    return h;
}

// Writes aValue as "%d" does, backwards from aEnd; returns the first digit.
inline char16_t *DecimalBefore(char16_t *aEnd, int aValue)
{
    quint32 rest = aValue < 0 ? 0u - quint32(aValue) : quint32(aValue);
    do {
        *--aEnd = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (aValue < 0)
        *--aEnd = u'-';
    return aEnd;
}

// "Builds [%d-%d]", written into a buffer of the caller: a build range's
// caption changes with every file it receives.
class TKBuildRangeCaption {
public:
    TKBuildRangeCaption(int aFrom, int aTo)
    {
        char16_t *p = DecimalBefore(FText + Size, aTo);
        *--p = u'-';
        p = DecimalBefore(p, aFrom);
        static const char16_t lead[] = u"Builds [";
        for (int i = 7; i >= 0; --i)
            *--p = lead[i];
        FText[Size] = u']';
        FBegin = p;
    }
    QStringView View() const { return QStringView(FBegin, FText + Size + 1); }

private:
    static constexpr int Size = 40;
    char16_t FText[Size + 1];
    char16_t *FBegin;
};

// The image of a file by its extension; the files of a group mostly share
// one extension, so the last one is remembered.
class TKFileImages {
public:
    int Of(QStringView aExtension)
    {
        if (FImage == -2 || aExtension.size() != FExtension.size() ||
            !std::equal(aExtension.begin(), aExtension.end(), FExtension.constBegin())) {
            FImage = GetImageIndexForFileExt(aExtension);
            FExtension = aExtension.toString();
        }
        return FImage;
    }

private:
    QString FExtension;
    int FImage = -2;
};

// A file's entry and its caption (Kovra.Launcher.MenuModel.Captions.cpp).
QString FileEntryCaption(const QString &aFileName, TKFileImages &aImages, int &aImage);
TKMenuNodePtr MakeFileEntry(const TKApplicationPtr &aFile, const TKApplicationGroupPtr &aGroup, bool aIsFolder,
                            int aBuild, TKFileImages &aImages);

struct TKCaptionIndex : std::unordered_multimap<size_t, TKMenuNodePtr> {};

// The files of one group as its discovery listed them, shared by the menus
// whose entries are still to be made (the list is shared, not copied, and
// stays as it was when a later discovery replaces the group's own).
struct TKLazySource {
    TKApplicationGroupPtr group;
    TKApplications files;
};

// File entries of a menu not made yet: which of the source's files, in menu
// order, each with its build number. A build range holds NoOfBuilds + 1
// files at most, mostly 10 or fewer: those fit without another allocation.
struct TKLazyEntries {
    struct TFile {
        int index;
        int build;
    };
    std::shared_ptr<const TKLazySource> source;
    QVarLengthArray<TFile, 12> files;
};
