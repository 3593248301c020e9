//! The bridge protocol's Rust constants, as the build script derives them
//! from the core's header: the real header's values, and the header lines
//! the reader refuses.

#[allow(dead_code)] // `generate` is the build script's
#[path = "../../../calyxo_macros/build/protocol.rs"]
mod protocol;

use std::collections::BTreeMap;

const HEADER: &str = include_str!("../../../calyxo_macros/core/bridge/protocol.h");

/// `const NAME: T = V;` lines as name -> (type, value).
fn parsed(rust: &str) -> BTreeMap<String, (String, i64)> {
    let mut out = BTreeMap::new();
    for line in rust.lines() {
        let rest = match line.strip_prefix("const ") {
            Some(r) => r,
            None => continue,
        };
        let (name, rest) = rest.split_once(": ").expect("a typed constant");
        let (ty, value) = rest.split_once(" = ").expect("a value");
        let value = value.trim_end_matches(';').parse().expect("a number");
        assert!(
            out.insert(name.to_string(), (ty.to_string(), value))
                .is_none(),
            "{} defined twice",
            name
        );
    }
    out
}

#[test]
fn every_define_of_the_header_becomes_a_typed_constant() {
    let consts = parsed(&protocol::constants(HEADER).unwrap());
    let defines = HEADER
        .lines()
        .filter(|l| l.starts_with("#define CALYXO_") && l.split_whitespace().count() == 3)
        .count();
    assert_eq!(consts.len(), defines);
    for (name, ty, value) in [
        ("RECORD_IDENT", "u8", 0),
        ("RECORD_TEXT", "u8", 8),
        ("DELIMITER_NONE", "u8", 3),
        ("FLAG_SET", "u8", 1),
        ("SPAN_CALL_SITE", "u32", 0),
        ("MACRO_APPLY", "u32", 5),
        ("MACRO_COUNT", "u32", 6),
        ("STATUS_INTERNAL_ERROR", "i32", 1),
    ] {
        assert_eq!(consts[name], (ty.to_string(), value), "{}", name);
    }
}

#[test]
fn tags_of_one_direction_are_distinct_and_ids_dense() {
    let consts = parsed(&protocol::constants(HEADER).unwrap());
    let common = ["IDENT", "PUNCT", "LITERAL", "OPEN", "CLOSE"];
    for (direction, own) in [
        ("input", &["OPAQUE"][..]),
        ("output", &["REF", "STRING", "MOVE", "TEXT"][..]),
    ] {
        let mut seen = BTreeMap::new();
        for tag in common.iter().chain(own) {
            let value = consts[&format!("RECORD_{}", tag)].1;
            if let Some(other) = seen.insert(value, tag) {
                panic!(
                    "{} records {} and {} share tag {}",
                    direction, other, tag, value
                );
            }
        }
    }
    let mut ids: Vec<i64> = consts
        .iter()
        .filter(|(n, _)| n.starts_with("MACRO_") && n.as_str() != "MACRO_COUNT")
        .map(|(_, v)| v.1)
        .collect();
    ids.sort_unstable();
    assert_eq!(ids, (0..consts["MACRO_COUNT"].1).collect::<Vec<_>>());
}

#[test]
fn malformed_headers_are_refused_with_the_line_named() {
    for (header, error) in [
        (
            "#define CALYXO_RECORD_X 0x1\n",
            "protocol.h: CALYXO_RECORD_X = `0x1` is not a decimal",
        ),
        (
            "#define CALYXO_COLOUR_RED 1\n",
            "protocol.h: CALYXO_COLOUR_RED is in no known group",
        ),
        (
            "#ifndef CALYXO_H\n#define CALYXO_H\n#define OTHER_RECORD 1\n",
            "protocol.h defines no CALYXO_ constants",
        ),
    ] {
        assert_eq!(
            protocol::constants(header).unwrap_err(),
            error,
            "{:?}",
            header
        );
    }
}
