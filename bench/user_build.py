#!/usr/bin/env python3
"""What a user waits for: the clean build of their own crate.

bench/user_gen.py writes a user crate (60 serde structs under `#[serde_as]`
and `#[skip_serializing_none]`, a main that round-trips one of each through
serde_json) in three variants: `plain` (the annotations written out by hand,
no macro crate), `calyxo` (this repository's runtime and macros) and `syn`
(the same macros written on syn/quote/proc-macro2, bench/baselines). Each is
built with `cargo build -jN`, dev profile, from a wiped target directory, so
every dependency is built too (serde, serde_derive, serde_json, syn, ... and
the macro crate). The variants alternate, and which goes first rotates.
Reported: medians, and the time each macro crate adds over plain serde; the
ratio calyxo_added / syn_added is the figure of merit.

Every timed build also writes cargo's `--timings` report, from which the
table "where the time goes" takes when the user crate could start (all its
dependencies built), how long its own compile took, and the units of the
macro crates (calyxo_macros' build script runs the C++ compile).

Before timing, every variant is built once and run; the three programs must
print the same JSON, which checks that the macros and the hand-written
annotations agree.
"""

import argparse
import glob
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import user_gen  # noqa: E402

TARGET_RATIO = 1.0  # at -j2
VARIANTS = user_gen.VARIANTS  # plain, calyxo, syn
LABELS = {
    "plain": "plain serde (annotations by hand)",
    "calyxo": "calyxo + calyxo_macros",
    "syn": "syn-based macros (syn full, quote, proc-macro2) + calyxo_adapters",
    "calyxo_before": "calyxo + calyxo_macros, before (--before)",
}


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def env_for(target_dir):
    env = dict(os.environ, CARGO_TARGET_DIR=target_dir)
    env.pop("RUSTC_WRAPPER", None)
    env.pop("CARGO_BUILD_RUSTC_WRAPPER", None)
    return env


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def cargo(args, cwd, target_dir):
    """(wall seconds, CPU seconds of cargo and everything it ran)."""
    cpu = child_cpu()
    start = time.perf_counter()
    proc = subprocess.run(["cargo"] + args, cwd=cwd, env=env_for(target_dir),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout.decode(errors="replace"))
        raise SystemExit("failed in %s: cargo %s" % (cwd, " ".join(args)))
    return wall, child_cpu() - cpu


def unit_times(target_dir):
    """{unit: (start, duration)} from the `--timings` report of a build."""
    reports = glob.glob(os.path.join(target_dir, "cargo-timings", "cargo-timing-*.html"))
    if not reports:
        return {}
    with open(max(reports, key=os.path.getmtime)) as f:
        m = re.search(r"const UNIT_DATA = (\[.*?\n\]);", f.read(), re.S)
    units = {}
    for u in json.loads(m.group(1)) if m else []:
        name = u["name"]
        if u.get("mode") == "run-custom-build":
            name += " build script (run)"
        elif "build-script" in u.get("target", ""):
            name += " build script (build)"
        elif name.startswith("bench_user_"):
            name = "user crate"
        units[name] = (u["start"], u["duration"])
    return units


# Rows of the table "where the time goes": (label, unit, what).
DETAIL_ROWS = [
    ("user crate starts (dependencies ready)", "user crate", "start"),
    ("user crate compile", "user crate", "duration"),
    ("calyxo_macros build script (C++ core)", "calyxo_macros build script (run)", "duration"),
    ("calyxo_macros", "calyxo_macros", "duration"),
    ("calyxo runtime (re-exports)", "calyxo", "duration"),
    ("calyxo_adapters", "calyxo_adapters", "duration"),
    ("bench_syn_serde_as", "bench_syn_serde_as", "duration"),
    ("runtime shim (plain)", "bench_syn_serde_as_runtime", "duration"),
    ("syn peer's runtime root", "bench_syn_full_runtime", "duration"),
    ("syn", "syn", "duration"),
    ("serde_derive", "serde_derive", "duration"),
    ("serde", "serde", "duration"),
]


