#!/usr/bin/env python3
"""Writes the benchmark crate: K structs of F fields, one variant per macro.

Every field has a doc comment and a `#[serde_as(as = "...")]` annotation, and
the field types cycle through plain, optional, generic, nested, tuple, array
and path types. All variants share the same items; only the attributes on the
structs differ:

  stripped       no annotations, no derive: the crate with nothing to expand
  none           `#[derive(Serialize, Deserialize)]`: annotations declared inert, no macro
  untouched      `#[untouched]` + inert derive (the compiler's floor)
  syn_roundtrip  `#[syn_roundtrip]` + inert derive (the syn floor)
  serde_as, skip_serializing_none, apply        calyxo attribute + inert derive
  serde_as_unchecked  serde_as on items whose fields it does not check
  serialize_display, deserialize_fromstr        calyxo derive + inert derive
  consume_marker  the marker derive serde_as and apply add, alone
  probe_walk, probe_text, probe_rebuild          bridge-cost probes (bench_probe)
  untouched_serde_as_output  `#[untouched]` over serde_as's output, written out

Every struct has hand-written `Display` and `FromStr` impls in every variant,
so that the derive variants type-check and the others carry the same code.
"""

import argparse
import re
import sys

# (field type, serde_as annotation); `T` is the struct's type parameter.
FIELD_KINDS = [
    ("u32", "DisplayFromStr"),  # plain
    ("String", "_"),  # plain
    ("Option<u64>", "Option<DisplayFromStr>"),  # optional
    ("Vec<T>", "Vec<_>"),  # generic
    ("Vec<Option<Vec<u8>>>", "Vec<Option<Vec<_>>>"),  # nested
    ("(u8, String)", "(_, _)"),  # tuple
    ("[u16; 2]", "[_; 2]"),  # array
    ("BTreeMap<String, Vec<u32>>", "BTreeMap<_, Vec<DisplayFromStr>>"),  # path, nested
    ("Option<T>", "Option<_>"),  # optional generic
    ("std::collections::BTreeSet<(i64, bool)>", "std::collections::BTreeSet<(_, _)>"),  # qualified path
]

APPLY_ARGS = (
    'Option => #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")], '
    "Vec<_> => #[serde(default)], "
    "[_; _] => #[serde(default)]"
)

STRUCT_ATTRS = {
    "stripped": [],
    "none": ["#[derive(Serialize, Deserialize)]"],
    "untouched": ["#[bench_untouched::untouched]", "#[derive(Serialize, Deserialize)]"],
    "syn_roundtrip": ["#[bench_syn_roundtrip::syn_roundtrip]", "#[derive(Serialize, Deserialize)]"],
    "serde_as": ["#[calyxo::serde_as]", "#[derive(Serialize, Deserialize)]"],
    # serde_as without its field checks: conversions through another type
    # (`into`, `from`) leave the fields' adapters unused, so none is checked.
    "serde_as_unchecked": ["#[calyxo::serde_as]", "#[derive(Serialize, Deserialize)]",
                           '#[serde(into = "Self", from = "Self")]'],
    "skip_serializing_none": ["#[calyxo::skip_serializing_none]", "#[derive(Serialize, Deserialize)]"],
    "apply": ["#[calyxo::apply(%s)]" % APPLY_ARGS, "#[derive(Serialize, Deserialize)]"],
    "serialize_display": ["#[derive(Serialize, Deserialize, calyxo::SerializeDisplay)]"],
    "deserialize_fromstr": ["#[derive(Serialize, Deserialize, calyxo::DeserializeFromStr)]"],
    # Diagnostics: where the time of a macro call goes.
    "consume_marker": ["#[derive(Serialize, Deserialize, calyxo::__private_consume_serde_as_attributes)]"],
    "probe_walk": ["#[bench_probe::probe_walk]", "#[derive(Serialize, Deserialize)]"],
    "probe_text": ["#[bench_probe::probe_text]", "#[derive(Serialize, Deserialize)]"],
    "probe_rebuild": ["#[bench_probe::probe_rebuild]", "#[derive(Serialize, Deserialize)]"],
    # The untouched floor over the text serde_as outputs (written out here):
    # the cost of serde_as's output without any work to produce it.
    "untouched_serde_as_output": ["#[bench_untouched::untouched]", "#[derive(Serialize, Deserialize)]"],
}


