// The hot-key text of Config.ini ("Shift+Ctrl+Alt+Q"). Any text gives a
// shortcut or 0, never a crash; a shortcut written as text reads back as the
// same shortcut, and one that maps to a Qt key maps back from it.

#include "fuzz_common.h"

#include "shell/Kovra.Launcher.Config.h"

namespace {

void CheckShortCut(int aShortCut)
{
    const QString text = KShortCutToText(aShortCut);
    if (text.isEmpty())
        return;
    FUZZ_CHECK(KTextToShortCut(text) == aShortCut);
    FUZZ_CHECK(KTextToShortCut(text.toLower()) == aShortCut);
    int key = 0;
    int modifiers = 0;
    if (KShortCutToQtKey(aShortCut, key, modifiers))
        FUZZ_CHECK(KQtKeyToShortCut(key, modifiers) == aShortCut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(aData), int(aSize));
    const int shortCut = KTextToShortCut(text);
    if (shortCut != 0) {
        FUZZ_CHECK(!KShortCutToText(shortCut).isEmpty());
        CheckShortCut(shortCut);
    }
    KIsHotKeyCombination(shortCut);
    int raw = 0;
    for (size_t i = 0; i < aSize && i < 4; ++i)
        raw |= int(aData[i]) << (8 * i);
    CheckShortCut(raw);
    int key = 0;
    int modifiers = 0;
    KShortCutToQtKey(raw, key, modifiers);
    KQtKeyToShortCut(raw, int(uint(raw) * 2654435761u));
    return 0;
}
