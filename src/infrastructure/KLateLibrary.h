#pragma once

// A shared library opened when the program first calls one of its
// functions, not with the program. Libraries that most sessions never use
// (zip, HTTP, debugging information, signatures) would otherwise be mapped
// and relocated at every start and stay resident.
//
// The program is built against the library's headers only; a source file
// of the library's own defines the functions the program calls with
// KLATE_CALL, each handing its call to the library's function of the same
// name. When the library or the function cannot be found, the call gives
// the fallback result instead.

#include <dlfcn.h>
#include <mutex>

class KLateLibrary {
public:
    // aSoname: the library's run-time name ("libzip.so.4"), so the version
    // whose ABI the headers describe is the one opened.
    explicit KLateLibrary(const char *aSoname) : FSoname(aSoname) {}
    KLateLibrary(const KLateLibrary &) = delete;
    KLateLibrary &operator=(const KLateLibrary &) = delete;

    // The library's function aName, the library opened on the first call;
    // nullptr when either cannot be found.
    void *Symbol(const char *aName)
    {
        std::call_once(FOnce, [this] { FHandle = dlopen(FSoname, RTLD_NOW | RTLD_LOCAL); });
        return FHandle ? dlsym(FHandle, aName) : nullptr;
    }

private:
    const char *FSoname;
    std::once_flag FOnce;
    void *FHandle = nullptr;
};

// Defines aName with aParameters (a parenthesised list with names) that
// calls the library's aName with aArguments, found once; aFallback is the
// result when it is missing. aLibrary is a KLateLibrary.
#define KLATE_CALL(aLibrary, aReturn, aName, aParameters, aArguments, aFallback)                                  \
    aReturn aName aParameters                                                                                     \
    {                                                                                                             \
        static const auto function = reinterpret_cast<aReturn(*) aParameters>((aLibrary).Symbol(#aName));         \
        return function ? function aArguments : aFallback;                                                        \
    }
// The same for a function without a result; aFallback is a statement
// expression run when the function is missing.
#define KLATE_CALL_VOID(aLibrary, aName, aParameters, aArguments, aFallback)                                      \
    void aName aParameters                                                                                        \
    {                                                                                                             \
        static const auto function = reinterpret_cast<void(*) aParameters>((aLibrary).Symbol(#aName));            \
        if (function)                                                                                             \
            function aArguments;                                                                                  \
        else                                                                                                      \
            aFallback;                                                                                            \
    }
