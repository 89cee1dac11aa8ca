#!/usr/bin/env python3
"""Prints what each test program of a test phase cost, and its slowest tests.

    scripts/test-cost.py <title> <log> [slowest]

<log> is the file the test programs appended to under SK_TEST_COST_LOG
(tests/support/TestCost.cpp). The shards of one program are summed into it.
Programs are listed by processor time, the largest first, each with its
<slowest> (default 3) costliest tests by processor time. A program that
left no line of its own (it crashed, or was killed at its time limit) is
counted from its tests' lines and marked so.
"""
import re
import sys
from collections import defaultdict

SHARD = re.compile(r"-\d+of\d+$")


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    title, path = sys.argv[1], sys.argv[2]
    slowest = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    programs = defaultdict(lambda: {"cpu": 0.0, "wall": 0.0, "entries": 0})
    tests = defaultdict(list)
    tests_cpu = defaultdict(float)
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            for line in log:
                parts = line.split()
                try:
                    if parts[0] == "program" and len(parts) == 4:
                        p = programs[SHARD.sub("", parts[1])]
                        p["cpu"] += float(parts[2])
                        p["wall"] = max(p["wall"], float(parts[3]))
                        p["entries"] += 1
                    elif parts[0] == "test" and len(parts) == 5:
                        name = SHARD.sub("", parts[1])
                        tests[name].append((float(parts[3]), float(parts[4]), parts[2]))
                        tests_cpu[name] += float(parts[3])
                except (IndexError, ValueError):
                    continue
    except OSError:
        print(f"== {title}: no costs recorded ({path})")
        return 0
    unfinished = set()
    for name, cpu in tests_cpu.items():
        if name not in programs:
            programs[name]["cpu"] = cpu
            unfinished.add(name)
    total = sum(p["cpu"] for p in programs.values())
    print(f"== {title}: processor time of each test program (own and its children's;"
          f" {total:.1f} CPU-s in all), its {slowest} costliest tests")
    for name, p in sorted(programs.items(), key=lambda kv: -kv[1]["cpu"]):
        mark = "  (did not finish)" if name in unfinished else ""
        shards = f", {p['entries']} shards" if p["entries"] > 1 else ""
        print(f"{name:<34} cpu {p['cpu']:8.1f}  wall {p['wall']:7.1f}"
              f"  ({len(tests[name])} tests{shards}){mark}")
        for cpu, wall, test in sorted(tests[name], reverse=True)[:slowest]:
            print(f"    {cpu:7.1f} cpu {wall:7.1f} wall  {test}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