def serde_as_output(ty, as_):
    """The field attributes serde_as leaves and adds for one annotation."""
    adapter = re.sub(r"(?<![\w:])_(?![\w])", "::calyxo::Same", as_)
    attrs = ['#[serde_as(r#as = "%s")]' % as_]
    if ty.startswith("Option<") and as_.startswith("Option<"):
        attrs.append("#[serde(default)]")
    attrs.append('#[serde(with = "::calyxo::As::<%s>")]' % adapter)
    return attrs

def serde_as_checks(kinds):
    """The item serde_as adds after a struct with fields of `kinds`: one
    where-clause predicate per distinct adapter and type, fields naming the
    type parameter left out."""
    predicates = []
    for ty, as_ in kinds:
        if re.search(r"\bT\b", ty):
            continue
        adapter = re.sub(r"(?<![\w:])_(?![\w])", "__S", as_)
        p = "%s: __s<%s> + __d<'static, %s>," % (adapter, ty, ty)
        if p not in predicates:
            predicates.append(p)
    return ("const _: () = { use ::calyxo::SerializeAs as __s; use ::calyxo::DeserializeAs as __d; "
            "use ::calyxo::Same as __S; fn __calyxo_check() where %s {} };" % " ".join(predicates))

VARIANTS = list(STRUCT_ATTRS)


def generate(variant, structs, fields, out):
    w = out.write
    w("// Generated by bench/gen.py (variant %s, %d structs x %d fields).\n" % (variant, structs, fields))
    w("#![allow(dead_code, unused_imports)]\n\n")
    w("use std::collections::BTreeMap;\n")
    w("use std::fmt;\n")
    w("use std::str::FromStr;\n\n")
    # Macros are named by path: a bare `serde_as` would be ambiguous with the
    # inert helper of the same name.
    w("use calyxo::DisplayFromStr;\n")
    if variant != "stripped":
        w("use bench_inert::{Deserialize, Serialize};\n")
    w("\n")
    annotate = variant != "stripped"
    for i in range(structs):
        w("/// Record number %d of the benchmark crate.\n" % i)
        for a in STRUCT_ATTRS[variant]:
            w(a + "\n")
        w("pub struct S%d<T> {\n" % i)
        for j in range(fields):
            ty, as_ = FIELD_KINDS[(i + j) % len(FIELD_KINDS)]
            w("    /// Field %d of record %d, of type `%s`.\n" % (j, i, ty))
            if variant == "untouched_serde_as_output":
                for attr in serde_as_output(ty, as_):
                    w("    %s\n" % attr)
            elif annotate:
                w('    #[serde_as(as = "%s")]\n' % as_)
            w("    pub f%d: %s,\n" % (j, ty))
        w("}\n\n")
        if variant == "untouched_serde_as_output":
            w(serde_as_checks(FIELD_KINDS[(i + j) % len(FIELD_KINDS)] for j in range(fields)) + "\n\n")
        w("impl<T> fmt::Display for S%d<T> {\n" % i)
        w("    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {\n")
        w('        f.write_str("S%d")\n' % i)
        w("    }\n}\n\n")
        w("impl<T> FromStr for S%d<T> {\n" % i)
        w("    type Err = fmt::Error;\n")
        w("    fn from_str(_: &str) -> Result<Self, Self::Err> {\n")
        w("        Err(fmt::Error)\n")
        w("    }\n}\n\n")


def rustc_command(name, src, out, calyxo_rlib, calyxo_deps, externs, extra=()):
    """The rustc command that compiles a generated crate, as `bench_<name>`,
    to metadata only, with calyxo and the baseline macro crates (`externs`:
    `name=path` strings); `extra` goes before the library paths."""
    cmd = ["rustc", "--edition", "2021", "--crate-type", "lib", "--crate-name", "bench_%s" % name,
           "--emit=metadata", "-o", out] + list(extra)
    cmd += ["-L", "dependency=%s" % calyxo_deps, "--extern", "calyxo=%s" % calyxo_rlib]
    for e in externs:
        cmd += ["--extern", e]
    cmd.append(src)
    return cmd


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("variant", choices=VARIANTS)
    p.add_argument("--structs", type=int, default=400)
    p.add_argument("--fields", type=int, default=40)
    p.add_argument("-o", "--output", default="-")
    a = p.parse_args()
    if a.output == "-":
        generate(a.variant, a.structs, a.fields, sys.stdout)
    else:
        with open(a.output, "w") as f:
            generate(a.variant, a.structs, a.fields, f)


if __name__ == "__main__":
    main()
