#include "infrastructure/KCallStack.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

namespace {

std::atomic<bool> gTracking{false};

// A few recent throws per thread: the error being reported is nearly always
// the last one, but a handler may throw and catch others on its way out.
// Plain arrays, so that a throw never allocates for its record.
constexpr int cThrowRecords = 8;
constexpr int cMaxFrames = 64;

struct TKThrowRecord {
    const void *Object = nullptr;
    int Count = 0;
    void *Frames[cMaxFrames];
};

thread_local TKThrowRecord tRecords[cThrowRecords];
thread_local unsigned tNextRecord = 0;

// The object an exception_ptr holds: libstdc++ keeps exactly the pointer
// that __cxa_throw received.
const void *ThrownObject(const std::exception_ptr &aError)
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void *), "exception_ptr holds one pointer");
    const void *object = nullptr;
    std::memcpy(&object, &aError, sizeof object);
    return object;
}

using TThrowFunction = void (*)(void *, std::type_info *, void (*)(void *));

TThrowFunction RuntimeThrow()
{
    static const TThrowFunction real = reinterpret_cast<TThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

QString Demangled(const char *aName)
{
    if (!aName)
        return QStringLiteral("??");
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(aName, nullptr, nullptr, &status),
                                                      &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : aName);
}

// Only the program's own files carry the debug information that is read:
// never search the system's debug folders or a debug-information server.
int NoSeparateDebugInfo(Dwfl_Module *, void **, const char *, Dwarf_Addr, const char *, const char *, GElf_Word,
                        char **)
{
    return -1;
}

// The out-of-line routine whose code holds aAddress: a subprogram among
// the unit's entries or inside its namespaces and classes (member functions
// may be defined there). Not inside routines: their nested entries describe
// code inlined into them, which is not the routine the address belongs to.
bool FindRoutine(Dwarf_Die *aParent, Dwarf_Addr aAddress, Dwarf_Die *aRoutine)
{
    Dwarf_Die child;
    if (dwarf_child(aParent, &child) != 0)
        return false;
    do {
        switch (dwarf_tag(&child)) {
        case DW_TAG_subprogram:
            if (dwarf_haspc(&child, aAddress) > 0) {
                *aRoutine = child;
                return true;
            }
            break;
        case DW_TAG_namespace:
        case DW_TAG_class_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
            if (FindRoutine(&child, aAddress, aRoutine))
                return true;
            break;
        default:
            break;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
    return false;
}

// libdw reads file number 0 as "no file", as DWARF 4 had it; DWARF 5 (clang)
// numbers the unit's own source file 0, so its routines need this.
const char *DeclFileNumberZero(Dwarf_Die *aRoutine)
{
    Dwarf_Attribute attribute;
    Dwarf_Word number = 0;
    if (!dwarf_attr_integrate(aRoutine, DW_AT_decl_file, &attribute) || dwarf_formudata(&attribute, &number) != 0 ||
        number != 0)
        return nullptr;
    Dwarf_Die unit;
    Dwarf_Files *files = nullptr;
    size_t count = 0;
    if (!dwarf_diecu(aRoutine, &unit, nullptr, nullptr) || dwarf_getsrcfiles(&unit, &files, &count) != 0 || count == 0)
        return nullptr;
    return dwarf_filesrc(files, 0, nullptr, nullptr);
}

// The line where the routine holding aAddress is defined, and its file;
// also right for the parts of a routine that the compiler moved elsewhere
// (the ".cold" code that raises) and for code inlined into it.
int RoutineLine(Dwfl_Module *aModule, Dwarf_Addr aAddress, const char *&aFile)
{
    aFile = nullptr;
    Dwarf_Addr bias = 0;
    Dwarf_Die *unit = dwfl_module_addrdie(aModule, aAddress, &bias);
    Dwarf_Die routine;
    if (!unit || !FindRoutine(unit, aAddress - bias, &routine))
        return 0;
    // The definition's own line; a member function defined apart from its
    // class, or an out-of-line copy of an inline routine, takes it from the
    // entry it refers to.
    int line = 0;
    if (dwarf_decl_line(&routine, &line) != 0)
        return 0;
    aFile = dwarf_decl_file(&routine);
    if (!aFile)
        aFile = DeclFileNumberZero(&routine);
    return line;
}

QString FrameText(Dwfl *aDwfl, void *aReturnAddress)
{
    const auto address = reinterpret_cast<Dwarf_Addr>(aReturnAddress);
    // A return address may be the first byte of the next routine or line:
    // the call lies one byte before it.
    const Dwarf_Addr call = address - 1;
    QString text = QStringLiteral("[0x%1] ").arg(address, 16, 16, QLatin1Char('0'));
    Dwfl_Module *module = aDwfl ? dwfl_addrmodule(aDwfl, call) : nullptr;
    if (!module)
        return text + QStringLiteral("??");
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char *name = dwfl_module_addrinfo(module, call, &offset, &symbol, nullptr, nullptr, nullptr);
    text += Demangled(name);
    if (!name)
        return text;
    const Dwarf_Addr start = call - offset;
    if (Dwfl_Line *line = dwfl_module_getsrc(module, call)) {
        int lineNumber = 0;
        const char *file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        if (file && lineNumber > 0) {
            text += QStringLiteral(" (Line %1, \"%2\"").arg(lineNumber).arg(QFileInfo(QString::fromUtf8(file)).fileName());
            const char *routineFile = nullptr;
            const int firstLine = RoutineLine(module, call, routineFile);
            // Code inlined from another file has no distance to the routine.
            if (routineFile && KSameSourceFile(QString::fromUtf8(routineFile), QString::fromUtf8(file)) &&
                firstLine > 0 && firstLine <= lineNumber)
                text += QStringLiteral(" + %1").arg(lineNumber - firstLine);
            text += QLatin1Char(')');
        }
    }
    return text + QStringLiteral(" + 0x%1").arg(address - start, 0, 16);
}

} // namespace

// The C++ runtime's throw, replaced in the program so that the stack is
// recorded where the error is raised, before unwinding destroys it. The
// executable exports it, so throws inside shared libraries come here too.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *aObject, std::type_info *aType, void (*aDestructor)(void *))
{
    if (gTracking.load(std::memory_order_relaxed)) {
        TKThrowRecord &record = tRecords[tNextRecord++ % cThrowRecords];
        record.Object = aObject;
        const int count = backtrace(record.Frames, cMaxFrames);
        // The stack starts at the raiser, the caller of this function. Frames
        // before it lie in this function and, where a tool wraps backtrace
        // (AddressSanitizer does), in that wrapper too.
        const void *raiser = __builtin_return_address(0);
        int first = count > 1 ? 1 : count;
        for (int i = 0; i < count; ++i) {
            if (record.Frames[i] == raiser) {
                first = i;
                break;
            }
        }
        record.Count = count - first;
        std::memmove(record.Frames, record.Frames + first, sizeof(void *) * record.Count);
    }
    RuntimeThrow()(aObject, aType, aDestructor);
    std::abort(); // the runtime's throw does not return
}
} // namespace __cxxabiv1

