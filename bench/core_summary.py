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
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name, size = b["name"].rsplit("/", 1)
        rows.setdefault(name, OrderedDict())[int(size)] = b.get("per_unit", float("nan"))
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
    for name, by_size in labels.items():
        for s, label in sorted(by_size.items()):
            print("  %s/%d: %s" % (name, s, label))
    if extra:
        print()
        print("output records at the largest size: references to unchanged input trees / tokens rebuilt")
        for name, by_size in extra.items():
            s = max(by_size)
            refs, fresh = by_size[s]
            print("  %-36s %6d: %8d refs %8d rebuilt" % (name, s, refs, fresh))


if __name__ == "__main__":
    main()
