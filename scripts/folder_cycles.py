#!/usr/bin/env python3
"""Fails when the project's folders include each other in a cycle, or when a stage of the
renderer includes a later stage.

Every quoted #include "a/b/c.h" of a tracked C++ file makes the file's folder depend on the
folder a/b; a cycle among those folders, or an include that points up the renderer's stages, is
printed and the exit status is 1. With --prove, the two checks are first run on planted graphs
that each must flag."""
import os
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


# The renderer's stages, lowest first: each may include only the stages before it.
RENDERER_STAGES = ["cli/base", "cli/media_in", "cli/scheduling", "cli/effect", "cli/dressing",
                   "cli/media_out", "cli/program"]


def upward_includes(graph, stages=RENDERER_STAGES):
    rank = {stage: i for i, stage in enumerate(stages)}
    return sorted((here, there) for here, theres in graph.items() for there in theres
                  if here in rank and there in rank and rank[there] > rank[here])


def prove_checks():
    """Both checks flag a planted fault, or the run fails."""
    if not find_cycle({"a": {"b"}, "b": {"c"}, "c": {"a"}}):
        print("folder checks: the planted cycle a -> b -> c -> a was not found", file=sys.stderr)
        return False
    if not upward_includes({"cli/base": {"cli/program"}}):
        print("folder checks: the planted include of cli/program from cli/base was not found",
              file=sys.stderr)
        return False
    return True


def main():
    if "--prove" in sys.argv[1:] and not prove_checks():
        return 1
    lister = os.path.join(os.path.dirname(os.path.abspath(__file__)), "project_files.sh")
    files = subprocess.run(["bash", lister, "*.cpp", "*.h"], check=True, capture_output=True,
                           text=True).stdout.split()
    graph = folder_graph(files)
    cycle = find_cycle(graph)
    if cycle:
        print("folder include cycle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    upward = upward_includes(graph)
    for here, there in upward:
        print(f"renderer stage {here} includes the later stage {there}", file=sys.stderr)
    if upward:
        return 1
    print(f"folder includes: {len(graph)} folders, no cycle, no renderer stage including a later one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
