#pragma once

// A shared library opened when the program first needs one of its
// functions, not with the program. Libraries that most sessions never use
// and that are large once mapped (zip with OpenSSL's libcrypto, HTTP with
// its TLS, LDAP, SSH and Kerberos libraries) would otherwise be mapped and
// relocated at every start and stay resident.
//
// The program is built against the library's headers only and reaches the
// library through a table of typed function pointers under names of its
// own (KZip(), KCurl()), filled from the library on first use; nothing of
// the program is defined under one of the library's names.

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

    // Sets aFunction to the library's function aName (its type as the
    // library's header declares it); false when it cannot be found.
    template <typename T> bool Resolve(const char *aName, T &aFunction)
    {
        aFunction = reinterpret_cast<T>(Symbol(aName));
        return aFunction != nullptr;
    }

private:
    const char *FSoname;
    std::once_flag FOnce;
    void *FHandle = nullptr;
};
