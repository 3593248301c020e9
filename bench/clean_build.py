#!/usr/bin/env python3
"""Wall time of a clean `cargo build -j2` (dev profile) of calyxo_macros
against one of a proc-macro crate that depends on syn (full, extra-traits),
quote and proc-macro2 (bench/baselines/syn_roundtrip). The two alternate,
and which goes first alternates too; each run starts from a wiped target
directory of its own.

--detail also times the C++ compile in parts: every translation unit of the
core alone with the flags of calyxo_macros/build.rs, the front end alone, and
unity builds (the whole core as one unit, and the units of core/units.txt)
at -O2, -O1 and -O0.
"""

import argparse
import glob
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET_RATIO = 1.0

BUILDS = {
    "calyxo_macros": ["cargo", "build", "-j2", "-p", "calyxo_macros"],
    "syn crate (syn 1.x full+extra-traits, quote, proc-macro2)": [
        "cargo", "build", "-j2", "-p", "bench_syn_roundtrip",
        "--manifest-path", os.path.join(ROOT, "bench", "baselines", "Cargo.toml"),
    ],
}


BEFORE = "calyxo_macros, before (--before)"


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def clean_build(cmd, target_dir, cwd=ROOT):
    """(wall seconds, CPU seconds of cargo and everything it ran)."""
    shutil.rmtree(target_dir, ignore_errors=True)
    env = dict(os.environ, CARGO_TARGET_DIR=target_dir)
    env.pop("RUSTC_WRAPPER", None)
    cpu = child_cpu()
    start = time.perf_counter()
    proc = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout.decode(errors="replace"))
        raise SystemExit("build failed: %s" % " ".join(cmd))
    return wall, child_cpu() - cpu


def timed(cmds):
    """Wall seconds to run the commands in parallel."""
    start = time.perf_counter()
    procs = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for c in cmds]
    for p, c in zip(procs, cmds):
        if p.wait() != 0:
            raise SystemExit("failed: %s" % " ".join(c))
    return time.perf_counter() - start


def tu_detail(workdir):
    """Where the build script's time goes: each translation unit alone, the
    front end alone, and the same sources compiled as one unity unit and as
    the committed plan's units."""
    core = os.path.join(ROOT, "calyxo_macros", "core")
    sources = sorted(glob.glob(os.path.join(core, "**", "*.cpp"), recursive=True))
    flags = ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-DNDEBUG",
             "-I" + core]
    cxx = os.environ.get("CXX", "c++")
    os.makedirs(workdir, exist_ok=True)
    times = []
    for s in sources:
        t = timed([[cxx] + flags + ["-O1", "-c", s, "-o", os.devnull]])
        times.append((t, os.path.relpath(s, core)))
    total = sum(t for t, _ in times)
    print()
    print("C++ core, %d translation units, %s -O1 (the build script's flags)" % (len(times), cxx))
    print("  each alone, one after another: %.1f s in total (%.1f s on 2 jobs at best); slowest:"
          % (total, max(total / 2, max(t for t, _ in times))))
    for t, name in sorted(times, reverse=True)[:6]:
        print("    %5.2f s  %s" % (t, name))
    front = sum(timed([[cxx] + flags + ["-fsyntax-only", s]]) for s in sources)
    print("  front end only (-fsyntax-only), all units: %.1f s" % front)

    def unity(groups, tag):
        files = []
        for k, group in enumerate(groups):
            path = os.path.join(workdir, "unity_%s_%d.cpp" % (tag, k))
            with open(path, "w") as f:
                for s in group:
                    f.write('#include "%s"\n' % s)
            files.append(path)
        return files

    # The committed plan (core/units.txt): what the build script compiles.
    plan = []
    with open(os.path.join(core, "units.txt")) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line.startswith("["):
                plan.append([])
            elif line:
                plan[-1].append(os.path.join(core, line))
    one = unity([sources], "one")
    units = unity(plan, "plan")
    for opt in ["-O2", "-O1", "-O0"]:
        t1 = timed([[cxx] + flags + [opt, "-c", one[0], "-o", os.devnull]])
        t2 = timed([[cxx] + flags + [opt, "-c", f, "-o", os.devnull] for f in units])
        print("  unity build %s: one unit %.1f s; the %d units of units.txt in parallel %.1f s"
              % (opt, t1, len(units), t2))
    shutil.rmtree(workdir, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--target-prefix", required=True)
    p.add_argument("--json")
    p.add_argument("--detail", action="store_true")
    p.add_argument("--before", help="a checkout of the repository whose calyxo_macros is timed too")
    a = p.parse_args()

    names = list(BUILDS)
    if a.before:
        a.before = os.path.abspath(a.before)
        BUILDS[BEFORE] = BUILDS[names[0]]
        names.append(BEFORE)
    times = {n: [] for n in names}
    cpus = {n: [] for n in names}
    loads = []
    for r in range(a.runs):
        order = names if r % 2 == 0 else names[::-1]
        for i, n in enumerate(order):
            loads.append(os.getloadavg()[0])
            t, c = clean_build(BUILDS[n], "%s-%d" % (a.target_prefix, names.index(n)),
                               a.before if n == BEFORE else ROOT)
            times[n].append(t)
            cpus[n].append(c)
            print("  run %d: %-58s %6.1f s  (CPU %5.1f s, load before %.1f)" % (r + 1, n, t, c, loads[-1]),
                  flush=True)
    for n in names:
        shutil.rmtree("%s-%d" % (a.target_prefix, names.index(n)), ignore_errors=True)

    med = {n: statistics.median(times[n]) for n in names}
    cpu_med = {n: statistics.median(cpus[n]) for n in names}
    ratio = med[names[0]] / med[names[1]]
    print()
    for n in names:
        print("%-60s median %6.1f s  (%s); CPU %5.1f s" % (n, med[n], ", ".join("%.1f" % t for t in times[n]),
                                                           cpu_med[n]))
    print("ratio calyxo_macros / syn crate: %.2f  (target <= %.1f: %s); CPU time %.2f"
          % (ratio, TARGET_RATIO, "ok" if ratio <= TARGET_RATIO else "MISSED", cpu_med[names[0]] / cpu_med[names[1]]))
    if a.before:
        print("before: %.2f; CPU time %.2f" % (med[BEFORE] / med[names[1]], cpu_med[BEFORE] / cpu_med[names[1]]))
    print("load average before the builds: %.1f–%.1f" % (min(loads), max(loads)))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"runs": times, "cpu": cpus, "median": med, "cpu_median": cpu_med, "ratio": ratio,
                       "load_before_build": loads}, f, indent=1)
    if a.detail:
        tu_detail(a.target_prefix + "-unity")


if __name__ == "__main__":
    main()
