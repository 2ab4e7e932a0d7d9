// The zip extractor on arbitrary bytes taken as an archive file: it unpacks
// or refuses, never crashes, and nothing lands outside the target folder.

#include "fuzz_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    FuzzUnpackAndCheck(QByteArray(reinterpret_cast<const char *>(aData), int(aSize)));
    return 0;
}
