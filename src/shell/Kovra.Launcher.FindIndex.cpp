#include "shell/Kovra.Launcher.FindIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string.h> // memmem

namespace {

constexpr uint8_t cNotRecent = 255;
constexpr char cEnd = '\n'; // ends every folded caption; never part of a word

// ASCII letters and digits, and every byte of a multi-byte character, make up
// words; anything else (blank, '.', '_', '-', '[', ...) parts them.
inline bool IsWordByte(unsigned char c)
{
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether aNeedle occurs in [aBegin, aEnd) (aWordStart: only where a word starts).
bool Occurs(const char *aBegin, const char *aEnd, const QByteArray &aNeedle, bool aWordStart)
{
    const char *from = aBegin;
    while (from < aEnd) {
        const void *hit = memmem(from, size_t(aEnd - from), aNeedle.constData(), size_t(aNeedle.size()));
        if (!hit)
            return false;
        const char *at = static_cast<const char *>(hit);
        if (!aWordStart || at == aBegin || !IsWordByte(static_cast<unsigned char>(at[-1])))
            return true;
        from = at + 1;
    }
    return false;
}

// For each word: which ranges of a buffer (delimited by aStarts) hold it,
// found with one pass of memmem over the whole buffer. aMark[i] is set to
// aStamp for each range i that holds it.
void MarkRanges(const QByteArray &aBuffer, const std::vector<uint32_t> &aStarts, const QByteArray &aNeedle,
                std::vector<uint16_t> &aMark, uint16_t aStamp)
{
    const char *base = aBuffer.constData();
    const char *end = base + aBuffer.size();
    const char *from = base;
    auto next = aStarts.begin();
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), aNeedle.constData(), size_t(aNeedle.size()));
        if (!hit)
            return;
        const uint32_t offset = uint32_t(static_cast<const char *>(hit) - base);
        // Hits come in order and mostly close together (a common word is in
        // most entries): gallop from the last range before searching.
        size_t step = 1;
        auto last = next;
        while (size_t(aStarts.end() - last) > step && last[step] <= offset) {
            last += step;
            step *= 2;
        }
        next = std::upper_bound(last, size_t(aStarts.end() - last) > step ? last + step + 1 : aStarts.end(), offset);
        const size_t range = size_t(next - aStarts.begin()) - 1;
        aMark[range] = aStamp;
        if (next == aStarts.end())
            return;
        from = base + *next; // the rest of this range cannot add anything
    }
}

} // namespace

QByteArray TKFindIndex::Fold(QStringView aText)
{
    QByteArray folded = aText.toString().toCaseFolded().toUtf8();
    // A caption never spans lines in a menu; keep the separator unique.
    folded.replace(cEnd, ' ');
    return folded;
}

TKFindIndex::TKFindIndex(const TKMenuNodePtr &aTrayMenu)
{
    if (aTrayMenu)
        Walk(aTrayMenu, -1, true);
    FCaptionStart.push_back(uint32_t(FCaptions.size()));
    FSegmentStart.push_back(uint32_t(FSegments.size()));
    FRecentRank.assign(FItems.size(), cNotRecent);
    FItems.shrink_to_fit();
    FItemApplication.shrink_to_fit();
    FItemSegment.shrink_to_fit();
    FCaptionStart.shrink_to_fit();
    FSegmentNode.shrink_to_fit();
    FSegmentParent.shrink_to_fit();
    FSegmentStart.shrink_to_fit();
    FRoots.shrink_to_fit();
    FCaptions.squeeze();
    FSegments.squeeze();
}

int TKFindIndex::AddSegment(const TKMenuNodePtr &aNode, int aParent, bool aKeepAlive)
{
    if (aKeepAlive)
        FRoots.push_back(aNode);
    FSegmentNode.push_back(aNode.get());
    FSegmentParent.push_back(aParent);
    FSegmentStart.push_back(uint32_t(FSegments.size()));
    FSegments += Fold(aNode->Caption());
    FSegments += cEnd;
    return int(FSegmentNode.size()) - 1;
}

// aUnderFixed: aMenu is the tray's top level or a design-time sub-menu
// ("Applications", "Categories"), whose entries the next rebuild clears; what
// hangs there must be held here.
void TKFindIndex::AddItem(const TKMenuNode *aNode, int aPlace, const IKApplication *aApplication,
                          QStringView aCaption, int aSegment)
{
    FItems.push_back({aNode, aPlace});
    FItemApplication.push_back(aApplication);
    FItemSegment.push_back(aSegment);
    FCaptionStart.push_back(uint32_t(FCaptions.size()));
    FCaptions += Fold(aCaption);
    FCaptions += cEnd;
}

