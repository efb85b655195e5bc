#!/usr/bin/env python3
"""Checks the release zip of the Windows libraries as a user gets it:

    check_windows_zip.py <zip> <version> <check_aex.py>

Unpacks it into a scratch folder, expects exactly the two .aex files, INSTALL.txt and
CHANGELOG.md in one folder named after the zip, INSTALL.txt with CR LF lines naming both files
and the hosts each is for, the category, the version, a line for each control, the
administrator rights, what to try when the effect does not appear and that there is no macOS
build, then runs check_aex.py on the unpacked libraries. Exits 77 (skipped) while the zip has
not been made, unless VELM_REQUIRE_PACKAGES is set (scripts/test.sh makes the packages before
the native tests and sets it).
"""
import os
import subprocess
import sys
import tempfile
import zipfile


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    path, version, check_aex = argv[1:]
    if not os.path.isfile(path):
        if os.environ.get("VELM_REQUIRE_PACKAGES"):
            print("FAIL no zip: " + path)
            return 1
        print("no zip yet (skipped): " + path)
        return 77
    folder = f"Velmorandastine-{version}-windows"
    expected = sorted(f"{folder}/{name}" for name in
                      ["Velmorandastine(64bit).aex", "Velmorandastine.aex", "INSTALL.txt", "CHANGELOG.md"])
    failures = []
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as scratch:
        listing = sorted(n for n in archive.namelist() if not n.endswith("/"))
        print("listing:\n  " + "\n  ".join(listing))
        if listing != expected:
            failures.append(f"the zip holds {listing}, expected {expected}")
        archive.extractall(scratch)
        unpacked = os.path.join(scratch, folder)
        notes_path = os.path.join(unpacked, "INSTALL.txt")
        notes = open(notes_path, "rb").read() if os.path.isfile(notes_path) else b""
        if notes.count(b"\n") == 0 or notes.count(b"\n") != notes.count(b"\r\n"):
            failures.append("INSTALL.txt does not have CR LF lines throughout")
        for needed in [b"Velmorandastine(64bit).aex", b"Velmorandastine.aex", b"Effect > Ostrel > Velmorandastine",
                       b"MediaCore", b"Support Files\\Plug-ins", version.encode()]:
            if needed not in notes:
                failures.append(f"INSTALL.txt does not mention {needed.decode()}")
        # For an After Effects user: each control on a line of its own, the rights the folders
        # need, what to try when the effect does not appear, and that Windows is the only system.
        lines = notes.decode("ascii", "replace").splitlines()
        start = lines.index("The controls") + 1 if "The controls" in lines else len(lines)
        end = lines.index("", start) if "" in lines[start:] else len(lines)
        for control in ["Split", "Mode", "Start", "End", "Per"]:
            if not any(line.lstrip().startswith(control + " ") for line in lines[start:end]):
                failures.append(f"INSTALL.txt has no line saying what {control} does")
        for needed in ["administrator", "If the effect does not appear", "Unblock", "restart",
                       "no macOS build", "CS5 and every later version", "CS4 and older"]:
            if needed.lower() not in notes.decode("ascii", "replace").lower():
                failures.append(f"INSTALL.txt does not mention {needed}")
        check = subprocess.run([sys.executable, check_aex, os.path.join(unpacked, "Velmorandastine(64bit).aex"),
                                os.path.join(unpacked, "Velmorandastine.aex")], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
        print(check.stdout, end="")
        if check.returncode != 0:
            failures.append(f"check_aex.py on the unpacked libraries exited {check.returncode}")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
