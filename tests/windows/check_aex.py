#!/usr/bin/env python3
"""Checks the two built Windows libraries of the effect, file against file:

    check_aex.py <64-bit .aex> <32-bit .aex>

Format and machine, file name, the one export, the imported libraries, both resources (type, id,
language, code page, size), the property list byte by byte, the manifest, no version resource,
and on i686 the terminator of the unwind tables. Prints one line per failed check and exits 1 if
any failed; exits 77 (skipped) while either library has not been built.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

LANG_EN_US = 1033
CODE_PAGE = 1252
RT_VERSION = 16
RT_MANIFEST = 24
PIPL_SIZE = 306
MANIFEST_SIZE = 346

BUILDS = {
    64: {"file": "Velmorandastine(64bit).aex", "machine": 0x8664, "magic": 0x20B,
         "entry_key": b"4668", "esvr": bytes([0x0D, 0, 0, 0])},
    32: {"file": "Velmorandastine.aex", "machine": 0x14C, "magic": 0x10B,
         "entry_key": b"68xw", "esvr": bytes([0x0C, 0, 0x0A, 0])},
}


def pascal(text, length):
    data = bytes([len(text)]) + text.encode("ascii")
    return data + bytes(length - len(data))


# The twelve properties: record offset, key as stored, stated length, data as stored. None stands
# for the build's own entry-point key and eSVR data.
def pipl_records(build):
    b = BUILDS[build]
    return [
        (10, b"dnik", 4, b"TKFe"),
        (30, b"eman", 16, pascal("Velmorandastine", 16)),
        (62, b"gtac", 8, pascal("Ostrel", 8)),
        (86, b["entry_key"], 16, b"EntryPointFunc\0\0"),
        (118, b"RVPe", 4, bytes([2, 0, 0, 0])),
        (138, b"RVSe", 4, b["esvr"]),
        (158, b"REVe", 4, bytes([0x01, 0x06, 0x08, 0x00])),
        (178, b"FNIe", 2, bytes([0, 0])),
        (198, b"OLGe", 4, bytes([0x42, 0x00, 0x00, 0x06])),
        (218, b"2LGe", 4, bytes([0x00, 0x14, 0x00, 0x00])),
        (238, b"ANMe", 32, pascal("Velmorandastine by Dulvenoth", 32)),
        (286, b"LFea", 4, bytes([8, 0, 0, 0])),
    ]


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, label, actual, expected):
        if actual != expected:
            self.failures.append(f"{label}: {actual!r}, expected {expected!r}")

    def expect_true(self, label, condition, detail=""):
        if not condition:
            self.failures.append(f"{label}{': ' + detail if detail else ''}")


def resource_tree(pe):
    """{type: {id: [(language, code page, size, data)]}}, types by id or by name."""
    tree = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return tree
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = str(rtype.name) if rtype.name is not None else rtype.id
        ids = tree.setdefault(type_key, {})
        for rid in rtype.directory.entries:
            id_key = str(rid.name) if rid.name is not None else rid.id
            for lang in rid.directory.entries:
                entry = lang.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                ids.setdefault(id_key, []).append((lang.id, entry.CodePage, entry.Size, data))
    return tree


def check_header(c, pe, path, build):
    name = f"{build}-bit"
    b = BUILDS[build]
    c.expect(f"{name} file name", os.path.basename(path), b["file"])
    c.expect(f"{name} machine", pe.FILE_HEADER.Machine, b["machine"])
    c.expect(f"{name} optional header magic (PE32/PE32+)", pe.OPTIONAL_HEADER.Magic, b["magic"])
    c.expect_true(f"{name} is a dynamic-link library", pe.is_dll())


def check_exports(c, pe, build):
    name = f"{build}-bit"
    if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        c.failures.append(f"{name}: no export directory")
        return
    exports = pe.DIRECTORY_ENTRY_EXPORT
    c.expect(f"{name} exports", [(s.name, s.ordinal) for s in exports.symbols],
             [(b"EntryPointFunc", 1)])
    c.expect(f"{name} export directory library name",
             pe.get_string_at_rva(exports.struct.Name), BUILDS[build]["file"].encode())


def imports_of(pe):
    return {entry.dll.decode().upper(): [imp.name.decode() if imp.name else f"#{imp.ordinal}"
                                         for imp in entry.imports]
            for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}


def check_imports(c, pe, build):
    name = f"{build}-bit"
    c.expect(f"{name} imported libraries", sorted(imports_of(pe)), ["KERNEL32.DLL"])
    c.expect_true(f"{name} has no delay-loaded imports",
                  not hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))


def check_resources(c, tree, build):
    """Returns the property list's and the manifest's bytes."""
    name = f"{build}-bit"
    c.expect(f"{name} resource types", sorted(map(str, tree)), sorted(["PIPL", str(RT_MANIFEST)]))
    c.expect_true(f"{name} has no version resource", RT_VERSION not in tree)
    found = {}
    for type_key, rid, size in (("PIPL", 16000, PIPL_SIZE), (RT_MANIFEST, 2, MANIFEST_SIZE)):
        ids = tree.get(type_key, {})
        c.expect(f"{name} ids of resource type {type_key}", sorted(ids), [rid])
        entries = ids.get(rid, [])
        c.expect(f"{name} {type_key} {rid}: languages, code pages and sizes",
                 [e[:3] for e in entries], [(LANG_EN_US, CODE_PAGE, size)])
        found[type_key] = entries[0][3] if entries else b""
    return found["PIPL"], found[RT_MANIFEST]


def check_pipl(c, pipl, build):
    name = f"{build}-bit property list"
    c.expect(f"{name} size", len(pipl), PIPL_SIZE)
    if len(pipl) < 10:
        return
    c.expect(f"{name} header (leading word, version, count)", struct.unpack_from("<Hii", pipl, 0),
             (1, 0, 12))
    # Walk the records by the record rule: 16 bytes plus the data length rounded up to four.
    walked = []
    offset = 10
    while offset + 16 <= len(pipl) and len(walked) < 12:
        vendor, key, pid, length = struct.unpack_from("<4s4sii", pipl, offset)
        data = pipl[offset + 16:offset + 16 + length]
        filler = pipl[offset + 16 + length:offset + 16 + (length + 3) // 4 * 4]
        c.expect(f"{name} record at {offset} vendor", vendor, b"MIB8")
        c.expect(f"{name} record at {offset} id", pid, 0)
        c.expect_true(f"{name} record at {offset} filler is zero", filler.count(0) == len(filler))
        walked.append((offset, key, length, data))
        offset += 16 + (length + 3) // 4 * 4
    c.expect(f"{name} end of the last record", offset, PIPL_SIZE)
    expected = pipl_records(build)
    c.expect(f"{name} record offsets", [r[0] for r in walked], [r[0] for r in expected])
    for actual, wanted in zip(walked, expected):
        c.expect(f"{name} record {wanted[1].decode()[::-1]} at {wanted[0]} (offset, key, length, "
                 "data)", actual, wanted)


def check_pipl_pair(c, pipl64, pipl32):
    if len(pipl64) != len(pipl32):
        return
    differing = [i for i in range(len(pipl64)) if pipl64[i] != pipl32[i]]
    allowed = set(range(90, 94)) | set(range(154, 158))
    c.expect_true("the two property lists differ only at bytes 90-93 and 154-157",
                  set(differing) <= allowed, f"they differ at {differing}")
    c.expect_true("the two property lists differ in the entry-point key and in eSVR",
                  pipl64[90:94] != pipl32[90:94] and pipl64[154:158] != pipl32[154:158],
                  f"they differ at {differing}")


def check_manifest(c, manifest, build):
    name = f"{build}-bit manifest"
    text = manifest.decode("utf-8", errors="replace")
    c.expect_true(f"{name} lines end with CR LF",
                  text.endswith("\r\n") and text.count("\n") == text.count("\r\n")
                  and text.count("\r") == text.count("\r\n"))
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        c.failures.append(f"{name} is not XML: {error}")
        return
    asm_v1 = "{urn:schemas-microsoft-com:asm.v1}"
    c.expect(f"{name} root element", root.tag, asm_v1 + "assembly")
    c.expect(f"{name} manifestVersion", root.get("manifestVersion"), "1.0")
    trust = [e for e in root if e.tag.endswith("}trustInfo")]
    c.expect(f"{name} trustInfo blocks", len(trust), 1)
    levels = root.findall(".//{*}trustInfo/{*}security/{*}requestedPrivileges/"
                          "{*}requestedExecutionLevel")
    c.expect(f"{name} requestedExecutionLevel (level, uiAccess)",
             [(e.get("level"), e.get("uiAccess")) for e in levels], [("asInvoker", "false")])


def check_unwind_terminator(c, pe):
    """The i686 unwind tables are walked by their length words up to a zero word; it must be the
    last word of their section, or the tables of the last objects would not be reached."""
    for section in pe.sections:
        if not section.Name.rstrip(b"\0").startswith(b".eh_fram"):
            continue
        data = section.get_data()[:section.Misc_VirtualSize]
        offset = 0
        while offset + 4 <= len(data):
            (length,) = struct.unpack_from("<I", data, offset)
            if length == 0:
                break
            offset += 4 + length
        c.expect("32-bit unwind tables: offset of the terminator", offset, len(data) - 4)
        return
    c.failures.append("32-bit: no unwind tables section")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    paths = {64: argv[1], 32: argv[2]}
    missing = [p for p in paths.values() if not os.path.isfile(p)]
    if missing:
        print("not built yet (skipped): " + ", ".join(missing))
        return 77
    c = Checker()
    pipls = {}
    for build, path in paths.items():
        pe = pefile.PE(path)
        check_header(c, pe, path, build)
        check_exports(c, pe, build)
        check_imports(c, pe, build)
        pipl, manifest = check_resources(c, resource_tree(pe), build)
        check_pipl(c, pipl, build)
        check_manifest(c, manifest, build)
        if build == 32:
            check_unwind_terminator(c, pe)
        pipls[build] = pipl
        for dll, functions in imports_of(pe).items():
            print(f"{os.path.basename(path)} imports from {dll}: {', '.join(functions)}")
    check_pipl_pair(c, pipls[64], pipls[32])
    for failure in c.failures:
        print("FAIL " + failure)
    print(f"{len(c.failures)} failed checks")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
