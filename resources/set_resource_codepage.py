#!/usr/bin/env python3
"""Sets the code page of every resource data entry of a linked library.

The resource compiler leaves the code page of each entry at 0; the host's loader reads the
property list as text of code page 1252, so the built library must say so. Usage:
    set_resource_codepage.py <library> <code page>
"""
import sys

import pefile


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    path, codepage = argv[1], int(argv[2])
    pe = pefile.PE(path)
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        print(f"{path}: no resources to mark", file=sys.stderr)
        return 1
    entries = 0
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for rid in rtype.directory.entries:
            for lang in rid.directory.entries:
                lang.data.struct.CodePage = codepage
                entries += 1
    data = pe.write()
    has_checksum = pe.OPTIONAL_HEADER.CheckSum != 0
    pe.close()
    if has_checksum:
        # The image checksum covers the bytes just changed.
        patched = pefile.PE(data=bytes(data))
        patched.OPTIONAL_HEADER.CheckSum = patched.generate_checksum()
        data = patched.write()
    with open(path, "wb") as out:
        out.write(data)
    print(f"{path}: code page {codepage} in {entries} resource entries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
