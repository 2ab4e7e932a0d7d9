// The captions and images of entries: a file's entry by its name and
// extension, and the image of a file type or of a group's executable.

#include "shell/Kovra.Launcher.MenuModel.Internal.h"

namespace {

bool SameTextLatin1(QStringView aText, const char *aLatin1)
{
    const int n = int(qstrlen(aLatin1));
    if (aText.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (KAsciiUpper(aText.at(i).unicode()) != KAsciiUpper(uchar(aLatin1[i])))
            return false;
    return true;
}

bool HasExtension(const QString &aFileName)
{
    const int dot = aFileName.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(aFileName.lastIndexOf(QLatin1Char('/')), aFileName.lastIndexOf(QLatin1Char('\\')));
    return dot >= 0 && dot > slash;
}

} // namespace

// The caption of a file's entry: its name without the extension of a known
// type; aImage is the type's image.
QString FileEntryCaption(const QString &aFileName, TKFileImages &aImages, int &aImage)
{
    // Name and extension split as GetFileName does: at the last ".".
    int dot = int(aFileName.size()) - 1;
    while (dot >= 0 && aFileName.at(dot) != QLatin1Char('.'))
        --dot;
    aImage = aImages.Of(dot < 0 ? QStringView() : QStringView(aFileName).mid(dot));
    return aImage == cIMG_FILE_UNKNOWN || dot < 0 ? aFileName : aFileName.left(dot);
}

// The entry of one file: its caption and image (a folder's file of an
// unknown type shows its own icon), and what launching it needs.
TKMenuNodePtr MakeFileEntry(const TKApplicationPtr &aFile, const TKApplicationGroupPtr &aGroup, bool aIsFolder,
                            int aBuild, TKFileImages &aImages)
{
    int image = cIMG_NONE;
    const QString caption = FileEntryCaption(aFile->FileName(), aImages, image);
    auto entry = TKMenuNode::Create(caption, image);
    entry->SetLaunch(aFile, aGroup);
    entry->SetBuildTag(aBuild);
    if (image == cIMG_FILE_UNKNOWN && aIsFolder)
        entry->SetIconFile(UsableIconFile(*aFile));
    return entry;
}

int GetImageIndexForFileExt(QStringView aExtension)
{
    static const struct {
        const char *ext;
        int image;
    } table[] = {
        {".PDF", cIMG_FILE_PDF},     {".TXT", cIMG_FILE_TEXT},      {".ZIP", cIMG_FILE_ZIP},
        {".RAR", cIMG_FILE_ZIP},     {".DOC", cIMG_FILE_DOC},       {".DOCX", cIMG_FILE_DOC},
        {".XLS", cIMG_FILE_EXCEL},   {".XLSX", cIMG_FILE_EXCEL},    {".PPT", cIMG_FILE_PPT},
        {".PPTX", cIMG_FILE_PPT},    {".PUB", cIMG_FILE_PUBLISHER}, {".ACCDB", cIMG_FILE_ACCESSDB},
        {".MP3", cIMG_FILE_MUSIC},   {".WMA", cIMG_FILE_MUSIC},     {".JPG", cIMG_FILE_IMAGE},
        {".JPEG", cIMG_FILE_IMAGE},  {".PNG", cIMG_FILE_IMAGE},     {".BMP", cIMG_FILE_IMAGE},
        {".MP4", cIMG_FILE_VIDEO},   {".AVI", cIMG_FILE_VIDEO},     {".WMV", cIMG_FILE_VIDEO},
        {".LNK", cIMG_FILE_LINK},
    };
    for (const auto &row : table)
        if (SameTextLatin1(aExtension, row.ext))
            return row.image;
    return cIMG_FILE_UNKNOWN;
}

int GetImageIndexForExecutable(const QString &aExecutableName)
{
    if (aExecutableName.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        aExecutableName.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return cIMG_URL;
    if (aExecutableName.isEmpty())
        return cIMG_APPLICATION;
    return HasExtension(aExecutableName) ? cIMG_APPLICATION : cIMG_FOLDER;
}
