#!/usr/bin/env python3
"""Prints how many jobs a build or test phase runs side by side.

    scripts/jobs.py build     compile jobs
    scripts/jobs.py test      test programs

On a quiet machine: one compile per core this process may use, and two test
programs: a test program waits much of its time (for the database server,
the browser engine, the child processes it starts and kills, a slow page's
map), so that even two a core keep 2 cores only about half busy through the
full tree's tests (806 CPU-s in 759 s). On a busy one the kernel shares
each core among every runnable task, so a phase that runs one job per core
gets only a fraction of its cores (with three busy loops per core, a
quarter). Here the cores' other runnable tasks are counted (a few samples
of /proc) and the phase runs that many more jobs, so that it keeps about
the share of its cores it gets on a quiet machine: at most four jobs per
core for compiles and three for test programs (a test program's waits
stretch with its share), and the jobs beyond one per core only while the
free memory holds them (2 GiB a job). SK_JOBS sets the number outright.
SK_JOBS_SHARE=<n> says that n phases start side by side (the test command's
two builds): each is sure of its n-th of the cores (at least one job) and
counts its n-th of the free memory for the others.
"""
import os
import sys
import time

MEMORY_PER_JOB = 2 << 30
QUIET_PER_CORE = {"build": 1, "test": 2}
MOST_PER_CORE = {"build": 4, "test": 3}


def others_on(cores):
    """Runnable tasks, other than this process, that last ran on `cores`."""
    me = os.getpid()
    count = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == me:
            continue
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat", "rb") as f:
                    stat = f.read()
            except OSError:
                continue
            # The name may hold spaces and parentheses: fields follow the last ')'.
            fields = stat[stat.rfind(b")") + 2:].split()
            if len(fields) > 36 and fields[0] == b"R" and int(fields[36]) in cores:
                count += 1
    return count


def free_memory():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return None


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else "build"
    if kind not in MOST_PER_CORE:
        sys.exit("usage: jobs.py build|test")
    if os.environ.get("SK_JOBS", "").isdigit() and int(os.environ["SK_JOBS"]) > 0:
        print(int(os.environ["SK_JOBS"]))
        return
    cores = os.sched_getaffinity(0)
    samples = []
    for _ in range(5):
        samples.append(others_on(cores))
        time.sleep(0.1)
    samples.sort()
    busy = samples[len(samples) // 2]
    share = os.environ.get("SK_JOBS_SHARE", "")
    share = int(share) if share.isdigit() and int(share) > 0 else 1
    jobs = min(QUIET_PER_CORE[kind] * len(cores) + busy, MOST_PER_CORE[kind] * len(cores))
    # Memory bounds only the jobs beyond one per core (beyond a phase's share
    # of the cores when phases run side by side).
    least = max(1, len(cores) // share)
    memory = free_memory()
    if memory is not None:
        jobs = max(least, min(jobs, memory // (MEMORY_PER_JOB * share)))
    print(jobs)

if __name__ == "__main__":
    main()
