#!/usr/bin/env python3
"""Reads `cargo build --message-format=json` on stdin and prints
`name=path` for every library artifact built (a proc-macro's shared object,
a library's rlib), so that rustc can be given them with `--extern`."""

import json
import sys

for line in sys.stdin:
    line = line.strip()
    if not line.startswith("{"):
        continue
    msg = json.loads(line)
    if msg.get("reason") != "compiler-artifact":
        continue
    target = msg["target"]
    kinds = target.get("kind", [])
    for f in msg.get("filenames", []):
        if ("proc-macro" in kinds and f.endswith(".so")) or ("lib" in kinds and f.endswith(".rlib")):
            print("%s=%s" % (target["name"].replace("-", "_"), f))
