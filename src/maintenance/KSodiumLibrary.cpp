// libsodium is loaded when the first update package's signature is checked,
// not with the program. These definitions stand for the two functions the
// check calls and hand each call to the library loaded then. When it cannot
// be loaded, the library does not start and no package is taken as signed.

#include "infrastructure/KLateLibrary.h"

#include <sodium.h>

namespace {

KLateLibrary &Sodium()
{
    // The library's run-time name (libsodium 1.0.x).
    static KLateLibrary library("libsodium.so.23");
    return library;
}

} // namespace

extern "C" {

KLATE_CALL(Sodium(), int, sodium_init, (void), (), -1)
KLATE_CALL(Sodium(), int, crypto_sign_verify_detached,
           (const unsigned char *a, const unsigned char *b, unsigned long long c, const unsigned char *d),
           (a, b, c, d), -1)

} // extern "C"
