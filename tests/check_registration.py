#!/usr/bin/env python3
"""Checks that every test of a build has a TIMEOUT and one of the project's labels:

    check_registration.py <ctest> <build folder>

so that `ctest -L <label>` picks every test of its kind and a hung test fails in minutes.
"""
import json
import subprocess
import sys

LABELS = {"unit", "scenario", "cli", "windows", "fuzz", "scale"}


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    listing = subprocess.run([argv[1], "--test-dir", argv[2], "--show-only=json-v1"], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    tests = json.loads(listing)["tests"]
    failures = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = set(properties.get("LABELS", []))
        if not labels & LABELS:
            failures.append(f"{test['name']}: labels {sorted(labels)}, none of {sorted(LABELS)}")
        if float(properties.get("TIMEOUT", 0)) <= 0:
            failures.append(f"{test['name']}: no TIMEOUT")
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(tests)} tests, {len(failures)} without a label or a timeout")
    return 1 if failures or not tests else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