void TKCallStack::StartTracking()
{
    // The first scan loads the unwinder; better now than inside a throw.
    void *probe[1];
    backtrace(probe, 1);
    RuntimeThrow();
    gTracking.store(true);
}

void TKCallStack::StopTracking()
{
    gTracking.store(false);
}

bool TKCallStack::IsTracking()
{
    return gTracking.load();
}

std::vector<void *> TKCallStack::Captured(const std::exception_ptr &aError)
{
    const void *object = ThrownObject(aError);
    if (!object)
        return {};
    // Newest first: an address may be reused by a later error.
    for (int i = 1; i <= cThrowRecords; ++i) {
        const TKThrowRecord &record = tRecords[(tNextRecord - i) % cThrowRecords];
        if (record.Object == object)
            return std::vector<void *>(record.Frames, record.Frames + record.Count);
    }
    return {};
}

QStringList TKCallStack::Resolve(const std::vector<void *> &aFrames)
{
    QStringList lines;
    if (aFrames.empty())
        return lines;
    static char *debugInfoPath = nullptr;
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_linux_proc_find_elf;
    callbacks.find_debuginfo = NoSeparateDebugInfo;
    callbacks.debuginfo_path = &debugInfoPath;
    // The modules as loaded now: a plug-in loaded after the start still
    // gets its routine names.
    Dwfl *dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
            dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }
    for (void *frame : aFrames)
        lines << FrameText(dwfl, frame);
    if (dwfl)
        dwfl_end(dwfl);
    return lines;
}

bool KSameSourceFile(const QString &a, const QString &b)
{
    const QString x = QDir::cleanPath(a);
    const QString y = QDir::cleanPath(b);
    if (x == y)
        return true;
    // The relative name, without the steps up to the unit's folder, ends
    // the joined one.
    const auto tail = [](QString aPath) {
        while (aPath.startsWith(QLatin1String("../")))
            aPath.remove(0, 3);
        return aPath;
    };
    if (QDir::isRelativePath(x) && !QDir::isRelativePath(y))
        return y.endsWith(QLatin1Char('/') + tail(x));
    if (QDir::isRelativePath(y) && !QDir::isRelativePath(x))
        return x.endsWith(QLatin1Char('/') + tail(y));
    return false;
}
