//! Adapters used the way a user writes them: `#[serde_as]` structs mixing
//! several adapters and compositions, read from and written to JSON,
//! bincode and MessagePack, with fields after the adapted ones.

use std::borrow::Cow;
use std::cell::{Cell, RefCell};
use std::cmp::Reverse;
use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::hash::BuildHasherDefault;
use std::num::Wrapping;
use std::ops::{Bound, Range, RangeInclusive};
use std::rc::Rc;
use std::sync::{Arc, Mutex, RwLock};
use std::time::{Duration, SystemTime};

use calyxo::{
    serde_as, BoolAsInt, BoolAsIntLenient, BorrowCow, Bytes, BytesOrText, CommaSeparated,
    DisplayFromStr, FirstKeyWins, FirstOf, MapAsPairs, Millis, NullAsDefault, OrDefault,
    PairsAsMap, Rfc3339, Same, Secs, SingleOrSeq, SingleOrSeqCompact, SkipInvalid,
    SkipInvalidEntries, SpaceSeparated, UniqueElements, UniqueKeys,
};
use serde::{Deserialize, Serialize};

type FixedHasher = BuildHasherDefault<DefaultHasher>;

/// A document where every swallowed error sits before more fields.
#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Report {
    #[serde_as(as = "Vec<OrDefault<DisplayFromStr>>")]
    ports: Vec<u16>,
    #[serde_as(as = "Option<SkipInvalid<DisplayFromStr>>")]
    levels: Option<Vec<u8>>,
    #[serde_as(as = "BTreeMap<DisplayFromStr, CommaSeparated>")]
    groups: BTreeMap<u8, Vec<u32>>,
    #[serde_as(as = "FirstOf<(BoolAsInt, DisplayFromStr)>")]
    enabled: bool,
    #[serde_as(as = "SkipInvalidEntries<DisplayFromStr, Same>")]
    limits: BTreeMap<u8, u8>,
    #[serde_as(as = "Option<Secs>")]
    timeout: Option<Duration>,
    #[serde_as(as = "Vec<Rfc3339>")]
    seen: Vec<SystemTime>,
    #[serde_as(as = "OrDefault")]
    retries: u8,
    name: String,
}

fn report() -> Report {
    Report {
        ports: vec![80, 0, 0],
        levels: Some(vec![1, 3]),
        groups: BTreeMap::from([(1, vec![1, 2]), (2, vec![])]),
        enabled: true,
        limits: BTreeMap::from([(1, 2)]),
        timeout: Some(Duration::from_secs(5)),
        seen: vec![SystemTime::UNIX_EPOCH + Duration::new(1_709_210_096, 500_000_000)],
        retries: 0,
        name: "after".into(),
    }
}

#[test]
fn swallowed_errors_keep_the_rest_of_the_document() {
    // Bad values are nested maps and arrays, so that a reader which stopped
    // early would leave tokens behind for the following fields.
    let json = r#"{
        "ports": ["80", {"a": [1, 2]}, "70000"],
        "levels": ["1", [1, [2, {"x": 3}]], "3"],
        "groups": {"1": "1,2", "2": ""},
        "enabled": "true",
        "limits": {"1": 2, "x": {"deep": [1]}, "2": [3]},
        "timeout": 5,
        "seen": ["2024-02-29T12:34:56.5Z"],
        "retries": {"many": [true]},
        "name": "after"
    }"#;
    assert_eq!(serde_json::from_str::<Report>(json).unwrap(), report());

    // What it writes reads back, in JSON and in MessagePack (array and map
    // forms of the struct).
    let written = serde_json::to_string(&report()).unwrap();
    assert_eq!(serde_json::from_str::<Report>(&written).unwrap(), report());
    let packed = rmp_serde::to_vec(&report()).unwrap();
    assert_eq!(rmp_serde::from_slice::<Report>(&packed).unwrap(), report());
    let packed = rmp_serde::to_vec_named(&report()).unwrap();
    assert_eq!(rmp_serde::from_slice::<Report>(&packed).unwrap(), report());
}

