#!/usr/bin/env python3
"""Wall time of a clean `cargo build -j2` (dev profile) of calyxo_macros
against one of a proc-macro crate that depends on syn (full, extra-traits),
quote and proc-macro2 (bench/baselines/syn_roundtrip). The two alternate,
and which goes first alternates too; each run starts from a wiped target
directory of its own.

--detail also compiles every C++ translation unit of the core alone, with
the flags of calyxo_macros/build.rs, and lists the slowest.
"""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET_RATIO = 0.6

BUILDS = {
    "calyxo_macros": ["cargo", "build", "-j2", "-p", "calyxo_macros"],
    "syn crate (syn 1.x full+extra-traits, quote, proc-macro2)": [
        "cargo", "build", "-j2", "-p", "bench_syn_roundtrip",
        "--manifest-path", os.path.join(ROOT, "bench", "baselines", "Cargo.toml"),
    ],
}


def clean_build(cmd, target_dir):
    shutil.rmtree(target_dir, ignore_errors=True)
    env = dict(os.environ, CARGO_TARGET_DIR=target_dir)
    env.pop("RUSTC_WRAPPER", None)
    start = time.perf_counter()
    proc = subprocess.run(cmd, cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout.decode(errors="replace"))
        raise SystemExit("build failed: %s" % " ".join(cmd))
    return wall


def tu_detail(jobs_note):
    core = os.path.join(ROOT, "calyxo_macros", "core")
    sources = sorted(glob.glob(os.path.join(core, "**", "*.cpp"), recursive=True))
    flags = ["-std=c++20", "-O2", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-DNDEBUG",
             "-DCALYXO_COMPILER_HOST", "-I" + core]
    cxx = os.environ.get("CXX", "c++")
    times = []
    for s in sources:
        start = time.perf_counter()
        subprocess.run([cxx] + flags + ["-c", s, "-o", os.devnull], check=True)
        times.append((time.perf_counter() - start, os.path.relpath(s, core)))
    total = sum(t for t, _ in times)
    print()
    print("C++ translation units (%d, %s -O2, one at a time): %.1f s CPU in total, %.1f s on 2 jobs at best"
          % (len(times), cxx, total, max(total / 2, max(t for t, _ in times))))
    for t, name in sorted(times, reverse=True)[:12]:
        print("  %6.2f s  %s" % (t, name))
    print("  (%s)" % jobs_note)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--target-prefix", required=True)
    p.add_argument("--json")
    p.add_argument("--detail", action="store_true")
    a = p.parse_args()

    names = list(BUILDS)
    times = {n: [] for n in names}
    for r in range(a.runs):
        order = names if r % 2 == 0 else names[::-1]
        for i, n in enumerate(order):
            t = clean_build(BUILDS[n], "%s-%d" % (a.target_prefix, names.index(n)))
            times[n].append(t)
            print("  run %d: %-58s %6.1f s" % (r + 1, n, t), flush=True)
    for n in names:
        shutil.rmtree("%s-%d" % (a.target_prefix, names.index(n)), ignore_errors=True)

    med = {n: statistics.median(times[n]) for n in names}
    ratio = med[names[0]] / med[names[1]]
    print()
    for n in names:
        print("%-60s median %6.1f s  (%s)" % (n, med[n], ", ".join("%.1f" % t for t in times[n])))
    print("ratio calyxo_macros / syn crate: %.2f  (target <= %.1f: %s)"
          % (ratio, TARGET_RATIO, "ok" if ratio <= TARGET_RATIO else "MISSED"))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"runs": times, "median": med, "ratio": ratio}, f, indent=1)
    if a.detail:
        tu_detail("cargo runs the build script with NUM_JOBS=2 under -j2")


if __name__ == "__main__":
    main()
