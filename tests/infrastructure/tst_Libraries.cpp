// The functions of libzip, libcurl, libsodium and libdw are the libraries'
// own wherever they are called by their names: nothing of ours is defined
// under one of those names, so a program or a test that links a library
// beside the model code reaches the library, not a stand-in. The libraries
// opened on first use are reached through tables under names of ours, each
// entry the library's function of the name it stands for.

#include "infrastructure/KZipLibrary.h"
#include "maintenance/KCurlLibrary.h"

#include <QFileInfo>
#include <QtTest>

#include <curl/curl.h>
#include <dlfcn.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <sodium.h>
#include <zip.h>

namespace {

// The file that holds the code at aAddress ("" when none does).
QString FileAt(quintptr aAddress)
{
    // dladdr returns 0 when no loaded file contains the address, and the file name may be null as
    // well. Both cases give an empty text, which then fails the prefix check in the test.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(aAddress), &info) || !info.dli_fname)
        return QString();
    // The folder is dropped because libraries are installed in different places; only the file
    // name is compared.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

// Accepts a pointer to a function of any signature, including variadic ones, and turns it into a
// plain number. Functions of different types can then share one test column, and table entries can
// be compared directly with the linked functions.
template <typename F> quintptr Address(F *aFunction)
{
    return reinterpret_cast<quintptr>(aFunction);
}

} // namespace

// Two independent checks, each fed by its _data slot with one row per function. The first asks
// which loaded file contains the address the linker bound to a name. The second compares the
// entries of the KZip and KCurl tables with those same addresses.
class TestLibraries : public QObject {
    Q_OBJECT
private slots:
    void functionsAreTheLibraries_data();
    void functionsAreTheLibraries();
    void tablesHoldTheLibrariesFunctions_data();
    void tablesHoldTheLibrariesFunctions();
};

// Each row pairs a linked function with the beginning of its library's file name. If a function of
// that name were defined in the test program itself, the address would lie in the program's file
// and the row would fail.
void TestLibraries::functionsAreTheLibraries_data()
{
    QTest::addColumn<quintptr>("function");
    QTest::addColumn<QString>("library");
    // The names stop after .so because an installed file usually carries a version behind it:
    // libzip.so.5 still starts with libzip.so.
    const QString zip = QStringLiteral("libzip.so");
    const QString curl = QStringLiteral("libcurl.so");
    const QString sodium = QStringLiteral("libsodium.so");
    const QString dw = QStringLiteral("libdw.so");
    QTest::newRow("zip_open") << Address(&zip_open) << zip;
    QTest::newRow("zip_close") << Address(&zip_close) << zip;
    QTest::newRow("zip_fread") << Address(&zip_fread) << zip;
    QTest::newRow("zip_error_strerror") << Address(&zip_error_strerror) << zip;
    QTest::newRow("zip_source_function") << Address(&zip_source_function) << zip;
    QTest::newRow("zip_source_make_command_bitmap") << Address(&zip_source_make_command_bitmap) << zip;
    QTest::newRow("curl_global_init") << Address(&curl_global_init) << curl;
    QTest::newRow("curl_easy_init") << Address(&curl_easy_init) << curl;
    // curl.h can define a macro of this name that takes arguments. Without an opening parenthesis
    // after the name it is not expanded, so this is the address of the real function.
    QTest::newRow("curl_easy_setopt") << Address(&curl_easy_setopt) << curl;
    QTest::newRow("curl_easy_strerror") << Address(&curl_easy_strerror) << curl;
    QTest::newRow("sodium_init") << Address(&sodium_init) << sodium;
    QTest::newRow("crypto_sign_verify_detached") << Address(&crypto_sign_verify_detached) << sodium;
    // The dwfl functions have a header of their own, libdwfl.h, but their code is part of libdw,
    // hence the same library as for dwarf_decl_line.
    QTest::newRow("dwfl_begin") << Address(&dwfl_begin) << dw;
    QTest::newRow("dwfl_module_addrinfo") << Address(&dwfl_module_addrinfo) << dw;
    QTest::newRow("dwarf_decl_line") << Address(&dwarf_decl_line) << dw;
}

void TestLibraries::functionsAreTheLibraries()
{
    QFETCH(quintptr, function);
    QFETCH(QString, library);
    const QString file = FileAt(function);
    QVERIFY2(file.startsWith(library), qPrintable(QStringLiteral("found in \"%1\"").arg(file)));
}

// The left value of each row comes from a table and the right one from the linker. An entry added
// to a table is compared only once it has a row here.
void TestLibraries::tablesHoldTheLibrariesFunctions_data()
{
    QTest::addColumn<quintptr>("entry");
    QTest::addColumn<quintptr>("function");
    // Fetching the table comes before all zip rows, since their values are read from it while the
    // rows are being built.
    const TZipFunctions &zip = KZip();
    QTest::newRow("zip_open") << Address(zip.Open) << Address(&zip_open);
    QTest::newRow("zip_close") << Address(zip.Close) << Address(&zip_close);
    QTest::newRow("zip_discard") << Address(zip.Discard) << Address(&zip_discard);
    QTest::newRow("zip_strerror") << Address(zip.Strerror) << Address(&zip_strerror);
    QTest::newRow("zip_get_num_entries") << Address(zip.GetNumEntries) << Address(&zip_get_num_entries);
    QTest::newRow("zip_get_name") << Address(zip.GetName) << Address(&zip_get_name);
    QTest::newRow("zip_stat_init") << Address(zip.StatInit) << Address(&zip_stat_init);
    QTest::newRow("zip_stat_index") << Address(zip.StatIndex) << Address(&zip_stat_index);
    QTest::newRow("zip_fopen_index") << Address(zip.FopenIndex) << Address(&zip_fopen_index);
    QTest::newRow("zip_fread") << Address(zip.Fread) << Address(&zip_fread);
    QTest::newRow("zip_fclose") << Address(zip.Fclose) << Address(&zip_fclose);
    QTest::newRow("zip_file_strerror") << Address(zip.FileStrerror) << Address(&zip_file_strerror);
    QTest::newRow("zip_file_add") << Address(zip.FileAdd) << Address(&zip_file_add);
    QTest::newRow("zip_set_file_compression") << Address(zip.SetFileCompression) << Address(&zip_set_file_compression);
    QTest::newRow("zip_file_get_external_attributes")
        << Address(zip.FileGetExternalAttributes) << Address(&zip_file_get_external_attributes);
    QTest::newRow("zip_file_set_external_attributes")
        << Address(zip.FileSetExternalAttributes) << Address(&zip_file_set_external_attributes);
    QTest::newRow("zip_source_file") << Address(zip.SourceFile) << Address(&zip_source_file);
    QTest::newRow("zip_source_function") << Address(zip.SourceFunction) << Address(&zip_source_function);
    QTest::newRow("zip_source_free") << Address(zip.SourceFree) << Address(&zip_source_free);
    // The row name is the library's function name, not the name of the table member, so a failure
    // shows which symbol was expected.
    QTest::newRow("zip_source_make_command_bitmap")
        << Address(zip.SourceMakeCommandBitmap) << Address(&zip_source_make_command_bitmap);
    QTest::newRow("zip_error_init") << Address(zip.ErrorInit) << Address(&zip_error_init);
    QTest::newRow("zip_error_init_with_code") << Address(zip.ErrorInitWithCode) << Address(&zip_error_init_with_code);
    QTest::newRow("zip_error_fini") << Address(zip.ErrorFini) << Address(&zip_error_fini);
    QTest::newRow("zip_error_set") << Address(zip.ErrorSet) << Address(&zip_error_set);
    QTest::newRow("zip_error_strerror") << Address(zip.ErrorStrerror) << Address(&zip_error_strerror);
    QTest::newRow("zip_error_to_data") << Address(zip.ErrorToData) << Address(&zip_error_to_data);
    const TCurlFunctions &curl = KCurl();
    // These rows only take addresses and call none of the listed functions, so curl needs no
    // global setup or handle for them.
    QTest::newRow("curl_global_init") << Address(curl.GlobalInit) << Address(&curl_global_init);
    QTest::newRow("curl_easy_init") << Address(curl.EasyInit) << Address(&curl_easy_init);
    QTest::newRow("curl_easy_setopt") << Address(curl.EasySetopt) << Address(&curl_easy_setopt);
    QTest::newRow("curl_easy_perform") << Address(curl.EasyPerform) << Address(&curl_easy_perform);
    QTest::newRow("curl_easy_getinfo") << Address(curl.EasyGetinfo) << Address(&curl_easy_getinfo);
    QTest::newRow("curl_easy_cleanup") << Address(curl.EasyCleanup) << Address(&curl_easy_cleanup);
    QTest::newRow("curl_easy_strerror") << Address(curl.EasyStrerror) << Address(&curl_easy_strerror);
    QTest::newRow("curl_slist_append") << Address(curl.SlistAppend) << Address(&curl_slist_append);
    QTest::newRow("curl_slist_free_all") << Address(curl.SlistFreeAll) << Address(&curl_slist_free_all);
}

// The test links both libraries, so the tables are filled from the copies
// already loaded: an entry filled from the wrong name, or a stand-in where
// the library was there, differs from the function the linker found.
void TestLibraries::tablesHoldTheLibrariesFunctions()
{
    QFETCH(quintptr, entry);
    QFETCH(quintptr, function);
    // Equal numbers mean the same function in the same loaded copy. A failure prints two bare
    // numbers, so the row name is what identifies the function.
    QCOMPARE(entry, function);
}

// Neither check needs a window, so a core application is enough.
QTEST_GUILESS_MAIN(TestLibraries)
#include "tst_Libraries.moc"
