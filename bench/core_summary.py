#!/usr/bin/env python3
"""Prints the core benchmark (Google Benchmark JSON) as tables: time per
field or per nesting level at each size, and the ratio of the largest size's
per-unit time to that at size 100 (1.0 = linear)."""

import json
import sys
from collections import OrderedDict


def fmt(seconds):
    if seconds >= 1e-3:
        return "%.2f ms" % (seconds * 1e3)
    if seconds >= 1e-6:
        return "%.2f us" % (seconds * 1e6)
    return "%.0f ns" % (seconds * 1e9)


def main():
    data = json.load(open(sys.argv[1]))
    rows = OrderedDict()
    labels = {}
    extra = {}
    probes = []
    instr = OrderedDict()
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        if b["name"].startswith("stack_probe/"):
            probes.append(b)
            continue
        name, size = b["name"].rsplit("/", 1)
        rows.setdefault(name, OrderedDict())[int(size)] = b.get("per_unit", float("nan"))
        if "instr_per_unit" in b:
            instr.setdefault(name, OrderedDict())[int(size)] = b["instr_per_unit"]
        if b.get("label"):
            labels.setdefault(name, {})[int(size)] = b["label"]
        if "refs" in b:
            extra.setdefault(name, {})[int(size)] = (b["refs"], b["fresh"])
    sizes = sorted({s for r in rows.values() for s in r})
    print("time per unit (field, or nesting level) through calyxo_expand; flat = linear")
    print("%-38s" % "benchmark" + "".join("%12s" % s for s in sizes) + "%10s" % "10k/100")
    for name, r in rows.items():
        vals = [r.get(s) for s in sizes]
        line = "%-38s" % name + "".join("%12s" % (fmt(v) if v is not None else "-") for v in vals)
        if r.get(100) and r.get(max(sizes)):
            line += "%10.2f" % (r[max(sizes)] / r[100])
        print(line)
    if instr:
        print()
        print("user-space instructions per unit (immune to machine load; flat = linear work)")
        print("%-38s" % "benchmark" + "".join("%12s" % s for s in sizes) + "%10s" % "10k/100")
        for name, r in instr.items():
            line = "%-38s" % name + "".join("%12s" % ("%.0f" % r[s] if s in r else "-") for s in sizes)
            if r.get(100) and r.get(max(sizes)):
                line += "%10.2f" % (r[max(sizes)] / r[100])
            print(line)
    for name, by_size in labels.items():
        for s, label in sorted(by_size.items()):
            print("  %s/%d: %s" % (name, s, label))
    if probes:
        print()
        print("stack probes (8 MiB thread, one call each)")
        for b in probes:
            name = b["name"].replace("/iterations:1", "")
            print("  %-36s %9.1f ms  %s" % (name, b["real_time"] if b.get("time_unit") == "ms" else
                                          b["real_time"] / 1e3, b.get("label") or "expanded"))
    if extra:
        print()
        print("output records at the largest size: references to unchanged input trees / tokens rebuilt")
        for name, by_size in extra.items():
            s = max(by_size)
            refs, fresh = by_size[s]
            print("  %-36s %6d: %8d refs %8d rebuilt" % (name, s, refs, fresh))


if __name__ == "__main__":
    main()
