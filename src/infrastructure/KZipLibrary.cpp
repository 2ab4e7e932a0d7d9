// Either every function is libzip's or every one is a stand-in: a library
// that lacks one of them is not used at all.

#include "infrastructure/KZipLibrary.h"

#include "infrastructure/KLateLibrary.h"

#include <cstring>

namespace {

const char *const cNotLoaded = "the zip library (libzip.so.4) could not be loaded";

// (A lambda with "..." does not convert to a function pointer under GCC.)
zip_int64_t NoCommandBitmap(zip_source_cmd_t, ...)
{
    // The arguments are not read, so it does not matter how the caller ends the list.
    return -1;
}

// Without the library nothing opens, so only the functions that come before
// an archive is open (or that a caller may use without one) do anything:
// error records are plain structures and are still kept as libzip keeps
// them.
TZipFunctions Missing()
{
    // The members start out null, so a function added to TZipFunctions must be set here too, or
    // calling it without the library would crash.
    TZipFunctions f;
    f.Open = [](const char *, int, int *aError) -> zip_t * {
        // libzip lets the caller pass null when it does not want the code.
        if (aError)
            *aError = ZIP_ER_INTERNAL;
        return nullptr;
    };
    f.Close = [](zip_t *) { return -1; };
    f.Discard = [](zip_t *) {};
    f.Strerror = [](zip_t *) { return cNotLoaded; };
    // -1, not 0, keeps a failure distinct from an archive without entries.
    f.GetNumEntries = [](zip_t *, zip_flags_t) -> zip_int64_t { return -1; };
    f.GetName = [](zip_t *, zip_uint64_t, zip_flags_t) -> const char * { return nullptr; };
    // Zeroing also clears the valid mask, so no field counts as filled in.
    f.StatInit = [](zip_stat_t *aStat) { std::memset(aStat, 0, sizeof *aStat); };
    f.StatIndex = [](zip_t *, zip_uint64_t, zip_flags_t, zip_stat_t *) { return -1; };
    f.FopenIndex = [](zip_t *, zip_uint64_t, zip_flags_t) -> zip_file_t * { return nullptr; };
    f.Fread = [](zip_file_t *, void *, zip_uint64_t) -> zip_int64_t { return -1; };
    f.Fclose = [](zip_file_t *) { return -1; };
    f.FileStrerror = [](zip_file_t *) { return cNotLoaded; };
    f.FileAdd = [](zip_t *, const char *, zip_source_t *, zip_flags_t) -> zip_int64_t { return -1; };
    f.SetFileCompression = [](zip_t *, zip_uint64_t, zip_int32_t, zip_uint32_t) { return -1; };
    f.FileGetExternalAttributes = [](zip_t *, zip_uint64_t, zip_flags_t, zip_uint8_t *, zip_uint32_t *) {
        return -1;
    };
    f.FileSetExternalAttributes = [](zip_t *, zip_uint64_t, zip_flags_t, zip_uint8_t, zip_uint32_t) { return -1; };
    f.SourceFile = [](zip_t *, const char *, zip_uint64_t, zip_int64_t) -> zip_source_t * { return nullptr; };
    f.SourceFunction = [](zip_t *, zip_source_callback, void *) -> zip_source_t * { return nullptr; };
    // Nothing to release: both functions that make a source return null here.
    f.SourceFree = [](zip_source_t *) {};
    f.SourceMakeCommandBitmap = NoCommandBitmap;
    f.ErrorInit = [](zip_error_t *aError) { std::memset(aError, 0, sizeof *aError); };
    f.ErrorInitWithCode = [](zip_error_t *aError, int aCode) {
        // Cleared first, so that code 5, say, gives zip_err 5 with sys_err 0 and no leftover text
        // pointer.
        std::memset(aError, 0, sizeof *aError);
        aError->zip_err = aCode;
    };
    f.ErrorFini = [](zip_error_t *) {};
    f.ErrorSet = [](zip_error_t *aError, int aCode, int aSystemCode) {
        if (aError) {
            aError->zip_err = aCode;
            aError->sys_err = aSystemCode;
        }
    };
    f.ErrorStrerror = [](zip_error_t *) { return cNotLoaded; };
    f.ErrorToData = [](const zip_error_t *, void *, zip_uint64_t) -> zip_int64_t { return -1; };
    return f;
}

// The library object is static because the returned pointers lead into its code and are used long
// after this function has returned.
TZipFunctions Load()
{
    // The library's run-time name (the ABI of libzip 1.x).
    static KLateLibrary library("libzip.so.4");
    TZipFunctions f;
    const bool loaded = library.Resolve("zip_open", f.Open) && library.Resolve("zip_close", f.Close) &&
                        library.Resolve("zip_discard", f.Discard) && library.Resolve("zip_strerror", f.Strerror) &&
                        library.Resolve("zip_get_num_entries", f.GetNumEntries) &&
                        library.Resolve("zip_get_name", f.GetName) && library.Resolve("zip_stat_init", f.StatInit) &&
                        library.Resolve("zip_stat_index", f.StatIndex) &&
                        library.Resolve("zip_fopen_index", f.FopenIndex) && library.Resolve("zip_fread", f.Fread) &&
                        library.Resolve("zip_fclose", f.Fclose) &&
                        library.Resolve("zip_file_strerror", f.FileStrerror) &&
                        library.Resolve("zip_file_add", f.FileAdd) &&
                        library.Resolve("zip_set_file_compression", f.SetFileCompression) &&
                        library.Resolve("zip_file_get_external_attributes", f.FileGetExternalAttributes) &&
                        library.Resolve("zip_file_set_external_attributes", f.FileSetExternalAttributes) &&
                        library.Resolve("zip_source_file", f.SourceFile) &&
                        library.Resolve("zip_source_function", f.SourceFunction) &&
                        library.Resolve("zip_source_free", f.SourceFree) &&
                        library.Resolve("zip_source_make_command_bitmap", f.SourceMakeCommandBitmap) &&
                        library.Resolve("zip_error_init", f.ErrorInit) &&
                        library.Resolve("zip_error_init_with_code", f.ErrorInitWithCode) &&
                        library.Resolve("zip_error_fini", f.ErrorFini) && library.Resolve("zip_error_set", f.ErrorSet) &&
                        library.Resolve("zip_error_strerror", f.ErrorStrerror) &&
                        library.Resolve("zip_error_to_data", f.ErrorToData);
    // A partly filled table is dropped whole here.
    return loaded ? f : Missing();
}

} // namespace

const TZipFunctions &KZip()
{
    // Initialised once, even when several threads make the first call together. A failed load is
    // kept as well: later calls do not try again.
    static const TZipFunctions functions = Load();
    return functions;
}
