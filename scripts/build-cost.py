#!/usr/bin/env python3
"""Prints what a build of one tree cost, by target and by translation unit.

    scripts/build-cost.py <title> <tree> [since] [heaviest]

Reads ninja's log of the tree (<tree>/.ninja_log): the steps whose output
was written at or after <since> (nanoseconds since 1970; the default, 0,
takes the whole log; the test command passes the time its build began, so
that only that build's steps count). Each step's time is its job's wall time as ninja noted it: on a
quiet machine with a job a core, about its processor time; a step the
compiler cache answered costs what the cache took. Targets are listed by
their steps' time, the largest first (compiles, precompiled headers and
the link), then the <heaviest> (default 12) costliest steps of the build.
"""
import os
import re
import sys
from collections import defaultdict

# "<folder>/CMakeFiles/<target>.dir/<source>.o" and the like
OBJECT = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")
# a library or program: lib<name>.a, lib<name>.so[.N], or the program itself
PRODUCT = re.compile(r"^lib(.+?)\.(?:a|so(?:\.\d+)*)$")


def target_of(output):
    m = OBJECT.search(output)
    if m:
        return m.group(1)
    name = os.path.basename(output)
    m = PRODUCT.match(name)
    return m.group(1) if m else name


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    title, tree = sys.argv[1], sys.argv[2]
    since = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    heaviest = int(sys.argv[4]) if len(sys.argv) > 4 else 12
    steps = {}
    try:
        with open(os.path.join(tree, ".ninja_log"), encoding="utf-8", errors="replace") as log:
            for line in log:
                parts = line.rstrip("\n").split("\t")
                if len(parts) != 5 or line.startswith("#"):
                    continue
                try:
                    start, end, written = int(parts[0]), int(parts[1]), int(parts[2])
                except ValueError:
                    continue
                if written < since:
                    continue
                # a step run twice in the range (a restat, a second build)
                # counts as its last run
                steps[parts[3]] = (end - start) / 1000.0
    except OSError:
        print(f"== {title}: no build log ({tree}/.ninja_log)")
        return 0
    steps.pop(os.path.join(tree, "CMakeFiles", "cmake.verify_globs"), None)
    targets = defaultdict(lambda: [0.0, 0])
    for output, seconds in steps.items():
        t = targets[target_of(output)]
        t[0] += seconds
        t[1] += 1
    total = sum(steps.values())
    print(f"== {title}: {len(steps)} build steps, {total:.1f} s of job time in all"
          f" (each job's wall time); by target, then the {heaviest} costliest steps")
    rest, rest_steps, rest_targets = 0.0, 0, 0
    for name, (seconds, count) in sorted(targets.items(), key=lambda kv: -kv[1][0]):
        if seconds < 0.005 * total:
            rest, rest_steps, rest_targets = rest + seconds, rest_steps + count, rest_targets + 1
            continue
        print(f"{name:<40} {seconds:8.1f} s  ({count} steps, {100 * seconds / max(total, 1e-9):4.1f} %)")
    if rest_targets:
        print(f"{f'{rest_targets} targets of under 0.5 % each':<40} {rest:8.1f} s  ({rest_steps} steps)")
    print(f"-- the {heaviest} costliest steps")
    for output, seconds in sorted(steps.items(), key=lambda kv: -kv[1])[:heaviest]:
        print(f"    {seconds:7.1f} s  {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