void TKFindIndex::Walk(const TKMenuNodePtr &aMenu, int aSegment, bool aUnderFixed)
{
    const QVector<TKMenuNodePtr> &made = aMenu->MadeItems();
    for (const TKMenuNodePtr &node : made) {
        if (!node || node->IsSeparator())
            continue;
        if (node->IsFixed()) {
            // Design-time entries are no target; their sub-menus are only
            // containers and add nothing to a path.
            Walk(node, aSegment, true);
            continue;
        }
        if (node->Count() > 0) {
            Walk(node, AddSegment(node, aSegment, aUnderFixed), false);
            continue;
        }
        if (node->Action() != TKMenuAction::Launch || !node->Application())
            continue; // "Open Folder", empty folders, bare branch entries
        if (aUnderFixed)
            FRoots.push_back(node);
        AddItem(node.get(), -1, node->Application().get(), node->Caption(), aSegment);
    }
    // File entries the menu has not made: read, not made.
    const int count = aMenu->Count();
    if (count > made.size() && aUnderFixed)
        FRoots.push_back(aMenu);
    for (int place = int(made.size()); place < count; ++place)
        AddItem(aMenu.get(), place, aMenu->EntryApplication(place), aMenu->EntryCaption(place), aSegment);
}

const TKMenuNode *TKFindIndex::Node(int aItem) const
{
    const TItem &item = FItems[size_t(aItem)];
    return item.Place < 0 ? item.Node : item.Node->Items().at(item.Place).get();
}

QString TKFindIndex::Caption(int aItem) const
{
    const TItem &item = FItems[size_t(aItem)];
    return item.Place < 0 ? item.Node->Caption() : item.Node->EntryCaption(item.Place);
}

TKFindResults TKFindIndex::Find(const QString &aQuery, int aLimit) const
{
    TKFindResults result;
    // Words of the folded query, each once.
    const QByteArray whole = Fold(aQuery.simplified());
    QVector<QByteArray> words;
    for (const QByteArray &word : whole.split(' '))
        if (!word.isEmpty() && !words.contains(word))
            words.append(word);
    if (words.isEmpty() || FItems.empty())
        return result;
    if (words.size() > 60000)
        words.resize(60000); // the marks below are 16 bits

    const size_t items = FItems.size();
    const size_t segments = FSegmentNode.size();
    // count[i]: how many words in a row entry i holds so far.
    std::vector<uint16_t> count(items, 0);
    std::vector<uint16_t> captionMark(items, 0);
    std::vector<uint16_t> segmentMark(segments, 0);
    std::vector<uint8_t> pathHas(segments, 0);
    for (int w = 0; w < words.size(); ++w) {
        const uint16_t stamp = uint16_t(w + 1);
        MarkRanges(FCaptions, FCaptionStart, words.at(w), captionMark, stamp);
        if (segments) {
            MarkRanges(FSegments, FSegmentStart, words.at(w), segmentMark, stamp);
            // Parents come before their children.
            for (size_t s = 0; s < segments; ++s) {
                const int parent = FSegmentParent[s];
                pathHas[s] = segmentMark[s] == stamp || (parent >= 0 && pathHas[size_t(parent)]);
            }
        }
        for (size_t i = 0; i < items; ++i) {
            if (count[i] != w)
                continue;
            const int segment = FItemSegment[i];
            if (captionMark[i] == stamp || (segment >= 0 && pathHas[size_t(segment)]))
                count[i] = uint16_t(w + 1);
        }
    }

    // Rank the matches; the sort key packs rank, recency and menu order.
    std::vector<uint64_t> keys;
    const uint16_t all = uint16_t(words.size());
    const char *captions = FCaptions.constData();
    const char *segmentText = FSegments.constData();
    for (size_t i = 0; i < items; ++i) {
        if (count[i] != all)
            continue;
        const char *begin = captions + FCaptionStart[i];
        const char *end = captions + FCaptionStart[i + 1] - 1;
        int rank = 2;
        if (size_t(end - begin) >= size_t(whole.size()) && std::memcmp(begin, whole.constData(), size_t(whole.size())) == 0) {
            rank = 0;
        } else {
            bool wordStarts = true;
            for (const QByteArray &word : std::as_const(words)) {
                bool found = Occurs(begin, end, word, true);
                for (int s = FItemSegment[i]; !found && s >= 0; s = FSegmentParent[size_t(s)])
                    found = Occurs(segmentText + FSegmentStart[size_t(s)], segmentText + FSegmentStart[size_t(s) + 1] - 1,
                                   word, true);
                if (!found) {
                    wordStarts = false;
                    break;
                }
            }
            if (wordStarts)
                rank = 1;
        }
        keys.push_back(uint64_t(rank) << 40 | uint64_t(FRecentRank[i]) << 32 | uint64_t(i));
    }
    result.Total = int(keys.size());
    const size_t shown = std::min(keys.size(), size_t(std::max(0, aLimit)));
    std::partial_sort(keys.begin(), keys.begin() + ptrdiff_t(shown), keys.end());
    result.Items.reserve(int(shown));
    result.Ranks.reserve(int(shown));
    for (size_t k = 0; k < shown; ++k) {
        result.Items.append(int(keys[k] & 0xFFFFFFFFu));
        result.Ranks.append(int(keys[k] >> 40));
    }
    return result;
}

