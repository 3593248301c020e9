#!/usr/bin/env python3
"""Splits the compiler's work by code region for a few variants of the
benchmark crate, and prints each region's extra work over the `none`
variant. Work is counted in user-space instructions (perf record sampling
the instructions event), which the load of a shared machine does not blur
the way it blurs time. Where the machine has no hardware counters (many
virtual machines), it samples CPU time instead and says so.

Regions: the C++ core, calyxo_macros' Rust adapter, the proc_macro client
(the bridge's Rust half inside the macro's shared object, built at
opt-level 0 like the adapter), the Rust standard library code in the macro's
object, the compiler's bridge server, its parser, the rest of the compiler,
the allocator and libc.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import gen

FREQ = 4000
VARIANTS = ["none", "untouched", "syn_roundtrip", "probe_text", "consume_marker", "serialize_display",
            "skip_serializing_none", "serde_as"]


def region(dso, sym):
    if dso.startswith("libcalyxo_macros") or dso.startswith("libbench_"):
        if sym.startswith("calyxo_macros::") or sym.startswith("<calyxo_macros::"):
            return "macro: Rust adapter"
        if "calyxo::" in sym or sym.startswith("std::") or sym.startswith("operator ") or "__gnu_cxx" in sym:
            return "macro: C++ core"
        if "proc_macro" in sym:
            return "macro: proc_macro client"
        if re.match(r"<?(core|alloc|std)::", sym) or sym.startswith("<&") or sym.startswith("<["):
            return "macro: Rust std (opt-level 0)"
        if "syn::" in sym or "quote::" in sym or "proc_macro2::" in sym:
            return "macro: syn/quote"
        return "macro: other"
    if dso.startswith("librustc_driver"):
        if "proc_macro_server" in sym or "bridge::server" in sym or "proc_macro::bridge" in sym:
            return "rustc: bridge server"
        if "rustc_parse" in sym:
            return "rustc: parser"
        if "rustc_span" in sym or "symbol" in sym.lower():
            return "rustc: symbols/spans"
        return "rustc: other"
    if dso == "rustc":
        # The compiler binary holds jemalloc, which also serves the C++
        # core's operator new inside the compiler.
        return "allocator (jemalloc, all)"
    if dso.startswith("libc.so"):
        return "libc (memcpy, ...)"
    return "other"


def instructions_supported():
    r = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u", "true"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    return r.returncode == 0 and b"not supported" not in r.stderr and b"not counted" not in r.stderr


EVENT = "instructions:u"


def profile(cmd, env):
    """{region: instructions (or ns of CPU time)} of one compile."""
    with tempfile.NamedTemporaryFile(suffix=".data", delete=False) as f:
        data = f.name
    try:
        subprocess.run(["perf", "record", "-q", "-F", str(FREQ), "-e", EVENT, "-o", data, "--"] + cmd,
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rep = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "-F", "period,dso,sym",
                              "--sort", "dso,sym"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    finally:
        os.unlink(data)
    out = {}
    line_re = re.compile(r"^\s*(\d+)\s+(\S+)\s+\[[.k]\]\s+(.*?)\s*$")
    for line in rep.stdout.decode(errors="replace").splitlines():
        m = line_re.match(line)
        if not m:
            continue
        r = region(m.group(2), m.group(3))
        out[r] = out.get(r, 0) + int(m.group(1))
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--workdir", required=True)
    p.add_argument("--calyxo-rlib", required=True)
    p.add_argument("--calyxo-deps", required=True)
    p.add_argument("--extern", action="append", default=[])
    p.add_argument("--structs", type=int, default=400)
    p.add_argument("--fields", type=int, default=40)
    a = p.parse_args()
    global EVENT
    unit, scale = "instructions (millions)", 1e6
    if not instructions_supported():
        EVENT = "cpu-clock:u"
        unit, scale = "CPU time (ms; this machine has no instruction counter)", 1e6
    os.makedirs(a.workdir, exist_ok=True)
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    results = {}
    for v in VARIANTS:
        src = os.path.join(a.workdir, "%s.rs" % v)
        if not os.path.exists(src):
            with open(src, "w") as f:
                gen.generate(v, a.structs, a.fields, f)
        cmd = gen.rustc_command(v, src, os.path.join(a.workdir, "%s.perf.rmeta" % v), a.calyxo_rlib,
                                a.calyxo_deps, a.extern)
        results[v] = profile(cmd, env)
    regions = sorted({r for res in results.values() for r in res})
    base = results["none"]
    print("extra %s over the `none` variant, by region (whole compile, user space)" % unit)
    print("%-30s" % "region" + "".join("%13s" % v[:12] for v in VARIANTS[1:]))
    for r in regions:
        print("%-30s" % r + "".join("%13.0f" % ((results[v].get(r, 0) - base.get(r, 0)) / scale) for v in VARIANTS[1:]))
    print("%-30s" % "total" + "".join(
        "%13.0f" % ((sum(results[v].values()) - sum(base.values())) / scale) for v in VARIANTS[1:]))


if __name__ == "__main__":
    sys.exit(main())
