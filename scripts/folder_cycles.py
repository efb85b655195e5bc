#!/usr/bin/env python3
"""Fails when the project's folders include each other in a cycle.

Every quoted #include "a/b/c.h" of a tracked C++ file makes the file's folder depend on the
folder a/b; a cycle among those folders is printed and the exit status is 1."""
import re
import subprocess
import sys
from collections import defaultdict
from pathlib import PurePosixPath

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_graph(files):
    graph = defaultdict(set)
    for name in files:
        here = str(PurePosixPath(name).parent)
        with open(name, encoding="utf-8", errors="replace") as source:
            for included in INCLUDE.findall(source.read()):
                there = str(PurePosixPath(included).parent)
                if "/" in included and there != here:
                    graph[here].add(there)
    return graph


def find_cycle(graph):
    state = {}  # 1: on the path, 2: done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                           text=True).stdout.split()
    graph = folder_graph(files)
    cycle = find_cycle(graph)
    if cycle:
        print("folder include cycle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    print(f"folder includes: {len(graph)} folders, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
