#!/usr/bin/env python3
"""Rewrites the central directory of a split archive's last part so every
record keeps its local-header offset and disk number in a ZIP64 extra field
(the fixed fields then hold all ones), as writers do for large archives.

Usage: zip64_directory.py LAST_PART   -- the part holding the directory and
the end record, without ZIP64 end records.
"""
import struct
import sys

path = sys.argv[1]
data = open(path, "rb").read()
end = data.rfind(b"PK\x05\x06")
(sig, disk, cd_disk, n_here, n_total, cd_size, cd_offset, comment_len) = struct.unpack("<IHHHHIIH", data[end:end + 22])
if data.rfind(b"PK\x06\x07") >= 0 or cd_disk != disk:
    sys.exit("the directory must lie in the last part, without ZIP64 end records")
pos, out = cd_offset, b""
for _ in range(n_total):
    fixed = bytearray(data[pos:pos + 46])
    name_len, extra_len, comment = struct.unpack("<HHH", fixed[28:34])
    entry_disk, = struct.unpack("<H", fixed[34:36])
    offset, = struct.unpack("<I", fixed[42:46])
    name = data[pos + 46:pos + 46 + name_len]
    extra = data[pos + 46 + name_len:pos + 46 + name_len + extra_len]
    rest = data[pos + 46 + name_len + extra_len:pos + 46 + name_len + extra_len + comment]
    if int.from_bytes(fixed[20:24], "little") == 0xFFFFFFFF or int.from_bytes(fixed[24:28], "little") == 0xFFFFFFFF:
        sys.exit("sizes already in ZIP64 form")
    zip64 = struct.pack("<HHQI", 0x0001, 12, offset, entry_disk)
    fixed[42:46] = struct.pack("<I", 0xFFFFFFFF)
    fixed[34:36] = struct.pack("<H", 0xFFFF)
    fixed[30:32] = struct.pack("<H", extra_len + len(zip64))
    out += bytes(fixed) + name + zip64 + extra + rest
    pos += 46 + name_len + extra_len + comment
record = struct.pack("<IHHHHIIH", sig, disk, cd_disk, n_here, n_total, len(out), cd_offset, comment_len)
open(path, "wb").write(data[:cd_offset] + out + record + data[end + 22:])