QStringList TKFindIndex::Path(int aItem) const
{
    QStringList path;
    for (int s = FItemSegment[size_t(aItem)]; s >= 0; s = FSegmentParent[size_t(s)])
        path.prepend(FSegmentNode[size_t(s)]->Caption());
    return path;
}

QString TKFindIndex::PathText(int aItem) const { return Path(aItem).join(QStringLiteral(" > ")); }

QString TKFindIndex::Key(int aItem) const
{
    QStringList parts = Path(aItem);
    parts.append(Caption(aItem));
    return parts.join(QChar(0x1F));
}

int TKFindIndex::IndexOf(const IKApplication *aApplication) const
{
    if (!aApplication)
        return -1;
    for (size_t i = 0; i < FItemApplication.size(); ++i)
        if (FItemApplication[i] == aApplication)
            return int(i);
    return -1;
}

void TKFindIndex::SetRecent(const QStringList &aKeys)
{
    std::fill(FRecentRank.begin(), FRecentRank.end(), cNotRecent);
    if (aKeys.isEmpty())
        return;
    QHash<QString, int> rankOf;
    // The cheap test first, on the folded captions the index holds: a whole
    // key is built only on a caption match.
    QSet<QByteArray> captions;
    for (int k = 0; k < aKeys.size() && k < int(cNotRecent); ++k) {
        if (rankOf.contains(aKeys.at(k)))
            continue;
        rankOf.insert(aKeys.at(k), k);
        captions.insert(Fold(aKeys.at(k).section(QChar(0x1F), -1)));
    }
    for (size_t i = 0; i < FItems.size(); ++i) {
        const QByteArray folded = QByteArray::fromRawData(FCaptions.constData() + FCaptionStart[i],
                                                          qsizetype(FCaptionStart[i + 1] - FCaptionStart[i] - 1));
        if (!captions.contains(folded))
            continue;
        const auto it = rankOf.constFind(Key(int(i)));
        if (it != rankOf.constEnd())
            FRecentRank[i] = uint8_t(*it);
    }
}

size_t TKFindIndex::MemoryBytes() const
{
    return sizeof(*this) + FItems.capacity() * sizeof(FItems[0]) +
           FItemApplication.capacity() * sizeof(FItemApplication[0]) +
           FItemSegment.capacity() * sizeof(FItemSegment[0]) + FCaptionStart.capacity() * sizeof(FCaptionStart[0]) +
           size_t(FCaptions.capacity()) + FRecentRank.capacity() + FSegmentNode.capacity() * sizeof(FSegmentNode[0]) +
           FSegmentParent.capacity() * sizeof(FSegmentParent[0]) + FSegmentStart.capacity() * sizeof(FSegmentStart[0]) +
           size_t(FSegments.capacity()) + FRoots.capacity() * sizeof(FRoots[0]);
}

QString KFindContainingFolder(const IKApplicationPtr &aApplication)
{
    auto localFolder = [](const QString &aFolder) {
        if (aFolder.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return QUrl(aFolder).toLocalFile();
        return aFolder;
    };
    QString path;
    if (auto file = std::dynamic_pointer_cast<TKApplication>(aApplication)) {
        if (!file->Owner())
            return {};
        path = localFolder(file->Owner()->SourceFolder()) + file->FileName();
    } else if (auto group = std::dynamic_pointer_cast<TKApplicationGroup>(aApplication)) {
        const QString executable = group->ExecutableName();
        if (GetImageIndexForExecutable(executable) == cIMG_URL)
            return {};
        path = localFolder(group->FinalSourceFolder()) + executable;
        if (executable.isEmpty())
            return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    } else {
        return {};
    }
    if (!QDir::isAbsolutePath(path))
        return {};
    return QFileInfo(path).absolutePath();
}
