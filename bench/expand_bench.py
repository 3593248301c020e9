#!/usr/bin/env python3
"""Times macro expansion inside the compiler for every variant of the crate
that gen.py writes, and prints each macro's overhead as ratios to the floors.

One timing run is one `rustc -Z time-passes --emit=metadata` invocation; the
`macro_expand_crate` line is read, together with the compiler's peak RSS
(from wait4). Runs are interleaved round by round across the variants, so
that drift of the machine hits every variant alike; the median is reported.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import gen

PASS_RE = re.compile(r"time:\s+([0-9.]+);\s+rss:\s+(\d+)MB\s+->\s+(\d+)MB\s+\(\s*[+-]?\d+MB\)\s+(\S+)")

# Reported as macros (the rest are references).
MACROS = ["serde_as", "skip_serializing_none", "apply", "serialize_display", "deserialize_fromstr"]
DIAGNOSTICS = ["consume_marker", "probe_walk", "probe_text", "probe_rebuild", "untouched_serde_as_output"]
TARGET_VS_UNTOUCHED = 2.5
TARGET_VS_SYN = 0.35
TARGET_PEAK_RSS = 1.10


def run_rustc(cmd, env):
    """Runs one compile; returns ({pass: seconds}, RSS after expansion in MB)."""
    proc = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = proc.stderr
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit("rustc failed: %s" % " ".join(cmd))
    passes = {}
    rss_after = {}
    for line in err.decode(errors="replace").splitlines():
        m = PASS_RE.search(line)
        if m:
            passes[m.group(4)] = float(m.group(1))
            rss_after[m.group(4)] = int(m.group(3))
    return passes, rss_after.get("macro_expand_crate", 0)


def peak_rss_mb(cmd, env):
    """Peak RSS of one compile in MB (a separate run: Popen reaps its child,
    so wait4 is called directly here)."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execvpe(cmd[0], cmd, env)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit("rustc failed: %s" % " ".join(cmd))
    return usage.ru_maxrss / 1024.0


def instructions(cmd, env):
    """User-space instructions of one compile (perf stat), or None without
    perf. Not blurred by the machine's load, unlike time; counts the whole
    compile, not only expansion."""
    if not shutil.which("perf"):
        return None
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        out = f.name
    try:
        proc = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "-o", out, "--"] + cmd,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if proc.returncode != 0:
            return None
        for line in open(out):
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                return int(fields[0])
    finally:
        os.unlink(out)
    return None


CALLGRIND_RE = re.compile(r"Collected\s*:\s*(\d+)")


