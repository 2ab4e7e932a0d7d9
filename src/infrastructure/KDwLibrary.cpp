// libdw (with libelf, and the compression libraries they bring) is loaded
// when a call stack is first turned into routine names and lines, that is
// when the error dialog shows one; an idle launcher shows none. These
// definitions stand for the libdw functions the call-stack code calls and
// hand each call to the library loaded then. When it cannot be loaded, no
// session begins and the frames are shown as addresses.

#include "infrastructure/KLateLibrary.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

namespace {

KLateLibrary &Dw()
{
    // The library's run-time name (elfutils has kept it since 2005).
    static KLateLibrary library("libdw.so.1");
    return library;
}

} // namespace

#define KDW_CALL(...) KLATE_CALL(Dw(), __VA_ARGS__)
#define KDW_CALL_VOID(...) KLATE_CALL_VOID(Dw(), __VA_ARGS__)

extern "C" {

KDW_CALL(Dwfl *, dwfl_begin, (const Dwfl_Callbacks *a), (a), nullptr)
KDW_CALL_VOID(dwfl_end, (Dwfl * a), (a), (void)0)
KDW_CALL(int, dwfl_linux_proc_report, (Dwfl * a, pid_t b), (a, b), -1)
KDW_CALL(int, dwfl_report_end,
         (Dwfl * a, int (*b)(Dwfl_Module *, void *, const char *, Dwarf_Addr, void *), void *c), (a, b, c), -1)
KDW_CALL(int, dwfl_linux_proc_find_elf,
         (Dwfl_Module * a, void **b, const char *c, Dwarf_Addr d, char **e, Elf **f), (a, b, c, d, e, f), -1)
KDW_CALL(Dwfl_Module *, dwfl_addrmodule, (Dwfl * a, Dwarf_Addr b), (a, b), nullptr)
KDW_CALL(const char *, dwfl_module_addrinfo,
         (Dwfl_Module * a, GElf_Addr b, GElf_Off *c, GElf_Sym *d, GElf_Word *e, Elf **f, Dwarf_Addr *g),
         (a, b, c, d, e, f, g), nullptr)
KDW_CALL(Dwarf_Die *, dwfl_module_addrdie, (Dwfl_Module * a, Dwarf_Addr b, Dwarf_Addr *c), (a, b, c), nullptr)
KDW_CALL(Dwfl_Line *, dwfl_module_getsrc, (Dwfl_Module * a, Dwarf_Addr b), (a, b), nullptr)
KDW_CALL(const char *, dwfl_lineinfo,
         (Dwfl_Line * a, Dwarf_Addr *b, int *c, int *d, Dwarf_Word *e, Dwarf_Word *f), (a, b, c, d, e, f), nullptr)
KDW_CALL(int, dwarf_child, (Dwarf_Die * a, Dwarf_Die *b), (a, b), -1)
KDW_CALL(int, dwarf_siblingof, (Dwarf_Die * a, Dwarf_Die *b), (a, b), -1)
KDW_CALL(int, dwarf_tag, (Dwarf_Die * a), (a), DW_TAG_invalid)
KDW_CALL(int, dwarf_haspc, (Dwarf_Die * a, Dwarf_Addr b), (a, b), -1)
KDW_CALL(const char *, dwarf_decl_file, (Dwarf_Die * a), (a), nullptr)
KDW_CALL(int, dwarf_decl_line, (Dwarf_Die * a, int *b), (a, b), -1)

} // extern "C"