#[test]
fn malformed_input_is_never_swallowed() {
    for json in [
        r#"{"ports":["80",],"name":"x"}"#,
        r#"{"ports":[],"levels":["1",[1,],"3"],"name":"x"}"#,
        r#"{"ports":[],"retries":[1,"#,
    ] {
        assert!(serde_json::from_str::<Report>(json).is_err(), "{}", json);
    }
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Lenient {
    #[serde_as(as = "OrDefault<DisplayFromStr>")]
    n: u8,
    #[serde_as(as = "SkipInvalid")]
    l: Vec<u8>,
    #[serde_as(as = "FirstOf<(Same, DisplayFromStr)>")]
    m: u8,
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Flattened {
    #[serde(flatten)]
    inner: Lenient,
    rest: u8,
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
#[serde(tag = "t")]
enum Tagged {
    A(Lenient),
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
#[serde(untagged)]
enum Untagged {
    A(Lenient),
    B(u8),
}

#[test]
fn buffering_adapters_work_inside_serde_buffered_containers() {
    let lenient = || Lenient {
        n: 0,
        l: vec![1, 2],
        m: 7,
    };
    let flat: Flattened =
        serde_json::from_str(r#"{"n":"x","l":[1,"a",2],"m":"7","rest":3}"#).unwrap();
    assert_eq!(
        flat,
        Flattened {
            inner: lenient(),
            rest: 3
        }
    );
    let tagged: Tagged =
        serde_json::from_str(r#"{"t":"A","n":"x","l":[1,"a",2],"m":"7"}"#).unwrap();
    assert_eq!(tagged, Tagged::A(lenient()));
    let untagged: Untagged = serde_json::from_str(r#"{"n":"x","l":[1,"a",2],"m":"7"}"#).unwrap();
    assert_eq!(untagged, Untagged::A(lenient()));
}

/// Strings and bytes stay borrowed through adapters wherever the input
/// allows it.
#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Borrowing<'a> {
    #[serde_as(as = "SkipInvalid<BorrowCow>")]
    #[serde(borrow)]
    words: Vec<Cow<'a, str>>,
    #[serde_as(as = "OrDefault<BorrowCow>")]
    #[serde(borrow)]
    title: Cow<'a, str>,
    #[serde_as(as = "BTreeMap<BorrowCow, BorrowCow>")]
    #[serde(borrow)]
    labels: BTreeMap<Cow<'a, str>, Cow<'a, str>>,
    #[serde_as(as = "Option<Bytes>")]
    #[serde(borrow)]
    blob: Option<Cow<'a, [u8]>>,
    tail: u8,
}

// The variant is the point, so the Cow itself is taken.
#[allow(clippy::ptr_arg)]
fn is_borrowed<T: ?Sized + ToOwned>(cow: &Cow<'_, T>) -> bool {
    matches!(cow, Cow::Borrowed(_))
}

#[test]
fn borrowing_survives_adapters() {
    let json = r#"{"words":["a",[1],"b\n"],"title":"t","labels":{"k":"v"},"blob":null,"tail":1}"#;
    let doc: Borrowing = serde_json::from_str(json).unwrap();
    assert_eq!(doc.words, ["a", "b\n"]);
    // An escaped string cannot be borrowed; a plain one can.
    assert_eq!(
        doc.words.iter().map(is_borrowed).collect::<Vec<_>>(),
        [true, false]
    );
    assert!(is_borrowed(&doc.title));
    assert!(doc
        .labels
        .iter()
        .all(|(k, v)| is_borrowed(k) && is_borrowed(v)));

    let doc = Borrowing {
        words: vec![],
        title: "t".into(),
        labels: BTreeMap::new(),
        blob: Some(Cow::Borrowed(b"de")),
        tail: 9,
    };
    // MessagePack lends strings and binaries from the input slice.
    let packed = rmp_serde::to_vec(&doc).unwrap();
    let back: Borrowing = rmp_serde::from_slice(&packed).unwrap();
    assert_eq!(back, doc);
    assert!(back.blob.as_ref().map_or(false, is_borrowed));
    assert!(is_borrowed(&back.title));
}

#[cfg(feature = "hex")]
#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct BoolKeys {
    #[serde_as(as = "BTreeMap<BoolAsInt, Same>")]
    strict: BTreeMap<bool, u8>,
    #[serde_as(as = "BTreeMap<Secs, Same>")]
    secs: BTreeMap<Duration, u8>,
    #[serde_as(as = "BTreeMap<calyxo::Hex, Same>")]
    hex: BTreeMap<Vec<u8>, u8>,
}

#[cfg(feature = "hex")]
#[test]
fn adapters_as_json_object_keys_read_back_what_they_write() {
    let keys = BoolKeys {
        strict: BTreeMap::from([(true, 1), (false, 2)]),
        secs: BTreeMap::from([(Duration::from_secs(3), 1)]),
        hex: BTreeMap::from([(vec![1u8, 0xab], 1)]),
    };
    let json = serde_json::to_string(&keys).unwrap();
    assert_eq!(
        json,
        r#"{"strict":{"0":2,"1":1},"secs":{"3":1},"hex":{"01ab":1}}"#
    );
    assert_eq!(serde_json::from_str::<BoolKeys>(&json).unwrap(), keys);
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct LenientBoolKeys {
    #[serde_as(as = "BTreeMap<BoolAsIntLenient, Same>")]
    flags: BTreeMap<bool, u8>,
}

#[test]
fn lenient_bool_as_json_object_key_reads_back() {
    let flags = LenientBoolKeys {
        flags: BTreeMap::from([(true, 1), (false, 2)]),
    };
    let json = serde_json::to_string(&flags).unwrap();
    assert_eq!(json, r#"{"flags":{"0":2,"1":1}}"#);
    assert_eq!(
        serde_json::from_str::<LenientBoolKeys>(&json).unwrap(),
        flags
    );
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct SkippedBoolKeys {
    #[serde_as(as = "SkipInvalidEntries<BoolAsIntLenient, Same>")]
    flags: BTreeMap<bool, u8>,
}

#[test]
fn skip_invalid_entries_keeps_lenient_bool_keys() {
    let flags: SkippedBoolKeys = serde_json::from_str(r#"{"flags":{"1":5,"0":6,"x":7}}"#).unwrap();
    assert_eq!(flags.flags, BTreeMap::from([(true, 5), (false, 6)]));
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct DefaultedKeys {
    #[serde_as(as = "BTreeMap<OrDefault, Same>")]
    plain: BTreeMap<u8, String>,
    #[serde_as(as = "SkipInvalidEntries<OrDefault, Same>")]
    skipping: BTreeMap<u8, u8>,
}

#[test]
fn or_default_map_keys_keep_their_values() {
    let json = r#"{"plain":{"1":"a","2":"b"},"skipping":{"1":1,"x":2,"3":3}}"#;
    let keys: DefaultedKeys = serde_json::from_str(json).unwrap();
    assert_eq!(
        keys.plain,
        BTreeMap::from([(1, "a".to_string()), (2, "b".to_string())])
    );
    // The key "x" does not read as u8 and falls back to 0.
    assert_eq!(keys.skipping, BTreeMap::from([(0, 2), (1, 1), (3, 3)]));
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Wide {
    #[serde_as(as = "OrDefault")]
    total: i128,
    #[serde_as(as = "SkipInvalid")]
    parts: Vec<u128>,
    #[serde_as(as = "FirstOf<(Same, DisplayFromStr)>")]
    id: i128,
    tail: u8,
}

#[test]
fn buffering_adapters_read_128_bit_integers_from_messagepack() {
    let wide = Wide {
        total: 5,
        parts: vec![1, 2],
        id: -7,
        tail: 1,
    };
    let packed = rmp_serde::to_vec(&wide).unwrap();
    assert_eq!(rmp_serde::from_slice::<Wide>(&packed).unwrap(), wide);
}

#[test]
fn time_adapters_nest_in_options_and_sequences() {
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Times {
        #[serde_as(as = "Option<Rfc3339>")]
        at: Option<SystemTime>,
        #[serde_as(as = "Vec<Millis>")]
        waits: Vec<Duration>,
        #[serde_as(as = "Option<Vec<OrDefault<Secs>>>")]
        maybe: Option<Vec<Duration>>,
        tail: u8,
    }
    let before_epoch = SystemTime::UNIX_EPOCH - Duration::new(5, 250_000_000);
    let cases: &[(&str, Times)] = &[
        (
            r#"{"at":"1969-12-31T23:59:54.75Z","waits":[1500,"2000e-3"],"maybe":[1,-1,"x"],"tail":1}"#,
            Times {
                at: Some(before_epoch),
                waits: vec![Duration::from_millis(1500), Duration::from_millis(2)],
                maybe: Some(vec![Duration::from_secs(1), Duration::ZERO, Duration::ZERO]),
                tail: 1,
            },
        ),
        (
            r#"{"at":null,"waits":[],"maybe":null,"tail":2}"#,
            Times {
                at: None,
                waits: vec![],
                maybe: None,
                tail: 2,
            },
        ),
    ];
    for (json, expected) in cases {
        assert_eq!(
            &serde_json::from_str::<Times>(json).unwrap(),
            expected,
            "{}",
            json
        );
        let packed = rmp_serde::to_vec(expected).unwrap();
        assert_eq!(&rmp_serde::from_slice::<Times>(&packed).unwrap(), expected);
    }
}

#[test]
fn collection_adapters_in_every_format() {
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Streams {
        #[serde_as(as = "SingleOrSeq<DisplayFromStr>")]
        one: Vec<u8>,
        #[serde_as(as = "SingleOrSeqCompact")]
        compact: Vec<String>,
        #[serde_as(as = "PairsAsMap")]
        pairs: Vec<(String, u8)>,
        #[serde_as(as = "MapAsPairs")]
        tuples: BTreeMap<(u8, u8), u8>,
        #[serde_as(as = "UniqueKeys")]
        unique: BTreeMap<String, u8>,
        #[serde_as(as = "FirstKeyWins<DisplayFromStr, Same>")]
        first: HashMap<u8, u8, FixedHasher>,
        #[serde_as(as = "UniqueElements")]
        set: HashSet<u8, FixedHasher>,
        #[serde_as(as = "SpaceSeparated")]
        words: BTreeSet<String>,
        #[serde_as(as = "NullAsDefault")]
        tags: Vec<String>,
        #[serde_as(as = "BytesOrText")]
        raw: Vec<u8>,
        tail: u8,
    }
    let streams = Streams {
        one: vec![1],
        compact: vec!["a".into()],
        pairs: vec![("a".into(), 1), ("a".into(), 2)],
        tuples: BTreeMap::from([((1, 2), 3)]),
        unique: BTreeMap::from([("k".into(), 1)]),
        first: [(1, 1)].into_iter().collect(),
        set: [1, 2].into_iter().collect(),
        words: BTreeSet::from(["é".to_string(), "ü".to_string()]),
        tags: vec![],
        raw: vec![1, 2],
        tail: 9,
    };
    let json = serde_json::to_string(&streams).unwrap();
    assert_eq!(serde_json::from_str::<Streams>(&json).unwrap(), streams);
    let bin = bincode::serialize(&streams).unwrap();
    assert_eq!(bincode::deserialize::<Streams>(&bin).unwrap(), streams);
    let packed = rmp_serde::to_vec(&streams).unwrap();
    assert_eq!(rmp_serde::from_slice::<Streams>(&packed).unwrap(), streams);
}

/// Every composition and field type the catalogue lists, in one struct:
/// this is mostly a compile check that the impls exist and nest.
#[serde_as]
#[derive(Serialize, Deserialize, Debug)]
struct Everything {
    #[serde_as(as = "SingleOrSeq")]
    a1: VecDeque<u8>,
    #[serde_as(as = "SkipInvalid")]
    a2: HashSet<u8, FixedHasher>,
    #[serde_as(as = "SkipInvalidEntries")]
    a3: HashMap<u8, u8, FixedHasher>,
    #[serde_as(as = "UniqueKeys")]
    a4: HashMap<u8, u8, FixedHasher>,
    #[serde_as(as = "MapAsPairs")]
    a5: HashMap<u8, u8, FixedHasher>,
    #[serde_as(as = "PairsAsMap")]
    a6: VecDeque<(u8, u8)>,
    #[serde_as(as = "CommaSeparated")]
    a7: VecDeque<u8>,
    #[serde_as(as = "Bytes")]
    b1: Box<[u8]>,
    #[serde_as(as = "Bytes")]
    b2: [u8; 2],
    #[serde_as(as = "Rc<DisplayFromStr>")]
    c1: Rc<u8>,
    #[serde_as(as = "Arc<DisplayFromStr>")]
    c2: Arc<u8>,
    #[serde_as(as = "Cell<DisplayFromStr>")]
    c3: Cell<u8>,
    #[serde_as(as = "RefCell<DisplayFromStr>")]
    c4: RefCell<u8>,
    #[serde_as(as = "Mutex<DisplayFromStr>")]
    c5: Mutex<u8>,
    #[serde_as(as = "RwLock<DisplayFromStr>")]
    c6: RwLock<u8>,
    #[serde_as(as = "Box<[DisplayFromStr]>")]
    c7: Box<[u8]>,
    #[serde_as(as = "Rc<[DisplayFromStr]>")]
    c8: Rc<[u8]>,
    #[serde_as(as = "Arc<[DisplayFromStr]>")]
    c9: Arc<[u8]>,
    #[serde_as(as = "BinaryHeap<DisplayFromStr>")]
    d1: BinaryHeap<u8>,
    #[serde_as(as = "LinkedList<DisplayFromStr>")]
    d2: LinkedList<u8>,
    #[serde_as(as = "Result<DisplayFromStr, Same>")]
    d3: Result<u8, String>,
    #[serde_as(as = "Bound<DisplayFromStr>")]
    d4: Bound<u8>,
    #[serde_as(as = "Reverse<DisplayFromStr>")]
    d5: Reverse<u8>,
    #[serde_as(as = "Wrapping<DisplayFromStr>")]
    d6: Wrapping<u8>,
    #[serde_as(as = "Range<DisplayFromStr>")]
    d7: Range<u8>,
    #[serde_as(as = "RangeInclusive<DisplayFromStr>")]
    d8: RangeInclusive<u8>,
    #[serde_as(as = "HashMap<DisplayFromStr, Secs>")]
    d9: HashMap<u8, Duration, FixedHasher>,
    #[serde_as(as = "Option<Box<OrDefault<DisplayFromStr>>>")]
    e1: Option<Box<u8>>,
    #[serde_as(as = "(DisplayFromStr, [Millis; 2])")]
    e2: (u8, [Duration; 2]),
    tail: u8,
}

#[test]
fn every_listed_composition_round_trips() {
    let everything = Everything {
        a1: VecDeque::from([1]),
        a2: [2].into_iter().collect(),
        a3: [(3, 3)].into_iter().collect(),
        a4: [(4, 4)].into_iter().collect(),
        a5: [(5, 5)].into_iter().collect(),
        a6: VecDeque::from([(6, 6)]),
        a7: VecDeque::from([7, 7]),
        b1: vec![1].into(),
        b2: [2, 2],
        c1: Rc::new(1),
        c2: Arc::new(2),
        c3: Cell::new(3),
        c4: RefCell::new(4),
        c5: Mutex::new(5),
        c6: RwLock::new(6),
        c7: vec![7].into(),
        c8: vec![8].into(),
        c9: vec![9].into(),
        d1: BinaryHeap::from([1]),
        d2: LinkedList::from([2]),
        d3: Err("three".into()),
        d4: Bound::Excluded(4),
        d5: Reverse(5),
        d6: Wrapping(6),
        d7: 7..8,
        d8: 8..=9,
        d9: [(9, Duration::from_secs(9))].into_iter().collect(),
        e1: Some(Box::new(1)),
        e2: (2, [Duration::from_millis(1), Duration::from_millis(2)]),
        tail: 9,
    };
    let json = serde_json::to_string(&everything).unwrap();
    let back: Everything = serde_json::from_str(&json).unwrap();
    assert_eq!(serde_json::to_string(&back).unwrap(), json);
    let packed = rmp_serde::to_vec(&everything).unwrap();
    let back: Everything = rmp_serde::from_slice(&packed).unwrap();
    assert_eq!(serde_json::to_string(&back).unwrap(), json);
}
