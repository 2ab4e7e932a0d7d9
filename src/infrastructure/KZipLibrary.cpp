// libzip is loaded when the first archive is opened or written, not with
// the program: it brings OpenSSL's libcrypto along (over a megabyte
// resident), and an idle launcher opens no archive. These definitions stand
// for the libzip functions the program calls and hand each call to the
// library loaded on first use. When it cannot be loaded, opening an archive
// fails with a message that says so.

#include "infrastructure/KLateLibrary.h"

#include <zip.h>

#include <cstdarg>
#include <cstring>

namespace {

const char *const cNotLoaded = "the zip library (libzip.so.4) could not be loaded";

KLateLibrary &Zip()
{
    // The library's run-time name (the ABI of libzip 1.x).
    static KLateLibrary library("libzip.so.4");
    return library;
}

} // namespace

// Each function finds its counterpart once; the last argument is the result
// when the library is missing.
#define KZIP_CALL(...) KLATE_CALL(Zip(), __VA_ARGS__)
#define KZIP_CALL_VOID(...) KLATE_CALL_VOID(Zip(), __VA_ARGS__)

extern "C" {

zip_t *zip_open(const char *aPath, int aFlags, int *aError)
{
    static const auto function = reinterpret_cast<zip_t *(*)(const char *, int, int *)>(Zip().Symbol("zip_open"));
    if (function)
        return function(aPath, aFlags, aError);
    if (aError)
        *aError = ZIP_ER_INTERNAL;
    return nullptr;
}

KZIP_CALL(int, zip_close, (zip_t * a), (a), -1)
KZIP_CALL_VOID(zip_discard, (zip_t * a), (a), (void)0)
KZIP_CALL(const char *, zip_strerror, (zip_t * a), (a), cNotLoaded)
KZIP_CALL(zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b), -1)
KZIP_CALL(const char *, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c), nullptr)
KZIP_CALL(int, zip_stat_index, (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t *d), (a, b, c, d), -1)
KZIP_CALL(zip_file_t *, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c), nullptr)
KZIP_CALL(zip_int64_t, zip_fread, (zip_file_t * a, void *b, zip_uint64_t c), (a, b, c), -1)
KZIP_CALL(int, zip_fclose, (zip_file_t * a), (a), -1)
KZIP_CALL(const char *, zip_file_strerror, (zip_file_t * a), (a), cNotLoaded)
KZIP_CALL(zip_int64_t, zip_file_add, (zip_t * a, const char *b, zip_source_t *c, zip_flags_t d), (a, b, c, d), -1)
KZIP_CALL(zip_int64_t, zip_dir_add, (zip_t * a, const char *b, zip_flags_t c), (a, b, c), -1)
KZIP_CALL(int, zip_set_file_compression, (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d), (a, b, c, d),
          -1)
KZIP_CALL(int, zip_file_get_external_attributes,
          (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t *d, zip_uint32_t *e), (a, b, c, d, e), -1)
KZIP_CALL(int, zip_file_set_external_attributes,
          (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t d, zip_uint32_t e), (a, b, c, d, e), -1)
KZIP_CALL(zip_source_t *, zip_source_buffer, (zip_t * a, const void *b, zip_uint64_t c, int d), (a, b, c, d), nullptr)
KZIP_CALL(zip_source_t *, zip_source_file, (zip_t * a, const char *b, zip_uint64_t c, zip_int64_t d), (a, b, c, d),
          nullptr)
KZIP_CALL(zip_source_t *, zip_source_function, (zip_t * a, zip_source_callback b, void *c), (a, b, c), nullptr)
KZIP_CALL_VOID(zip_source_free, (zip_source_t * a), (a), (void)0)

// Error records are plain structures; without the library they are still
// kept as libzip keeps them.
KZIP_CALL_VOID(zip_error_init, (zip_error_t * a), (a), (std::memset(a, 0, sizeof *a)))
KZIP_CALL_VOID(zip_error_init_with_code, (zip_error_t * a, int b), (a, b), (std::memset(a, 0, sizeof *a), a->zip_err = b))
KZIP_CALL_VOID(zip_error_fini, (zip_error_t * a), (a), (void)0)
KZIP_CALL_VOID(zip_error_set, (zip_error_t * a, int b, int c), (a, b, c),
               (a ? (void)(a->zip_err = b, a->sys_err = c) : (void)0))
KZIP_CALL(const char *, zip_error_strerror, (zip_error_t * a), (a), cNotLoaded)
KZIP_CALL(zip_int64_t, zip_error_to_data, (const zip_error_t *a, void *b, zip_uint64_t c), (a, b, c), -1)
KZIP_CALL_VOID(zip_stat_init, (zip_stat_t * a), (a), (std::memset(a, 0, sizeof *a)))

// A source callback names the commands it serves; the bitmap is computed
// here as libzip does, so it needs no library.
zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t aCommand, ...)
{
    zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(aCommand);
    va_list commands;
    va_start(commands, aCommand);
    for (;;) {
        const int command = va_arg(commands, int);
        if (command < 0)
            break;
        bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(command);
    }
    va_end(commands);
    return bitmap;
}

} // extern "C"
