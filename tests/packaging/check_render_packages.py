#!/usr/bin/env python3
"""The render set of scripts/install_deps.sh is enough to build and run the renderer.

    check_render_packages.py <source folder> <Ninja build folder> <planted package>

Collects what the renderer's build really used in the given build folder: every file outside the
project named by the commands that build the program and its plug-in library (compiler, archiver,
the libraries on the link lines), every header the compiler read for them (Ninja's record of the
depfiles), the libraries the built program and library load (ldd), the build tools of the
CMake cache (CMake, Ninja, pkg-config) and the data files the renderer's sources name under
/usr/share (the labels' font). Each file is mapped to the Debian package that installed it, and
each such package must be in the render set or pulled in by it through Depends and Pre-Depends
(apt-cache depends --recurse over the installed packages). Recommends do not count: the render
set is installed without them.

First proves the check can fail: the render set without the planted package (one the build uses
and no other member pulls in) must be found short of that package (and of what only it pulls in). Exits 77 (skipped)
where there is no dpkg, unless VELM_REQUIRE_PACKAGES is set.
"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

TARGETS = ["velmorandastine", "velm_plugin64"]
BUILT_FILES = ["cli/velmorandastine", "velmorandastine64.so"]
CACHE_TOOLS = ["CMAKE_COMMAND", "CMAKE_MAKE_PROGRAM", "PKG_CONFIG_EXECUTABLE"]
MERGED_FOLDERS = ("/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/")


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def merged(path):
    """The path under /usr of a file of the merged /bin, /sbin and /lib folders."""
    return "/usr" + path if path.startswith(MERGED_FOLDERS) else path


def within(path, folders):
    return any(path == f or path.startswith(f + os.sep) for f in folders)


def cache_value(build, wanted):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            name, _, value = line.strip().partition("=")
            if name.split(":")[0] == wanted:
                return value
    return ""


def ninja(build, *arguments):
    return run([cache_value(build, "CMAKE_MAKE_PROGRAM"), "-C", build, "-t"] + list(arguments))


def build_commands(build):
    return ninja(build, "commands", *TARGETS).splitlines()


def command_files(commands, build, project):
    """Absolute files outside the project named on the build's command lines, with the files the
    compiler finds for its -l options."""
    files = set()
    for line in commands:
        for token in shlex.split(line):
            if token.startswith("-l") and len(token) > 2:
                for name in ("lib%s.so" % token[2:], "lib%s.a" % token[2:]):
                    found = run(["c++", "-print-file-name=" + name]).strip()
                    if os.path.isabs(found):
                        files.add(found)
                        break
            elif os.path.isabs(token) and os.path.isfile(token):
                files.add(token)
    return {f for f in files if not within(os.path.realpath(f), project)}


def header_files(commands, build, project):
    objects = [m.group(1) for line in commands for m in [re.search(r" -o (\S+\.o)\b", line)] if m]
    if not objects:
        raise SystemExit("no compile command found for " + " ".join(TARGETS))
    headers = set()
    for line in ninja(build, "deps", *objects).splitlines():
        if line.startswith("    "):
            path = os.path.normpath(os.path.join(build, line.strip()))
            if not within(os.path.realpath(path), project):
                headers.add(path)
    if not headers:
        raise SystemExit("Ninja recorded no system header for the renderer's objects")
    return headers


def loaded_libraries(build):
    libraries = set()
    for built in BUILT_FILES:
        for line in run(["ldd", os.path.join(build, built)]).splitlines():
            m = re.search(r"(?:=>\s*)?(/\S+) \(0x", line)
            if m:
                libraries.add(m.group(1))
    return libraries


def cache_tools(build):
    return {tool for tool in (cache_value(build, name) for name in CACHE_TOOLS)
            if os.path.isabs(tool)}


def named_data_files(source):
    data = set()
    for path in glob.glob(os.path.join(source, "cli", "**", "*.[ch]*"), recursive=True):
        if path.endswith("_test.cpp"):
            continue
        with open(path, encoding="utf-8", errors="replace") as code:
            data.update(re.findall(r'"(/usr/share/[^"]+)"', code.read()))
    return data


def file_owners():
    """Every installed file (as dpkg lists it, and under /usr for the merged folders) to the
    packages that installed it."""
    owners = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as files:
            for line in files:
                path = line.rstrip("\n")
                owners.setdefault(path, set()).add(package)
                owners.setdefault(merged(path), set()).add(package)
    return owners


def owner_of(path, owners):
    real = os.path.realpath(path)
    for candidate in (path, merged(path), real, merged(real)):
        if candidate in owners:
            return owners[candidate]
    return None


def closure(packages):
    """The installed packages the given ones need, themselves included."""
    out = run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
               "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
               "--no-enhances"] + packages)
    names = {line.strip("<>").split(":")[0] for line in out.splitlines()
             if line and not line[0].isspace()}
    return names | {p.split(":")[0] for p in packages}


def short_of(used, render_set):
    """The packages the build used that the set neither names nor pulls in: package -> files."""
    reached = closure(render_set)
    return {package: files for package, files in used.items() if package not in reached}


def report(missing):
    for package, files in sorted(missing.items()):
        shown = sorted(files)
        more = f" and {len(shown) - 3} more" if len(shown) > 3 else ""
        print(f"  {package}: {', '.join(shown[:3])}{more}")


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source, build, planted = (os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]),
                              sys.argv[3])
    if not (shutil.which("dpkg-query") and shutil.which("apt-cache")):
        if os.environ.get("VELM_REQUIRE_PACKAGES"):
            print("FAIL no dpkg or apt-cache to map the build's files to packages")
            return 1
        print("no dpkg or apt-cache here (skipped)")
        return 77
    project = [source, build]
    commands = build_commands(build)
    needed = (command_files(commands, build, project) | header_files(commands, build, project)
              | loaded_libraries(build) | cache_tools(build) | named_data_files(source))
    owners = file_owners()
    used = {}
    unowned = []
    for path in sorted(needed):
        packages = owner_of(path, owners)
        if packages is None:
            unowned.append(path)
            continue
        for package in packages:
            used.setdefault(package, set()).add(path)
    if unowned:
        print("FAIL files the renderer's build used that no Debian package installed:")
        for path in unowned:
            print("  " + path)
        return 1

    render_set = run(["bash", os.path.join(source, "scripts", "install_deps.sh"), "--list",
                      "render"]).split()
    if planted not in render_set or planted not in used:
        print(f"FAIL the planted package {planted} is not a render package the build uses")
        return 1
    without = short_of(used, [p for p in render_set if p != planted])
    if planted not in without:
        print(f"FAIL the render set without {planted} was not found short of it:")
        report(without)
        return 1

    missing = short_of(used, render_set)
    if missing:
        print("FAIL the render set of scripts/install_deps.sh neither names nor pulls in:")
        report(missing)
        return 1
    print(f"{len(needed)} files of the renderer's build come from {len(used)} packages, all in "
          f"the {len(render_set)} of the render set or pulled in by them; without {planted} "
          f"the set is found short of it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
