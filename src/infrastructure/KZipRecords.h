#pragma once
// Record signatures, fixed record sizes and little-endian field readers of
// the zip format, for the code that reads an archive's directory itself
// (libzip keeps local-header offsets and disk numbers to itself).

#include <QtGlobal>

namespace kzip {

constexpr quint32 cLocalSig = 0x04034b50;
constexpr quint32 cCentralSig = 0x02014b50;
constexpr quint32 cEndSig = 0x06054b50;
constexpr quint32 cEnd64Sig = 0x06064b50;
constexpr quint32 cLocator64Sig = 0x07064b50;
constexpr qint64 cEndSize = 22;
constexpr qint64 cLocatorSize = 20;
constexpr qint64 cEnd64Size = 56;
constexpr qint64 cCentralSize = 46;
constexpr qint64 cLocalSize = 30;

inline quint16 U16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | (u[1] << 8));
}
inline quint32 U32(const char *p) { return U16(p) | (quint32(U16(p + 2)) << 16); }
inline quint64 U64(const char *p) { return U32(p) | (quint64(U32(p + 4)) << 32); }

} // namespace kzip