def instructions_valgrind(cmd, env):
    """Instructions of one compile counted by valgrind (all threads, user
    space), for machines without hardware counters: exact and repeatable,
    about 50 times slower than a plain compile."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                           "--callgrind-out-file=/dev/null"] + cmd,
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        return None
    counts = CALLGRIND_RE.findall(proc.stderr.decode(errors="replace"))
    return sum(int(c) for c in counts) if counts else None


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--workdir", required=True)
    p.add_argument("--calyxo-rlib", required=True)
    p.add_argument("--calyxo-deps", required=True)
    p.add_argument("--extern", action="append", default=[], help="name=path of a baseline macro crate")
    p.add_argument("--syn-opt", help="the syn_roundtrip macro built at opt-level 3 (a reference row)")
    p.add_argument("--opt-calyxo-rlib", help="calyxo with calyxo_macros built at opt-level 3 (a reference row)")
    p.add_argument("--opt-calyxo-deps")
    p.add_argument("--before-calyxo-rlib",
                   help="calyxo of an earlier tree (dev profile): its macros get rows of their own")
    p.add_argument("--before-calyxo-deps")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--structs", type=int, default=400)
    p.add_argument("--fields", type=int, default=40)
    p.add_argument("--json", help="write the results here")
    p.add_argument("--valgrind", action="store_true",
                   help="count instructions with valgrind (in parallel) where perf has no counters")
    p.add_argument("--variant", action="append", default=[],
                   help="time only this variant (repeatable; the floors are always timed)")
    a = p.parse_args()

    os.makedirs(a.workdir, exist_ok=True)
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    externs = dict(e.split("=", 1) for e in a.extern)

    # (name, source variant, calyxo rlib, calyxo deps, extern overrides)
    specs = [(v, v, a.calyxo_rlib, a.calyxo_deps, {}) for v in gen.VARIANTS]
    if a.syn_opt:
        i = [s[0] for s in specs].index("syn_roundtrip") + 1
        specs.insert(i, ("syn_roundtrip_opt3", "syn_roundtrip", a.calyxo_rlib, a.calyxo_deps,
                         {"bench_syn_roundtrip": a.syn_opt}))
    if a.opt_calyxo_rlib:
        i = [s[0] for s in specs].index("deserialize_fromstr") + 1
        specs.insert(i, ("serde_as_opt3", "serde_as", a.opt_calyxo_rlib, a.opt_calyxo_deps, {}))
    if a.before_calyxo_rlib:
        for m in MACROS:
            if m == "serde_as_unchecked":
                continue
            i = [s[0] for s in specs].index(m) + 1
            specs.insert(i, (m + "_before", m, a.before_calyxo_rlib, a.before_calyxo_deps, {}))
    if a.variant:
        keep = set(a.variant) | {"none", "untouched", "syn_roundtrip"}
        specs = [s for s in specs if s[0] in keep]
    variants = [s[0] for s in specs]
    cmds = {}
    for v, source_variant, rlib, deps, overrides in specs:
        src = os.path.join(a.workdir, "%s.rs" % source_variant)
        if v == source_variant:
            with open(src, "w") as f:
                gen.generate(source_variant, a.structs, a.fields, f)
        ext = dict(externs)
        ext.update(overrides)
        cmds[v] = gen.rustc_command(v, src, os.path.join(a.workdir, "%s.rmeta" % v), rlib, deps,
                                    ["%s=%s" % e for e in sorted(ext.items())], extra=["-Z", "time-passes"])

    # Each variant's compile, for profiling one by hand.
    with open(os.path.join(a.workdir, "commands.json"), "w") as f:
        json.dump(cmds, f, indent=1)

    print("expansion: %d structs x %d fields = %d annotated fields, %d runs per variant"
          % (a.structs, a.fields, a.structs * a.fields, a.runs), flush=True)
    expand = {v: [] for v in variants}
    total = {v: [] for v in variants}
    rss_exp = {v: [] for v in variants}
    peak = {v: [] for v in variants}
    # One untimed warm-up round (page cache, dynamic loader).
    for v in variants:
        run_rustc(cmds[v], env)
    for r in range(a.runs):
        for v in variants:
            passes, rss = run_rustc(cmds[v], env)
            expand[v].append(passes["macro_expand_crate"])
            total[v].append(passes["total"])
            rss_exp[v].append(rss)
        print("  round %d/%d done" % (r + 1, a.runs), flush=True)
    instr = {}
    for v in variants:
        for _ in range(2):
            peak[v].append(peak_rss_mb(cmds[v], env))
        instr[v] = instructions(cmds[v], env)
    # With valgrind, also the compile stopped after expansion and name
    # resolution (-Z no-analysis): the macro's own share, without the
    # type-checking of what it generated.
    instr_exp = {}
    if a.valgrind:
        # (table, variant, command): every variant stopped after expansion,
        # and the whole compile where perf gave no count.
        jobs = [(instr_exp, v, cmds[v] + ["-Z", "no-analysis"]) for v in variants]
        jobs += [(instr, v, cmds[v]) for v in variants if instr[v] is None]
        with concurrent.futures.ThreadPoolExecutor(max(1, (os.cpu_count() or 2) - 1)) as pool:
            counts = list(pool.map(lambda j: instructions_valgrind(j[2], env), jobs))
        for (table, v, _), n in zip(jobs, counts):
            table[v] = n
    have_exp = bool(instr_exp) and all(instr_exp[v] is not None for v in variants)
    have_instr = all(instr[v] is not None for v in variants)

    med = {v: statistics.median(expand[v]) for v in variants}
    base = med["none"]
    over = {v: med[v] - base for v in variants}
    floor_u = over["untouched"]
    floor_s = over["syn_roundtrip"]

    def label(v):
        return {
            "syn_roundtrip": "syn_roundtrip (syn 1.x, dev)",
            "syn_roundtrip_opt3": "syn_roundtrip (syn 1.x, opt-level 3)",
            "serde_as_opt3": "serde_as (adapter at opt-level 3)",
        }.get(v, v[: -len("_before")] + " (before)" if v.endswith("_before") else v)

    print()
    print("macro_expand_crate, median; overhead = variant - none; /untouched and /syn = overhead ratios")
    if have_instr:
        print("instr: extra user-space instructions of the whole compile over none (millions), and its ratios")
    if have_exp:
        print("exp M: the same, compile stopped after expansion (-Z no-analysis), and its ratio to syn 1.x")
    print("%-34s %9s %9s %8s %8s %7s %8s %8s" % (
        "variant", "expand s", "overhead", "/untouch", "/syn1.x", "spread", "rss@exp", "peak MB")
        + ("%9s %8s %8s" % ("instr M", "/untouch", "/syn1.x") if have_instr else "")
        + ("%8s %8s" % ("exp M", "/syn1.x") if have_exp else ""))
    rows = []
    di = {v: instr[v] - instr["none"] for v in variants} if have_instr else {}
    de = {v: instr_exp[v] - instr_exp["none"] for v in variants} if have_exp else {}
    for v in variants:
        if v in MACROS[:1] or v == DIAGNOSTICS[0]:
            print("-" * (96 + (28 if have_instr else 0) + (17 if have_exp else 0)))
        spread = (max(expand[v]) - min(expand[v])) / med[v] * 100 if med[v] else 0.0
        ru = over[v] / floor_u if floor_u > 0 else float("nan")
        rs = over[v] / floor_s if floor_s > 0 else float("nan")
        pk = statistics.median(peak[v])
        line = "%-34s %9.3f %9.3f %8.2f %8.3f %6.0f%% %8d %8.0f" % (
            label(v), med[v], over[v], ru, rs, spread, statistics.median(rss_exp[v]), pk)
        if have_instr:
            line += " %9.0f %8.2f %8.3f" % (di[v] / 1e6, di[v] / di["untouched"], di[v] / di["syn_roundtrip"])
        if have_exp:
            line += " %8.0f %8.3f" % (de[v] / 1e6, de[v] / de["syn_roundtrip"])
        print(line)
        rows.append({
            "variant": v, "expand_median_s": med[v], "expand_runs_s": expand[v],
            "overhead_s": over[v], "ratio_untouched": ru, "ratio_syn": rs,
            "total_median_s": statistics.median(total[v]),
            "rss_after_expansion_mb": statistics.median(rss_exp[v]), "peak_rss_mb": pk,
            "instructions": instr[v], "instructions_expansion": instr_exp.get(v),
        })

    print()
    print("targets: overhead <= %.1fx untouched and <= %.2fx syn 1.x (dev); peak RSS <= %.0f%% of untouched's"
          % (TARGET_VS_UNTOUCHED, TARGET_VS_SYN, TARGET_PEAK_RSS * 100))
    pk_u = statistics.median(peak["untouched"])
    for v in (m for m in MACROS if m in variants):
        ru = over[v] / floor_u if floor_u > 0 else float("nan")
        rs = over[v] / floor_s if floor_s > 0 else float("nan")
        pk = statistics.median(peak[v]) / pk_u
        print("  %-22s %6.2fx untouched [%s]  %6.3fx syn [%s]  peak RSS %5.1f%% of untouched [%s]" % (
            v, ru, "ok" if ru <= TARGET_VS_UNTOUCHED else "MISSED",
            rs, "ok" if rs <= TARGET_VS_SYN else "MISSED",
            pk * 100, "ok" if pk <= TARGET_PEAK_RSS else "MISSED"))

    if a.json:
        with open(a.json, "w") as f:
            json.dump({"structs": a.structs, "fields": a.fields, "runs": a.runs, "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