def check(work, target_prefix, variants):
    """Builds and runs each variant once; their outputs must agree."""
    outputs = {}
    for v in variants:
        crate = os.path.join(work, v)
        target = "%s-%s" % (target_prefix, v)
        cargo(["build", "-q", "--offline"], crate, target)
        exe = os.path.join(target, "debug", "bench_user_%s" % v)
        outputs[v] = subprocess.run([exe], check=True, stdout=subprocess.PIPE).stdout
        shutil.rmtree(target, ignore_errors=True)
    if len(set(outputs.values())) != 1:
        raise SystemExit("the variants print different JSON: %s"
                         % ", ".join("%s %d bytes" % (v, len(o)) for v, o in outputs.items()))
    return len(outputs["plain"].splitlines())


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--jobs", default="2,15", help="comma-separated -j values")
    p.add_argument("--workdir", required=True, help="where the user crates are written")
    p.add_argument("--target-prefix", required=True)
    p.add_argument("--json")
    p.add_argument("--before", help="a checkout of the repository to measure beside this one")
    a = p.parse_args()
    jobs = [int(j) for j in a.jobs.split(",")]
    global VARIANTS
    if a.before:
        a.before = os.path.abspath(a.before)
        VARIANTS = VARIANTS + ["calyxo_before"]

    user_gen.write(a.workdir, ROOT, a.before)
    for v in VARIANTS:  # resolve once, outside the timed builds
        cargo(["generate-lockfile", "--offline"], os.path.join(a.workdir, v), "%s-%s" % (a.target_prefix, v))
    lines = check(a.workdir, a.target_prefix, VARIANTS)
    print("user crate: %d structs; the %d variants print the same %d JSON documents"
          % (user_gen.STRUCTS, len(VARIANTS), lines), flush=True)

    times = {j: {v: [] for v in VARIANTS} for j in jobs}
    loads = {j: [] for j in jobs}
    units = {j: {v: [] for v in VARIANTS} for j in jobs}
    cpus = {j: {v: [] for v in VARIANTS} for j in jobs}
    for r in range(a.runs):
        for j in jobs:
            k = (r * len(jobs) + jobs.index(j)) % len(VARIANTS)
            for v in VARIANTS[k:] + VARIANTS[:k]:
                target = "%s-%s" % (a.target_prefix, v)
                shutil.rmtree(target, ignore_errors=True)
                before = load()
                t, c = cargo(["build", "-j%d" % j, "--offline", "--timings"], os.path.join(a.workdir, v), target)
                loads[j].append(before)
                times[j][v].append(t)
                cpus[j][v].append(c)
                units[j][v].append(unit_times(target))
                print("  run %d  -j%-2d  %-50s %6.1f s  (CPU %5.1f s, load before %.1f)"
                      % (r + 1, j, LABELS[v], t, c, before), flush=True)
    for v in VARIANTS:
        shutil.rmtree("%s-%s" % (a.target_prefix, v), ignore_errors=True)

    result = {"structs": user_gen.STRUCTS, "runs": {}, "median": {}, "added": {}, "ratio": {},
              "load_before_build": {}}
    print()
    print("| build | " + " | ".join("-j%d median (runs)" % j for j in jobs) + " |")
    print("|---|" + "---:|" * len(jobs))
    med = {j: {v: statistics.median(times[j][v]) for v in VARIANTS} for j in jobs}
    for v in VARIANTS:
        cells = ["%.1f s (%s)" % (med[j][v], ", ".join("%.1f" % t for t in times[j][v])) for j in jobs]
        print("| %s | %s |" % (LABELS[v], " | ".join(cells)))
    macro_variants = [v for v in VARIANTS if v != "plain"]
    added = {j: {v: med[j][v] - med[j]["plain"] for v in macro_variants} for j in jobs}
    for v in macro_variants:
        print("| added by %s | %s |" % (v, " | ".join("%+.1f s" % added[j][v] for j in jobs)))
    ratios = {}
    for j in jobs:
        s = added[j]["syn"]
        ratios[j] = added[j]["calyxo"] / s if s > 0 else None
    print("| calyxo added ÷ syn added | %s |"
          % " | ".join("**%.2f**" % ratios[j] if ratios[j] is not None else "n/a" for j in jobs))
    if "calyxo_before" in VARIANTS:
        print("| before: calyxo added ÷ syn added | %s |" % " | ".join(
            "%.2f" % (added[j]["calyxo_before"] / added[j]["syn"]) if added[j]["syn"] > 0 else "n/a"
            for j in jobs))
    print("| load average before the builds | %s |"
          % " | ".join("%.1f–%.1f" % (min(loads[j]), max(loads[j])) for j in jobs))
    # CPU time depends less on the other load of a shared machine than wall time.
    cpu_med = {j: {v: statistics.median(cpus[j][v]) for v in VARIANTS} for j in jobs}
    print()
    print("| CPU time (user + system, all processes) | " + " | ".join("-j%d median" % j for j in jobs) + " |")
    print("|---|" + "---:|" * len(jobs))
    for v in VARIANTS:
        print("| %s | %s |" % (LABELS[v], " | ".join("%.1f s" % cpu_med[j][v] for j in jobs)))
    cpu_added = {j: {v: cpu_med[j][v] - cpu_med[j]["plain"] for v in macro_variants} for j in jobs}
    for v in macro_variants:
        print("| added by %s | %s |" % (v, " | ".join("%+.1f s" % cpu_added[j][v] for j in jobs)))
    print("| calyxo added ÷ syn added | %s |" % " | ".join(
        "%.2f" % (cpu_added[j]["calyxo"] / cpu_added[j]["syn"]) if cpu_added[j]["syn"] > 0 else "n/a"
        for j in jobs))
    result["cpu_added"] = {"j%d" % j: cpu_added[j] for j in jobs}
    print()
    print("Where the time goes (medians of cargo's --timings, seconds from the start of the build):")
    print()
    cols = [(j, v) for j in jobs for v in VARIANTS]
    print("| unit | " + " | ".join("%s -j%d" % (v, j) for j, v in cols) + " |")
    print("|---|" + "---:|" * len(cols))
    detail = {}
    for label, unit, what in DETAIL_ROWS:
        cells = []
        for j, v in cols:
            vals = [u[unit][0 if what == "start" else 1] for u in units[j][v] if unit in u]
            m = statistics.median(vals) if vals else None
            detail.setdefault("j%d" % j, {}).setdefault(v, {})[label] = m
            cells.append("%.1f" % m if m is not None else "")
        if any(cells):
            print("| %s | %s |" % (label, " | ".join(cells)))
    result["detail"] = detail
    result["units"] = {"j%d" % j: units[j] for j in jobs}
    print()
    if 2 in ratios and ratios[2] is not None:
        print("ratio at -j2: %.2f  (target <= %.1f: %s)"
              % (ratios[2], TARGET_RATIO, "ok" if ratios[2] <= TARGET_RATIO else "MISSED"))
    for j in jobs:
        key = "j%d" % j
        result["runs"][key] = times[j]
        result["median"][key] = med[j]
        result["added"][key] = added[j]
        result["ratio"][key] = ratios[j]
        result["load_before_build"][key] = loads[j]
        result.setdefault("cpu", {})[key] = cpus[j]
    if a.json:
        with open(a.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
