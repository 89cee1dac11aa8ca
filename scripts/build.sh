#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh <build-dir> [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the tree and no working folder in the hash: two clones or
# work trees of the project share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# One job a core, more on a busy machine (scripts/jobs.py).
jobs="$(python3 "$root/scripts/jobs.py" build)"
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
echo "build: $jobs jobs on $(nproc) cores"
cmake --build "$dir" -j "$jobs"
