#!/usr/bin/env python3
"""Writes the large catalogue of the tray benchmark: 19,200 build archives
(empty zip files named as a build server names them) in 40 folders, and a
Group.kini with one Zip Files group per folder, branching by major, minor and
release with build ranges of 10.

    make_catalogue.py <launcher folder> <archives folder>
"""
import os, sys
folder, builds = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
empty_zip = b"PK\x05\x06" + bytes(18)  # an archive with no entries
sections = []
count = 0
for g in range(1, 41):
    product = "Product%02d" % g
    source = os.path.join(builds, product)
    os.makedirs(source)
    # Two majors, two minors, the main, the current and one older release,
    # 40 builds each: 480 archives per group.
    for major in (7, 8):
        for minor in (0, 1):
            for release in (19, 20, 21):
                for build in range(1000, 1040):
                    name = "%s_%d.%d.%d.%d_x64.zip" % (product, major, minor, release, build + release * 100)
                    with open(os.path.join(source, name), "wb") as f:
                        f.write(empty_zip)
                    count += 1
    keys = [("Group_Type", 2), ("File_Mask", "*.zip"), ("Source_Folder", source + "/"),
            ("Target_Folder", os.path.join(folder, "unpacked", product) + "/"),
            ("Is_Fixed_Param", 1), ("Executable_Name", "setup.sh"),
            ("Is_MajorBranching", 1), ("Is_MinorBranching", 1), ("Is_ReleaseBranching", 1),
            ("BranchingPrefix", product + "_"), ("BranchingSufix", "_x64"),
            ("BranchingMainBranch", 20), ("BranchingCurrentBranch", 21), ("BranchingNoOfBuilds", 10)]
    sections.append("[Product %02d]\r\n" % g + "".join("%s=%s\r\n" % kv for kv in keys))
with open(os.path.join(folder, "Group.kini"), "w", newline="") as f:
    f.write("".join(sections))
assert count == 19200, count
