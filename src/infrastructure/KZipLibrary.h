#pragma once

// libzip's functions as the program calls them: KZip().Open(...) for
// zip_open(...). libzip is loaded when the first archive is opened or
// written, not with the program: it brings OpenSSL's libcrypto along (over
// a megabyte resident), and an idle launcher opens no archive.

#include <zip.h>

struct TZipFunctions {
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_close) Close = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_strerror) Strerror = nullptr;
    decltype(&zip_get_num_entries) GetNumEntries = nullptr;
    decltype(&zip_get_name) GetName = nullptr;
    decltype(&zip_stat_init) StatInit = nullptr;
    decltype(&zip_stat_index) StatIndex = nullptr;
    decltype(&zip_fopen_index) FopenIndex = nullptr;
    decltype(&zip_fread) Fread = nullptr;
    decltype(&zip_fclose) Fclose = nullptr;
    decltype(&zip_file_strerror) FileStrerror = nullptr;
    decltype(&zip_file_add) FileAdd = nullptr;
    decltype(&zip_set_file_compression) SetFileCompression = nullptr;
    decltype(&zip_file_get_external_attributes) FileGetExternalAttributes = nullptr;
    decltype(&zip_file_set_external_attributes) FileSetExternalAttributes = nullptr;
    decltype(&zip_source_file) SourceFile = nullptr;
    decltype(&zip_source_function) SourceFunction = nullptr;
    decltype(&zip_source_free) SourceFree = nullptr;
    decltype(&zip_source_make_command_bitmap) SourceMakeCommandBitmap = nullptr;
    decltype(&zip_error_init) ErrorInit = nullptr;
    decltype(&zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    decltype(&zip_error_set) ErrorSet = nullptr;
    decltype(&zip_error_strerror) ErrorStrerror = nullptr;
    decltype(&zip_error_to_data) ErrorToData = nullptr;
};

// The functions, libzip loaded on the first call. When it cannot be loaded
// (or lacks one of them), they are stand-ins that fail: no archive opens or
// is written, and the error texts say that the library could not be loaded.
const TZipFunctions &KZip();
