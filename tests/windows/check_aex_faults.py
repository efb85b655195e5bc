#!/usr/bin/env python3
"""Proves that check_aex.py notices a fault: copies of the two built libraries, each with one
planted fault, must fail with the check that names it.

    check_aex_faults.py <64-bit .aex> <32-bit .aex>

Exits 77 (skipped) while either library has not been built.
"""
import contextlib
import io
import os
import shutil
import sys
import tempfile

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_aex  # noqa: E402


def resource_entry(pe, type_key):
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if (str(rtype.name) if rtype.name is not None else rtype.id) == type_key:
            return rtype.directory.entries[0].directory.entries[0].data.struct
    raise LookupError(type_key)


def patch_at_rva(path, rva, new_bytes):
    pe = pefile.PE(path)
    offset = pe.get_offset_from_rva(rva)
    pe.close()
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(new_bytes)


def pipl_byte(path, index, value):
    pe = pefile.PE(path)
    rva = resource_entry(pe, "PIPL").OffsetToData
    pe.close()
    patch_at_rva(path, rva + index, bytes([value]))


def manifest_cr_to_space(path):
    pe = pefile.PE(path)
    entry = resource_entry(pe, check_aex.RT_MANIFEST)
    data = pe.get_data(entry.OffsetToData, entry.Size)
    pe.close()
    patch_at_rva(path, entry.OffsetToData + data.index(b"\r"), b" ")


def manifest_code_page_zero(path):
    pe = pefile.PE(path)
    resource_entry(pe, check_aex.RT_MANIFEST).CodePage = 0
    data = pe.write()
    pe.close()
    with open(path, "wb") as f:
        f.write(data)


def rename_export(path):
    pe = pefile.PE(path)
    name_rva = pe.get_dword_at_rva(pe.DIRECTORY_ENTRY_EXPORT.struct.AddressOfNames)
    pe.close()
    patch_at_rva(path, name_rva, b"EntryPointFunK")


def import_another_library(path):
    pe = pefile.PE(path)
    name_rva = pe.DIRECTORY_ENTRY_IMPORT[0].struct.Name
    pe.close()
    patch_at_rva(path, name_rva, b"MSVCRT.dll\0\0")


def break_unwind_terminator(path):
    pe = pefile.PE(path)
    section = next(s for s in pe.sections if s.Name.startswith(b".eh_fram"))
    rva = section.VirtualAddress + section.Misc_VirtualSize - 4
    pe.close()
    patch_at_rva(path, rva, b"\xff\xff\xff\x7f")


# Which library to change (64 or 32), how, and what the check must then say.
CASES = [
    ("a flag byte of eGLO", 64, lambda p: pipl_byte(p, 198 + 16, 0x43), "record eGLO at 198"),
    ("the 32-bit eSVR of the 64-bit list", 64, lambda p: pipl_byte(p, 154, 0x0C),
     "record eSVR at 138"),
    ("a record length", 32, lambda p: pipl_byte(p, 30 + 12, 17), "end of the last record"),
    ("a manifest line without CR", 64, manifest_cr_to_space, "lines end with CR LF"),
    ("code page 0 on the manifest", 32, manifest_code_page_zero,
     "languages, code pages and sizes"),
    ("a renamed export", 64, rename_export, "exports"),
    ("an import from another library", 32, import_another_library, "imported libraries"),
    ("no terminator after the unwind tables", 32, break_unwind_terminator,
     "offset of the terminator"),
]


def run_check(path64, path32):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        code = check_aex.main(["check_aex.py", path64, path32])
    return code, out.getvalue()


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    originals = {64: argv[1], 32: argv[2]}
    if not all(os.path.isfile(p) for p in originals.values()):
        print("not built yet (skipped)")
        return 77
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        code, output = run_check(*originals.values())
        if code != 0:
            problems.append("the unchanged libraries fail:\n" + output)
        for number, (label, build, plant, reported) in enumerate(CASES):
            # Each case in a folder of its own, so the copies keep the libraries' file names.
            folder = os.path.join(scratch, str(number))
            os.makedirs(folder)
            copies = {bits: shutil.copy(original, folder) for bits, original in originals.items()}
            plant(copies[build])
            code, output = run_check(copies[64], copies[32])
            failed = [line for line in output.splitlines() if line.startswith("FAIL")]
            if code != 1 or not any(reported in line for line in failed):
                problems.append(f"{label}: expected a failure naming '{reported}', got:\n{output}")
    for problem in problems:
        print("FAIL " + problem)
    print(f"{len(CASES)} planted faults, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
