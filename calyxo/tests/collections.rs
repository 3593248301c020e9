//! The collection adapters through serde_json (human-readable), bincode
//! (compact, not self-describing), rmp-serde (self-describing binary) and
//! serde_test (token by token).

use std::borrow::Cow;
use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, VecDeque};
use std::fmt::Debug;
use std::hash::BuildHasherDefault;
use std::marker::PhantomData;
use std::net::Ipv4Addr;

use calyxo::{
    serde_as, BoolAsInt, BoolAsIntLenient, BorrowCow, CommaSeparated, CommaSeparator,
    DeserializeAs, DeserializeAsWrap, DisplayFromStr, FirstKeyWins, FirstOf, MapAsPairs, OrDefault,
    PairsAsMap, Same, Separated, Separator, SerializeAs, SerializeAsWrap, SingleOrSeq,
    SingleOrSeqCompact, SkipInvalid, SkipInvalidEntries, SpaceSeparated, SpaceSeparator,
    UniqueElements, UniqueKeys,
};
use serde::{Deserialize, Deserializer, Serialize, Serializer};
use serde_test::{assert_de_tokens, assert_de_tokens_error, assert_tokens, Configure, Token};

mod common;
use common::{from_json, to_json};

// ---------------------------------------------------------------- helpers

/// A value that serializes and deserializes through the adapter `A` and
/// nothing else, so that JSON texts and token lists show exactly what the
/// adapter writes.
struct Adapted<T, A>(T, PhantomData<A>);

fn adapted<A, T>(value: T) -> Adapted<T, A> {
    Adapted(value, PhantomData)
}

impl<T: Debug, A> Debug for Adapted<T, A> {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: PartialEq, A> PartialEq for Adapted<T, A> {
    fn eq(&self, other: &Self) -> bool {
        self.0 == other.0
    }
}

impl<T, A: SerializeAs<T>> Serialize for Adapted<T, A> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        A::serialize_as(&self.0, serializer)
    }
}

impl<'de, T, A: DeserializeAs<'de, T>> Deserialize<'de> for Adapted<T, A> {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        A::deserialize_as(deserializer).map(adapted)
    }
}

/// Writes `value` through `A`, expects `json`, and reads `json` back into
/// an equal value.
#[track_caller]
fn json_round_trip<A, T>(value: &T, json: &str)
where
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    T: PartialEq + Debug,
{
    assert_eq!(to_json::<A, T>(value), json);
    assert_eq!(&from_json::<A, T>(json).unwrap(), value);
}

/// Writes `value` through `A` with bincode and rmp-serde and reads it back.
#[track_caller]
fn binary_round_trip<A, T>(value: &T)
where
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    T: PartialEq + Debug,
{
    let wrapped = SerializeAsWrap::<T, A>::new(value);
    let bytes = bincode::serialize(&wrapped).unwrap();
    let back: DeserializeAsWrap<T, A> = bincode::deserialize(&bytes).unwrap();
    assert_eq!(&back.into_inner(), value, "bincode");
    let bytes = rmp_serde::to_vec(&wrapped).unwrap();
    let back: DeserializeAsWrap<T, A> = rmp_serde::from_slice(&bytes).unwrap();
    assert_eq!(&back.into_inner(), value, "rmp-serde");
}

/// Writes `value` through `A` with rmp-serde and reads it back.
#[track_caller]
fn rmp_round_trip<A, T>(value: &T)
where
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    T: PartialEq + Debug,
{
    let bytes = rmp_serde::to_vec(&SerializeAsWrap::<T, A>::new(value)).unwrap();
    let back: DeserializeAsWrap<T, A> = rmp_serde::from_slice(&bytes).unwrap();
    assert_eq!(&back.into_inner(), value);
}

fn rmp_read<A, T, W: Serialize>(written: &W) -> Result<T, String>
where
    A: for<'de> DeserializeAs<'de, T>,
{
    let bytes = rmp_serde::to_vec(written).unwrap();
    rmp_serde::from_slice::<DeserializeAsWrap<T, A>>(&bytes)
        .map(DeserializeAsWrap::into_inner)
        .map_err(|err| err.to_string())
}

fn bincode_read<A, T, W: Serialize>(written: &W) -> Result<T, String>
where
    A: for<'de> DeserializeAs<'de, T>,
{
    let bytes = bincode::serialize(written).unwrap();
    bincode::deserialize::<DeserializeAsWrap<T, A>>(&bytes)
        .map(DeserializeAsWrap::into_inner)
        .map_err(|err| err.to_string())
}

fn set<T: Ord>(items: impl IntoIterator<Item = T>) -> BTreeSet<T> {
    items.into_iter().collect()
}

fn map<K: Ord, V>(entries: impl IntoIterator<Item = (K, V)>) -> BTreeMap<K, V> {
    entries.into_iter().collect()
}

fn strings(items: &[&str]) -> Vec<String> {
    items.iter().map(|item| item.to_string()).collect()
}

type Hasher = BuildHasherDefault<DefaultHasher>;

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Point {
    x: i32,
    y: i32,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone, Copy)]
enum Color {
    Red,
    Blue,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Eq, PartialOrd, Ord, Hash, Clone, Copy)]
struct Id(u32);

// ---------------------------------------------------------------- SingleOrSeq

#[test]
fn single_or_seq_reads_a_single_value_or_a_sequence() {
    let cases: &[(&str, Result<Vec<u8>, &str>)] = &[
        ("5", Ok(vec![5])),
        ("[5]", Ok(vec![5])),
        ("[1,2,3]", Ok(vec![1, 2, 3])),
        ("[]", Ok(vec![])),
        // The single value meets the element's own checks.
        ("300", Err("invalid value: integer `300`, expected u8")),
        ("-1", Err("invalid value: integer `-1`, expected u8")),
        // A single value is replayed, and a replayed text reads as a number.
        ("\"5\"", Ok(vec![5])),
        ("\"x\"", Err("invalid type: string \"x\", expected u8")),
        ("{\"a\":1}", Err("invalid type: map, expected u8")),
        ("[1,300]", Err("invalid value: integer `300`, expected u8")),
        ("[1,", Err("EOF while parsing a value")),
    ];
    for (json, expected) in cases {
        let got = from_json::<SingleOrSeq, Vec<u8>>(json);
        match expected {
            Ok(value) => assert_eq!(got.as_ref(), Ok(value), "{}", json),
            Err(message) => {
                let err = got.unwrap_err();
                assert!(err.starts_with(message), "{}: {}", json, err);
            }
        }
    }
    assert_eq!(
        from_json::<SingleOrSeq, VecDeque<u8>>("7").unwrap(),
        VecDeque::from([7])
    );
}

#[test]
fn single_or_seq_hands_every_kind_of_single_value_to_the_element() {
    // Each element type asks for its value in its own way: options, enums
    // spelled as strings, structs as maps, newtypes, text through FromStr.
    assert_eq!(
        from_json::<SingleOrSeq, Vec<Option<u8>>>("null").unwrap(),
        [None]
    );
    assert_eq!(
        from_json::<SingleOrSeq, Vec<Option<u8>>>("4").unwrap(),
        [Some(4)]
    );
    assert_eq!(
        from_json::<SingleOrSeq, Vec<Color>>("\"Blue\"").unwrap(),
        [Color::Blue]
    );
    assert_eq!(
        from_json::<SingleOrSeq, Vec<Point>>(r#"{"x":1,"y":-2}"#).unwrap(),
        [Point { x: 1, y: -2 }]
    );
    assert_eq!(from_json::<SingleOrSeq, Vec<Id>>("9").unwrap(), [Id(9)]);
    assert_eq!(
        from_json::<SingleOrSeq<DisplayFromStr>, Vec<u16>>(r#""25""#).unwrap(),
        [25]
    );
    assert_eq!(
        from_json::<SingleOrSeq, Vec<String>>(r#""a\"b""#).unwrap(),
        ["a\"b"]
    );
    assert!(from_json::<SingleOrSeq, Vec<Point>>(r#"{"x":1}"#)
        .unwrap_err()
        .starts_with("missing field `y`"));
    // A sequence is always the collection itself, never one element.
    assert_eq!(
        from_json::<SingleOrSeq, Vec<Vec<u8>>>("[[1,2]]").unwrap(),
        [vec![1, 2]]
    );
    assert!(from_json::<SingleOrSeq, Vec<Vec<u8>>>("[1,2]").is_err());
}

#[test]
fn single_or_seq_keeps_a_borrowed_single_string_borrowed() {
    let json = r#""plain""#;
    let cows = from_json::<SingleOrSeq<BorrowCow>, Vec<Cow<str>>>(json).unwrap();
    assert!(matches!(cows.as_slice(), [Cow::Borrowed("plain")]));
    let cows = from_json::<SingleOrSeq<BorrowCow>, Vec<Cow<str>>>(r#"["a","b\n"]"#).unwrap();
    assert!(matches!(
        cows.as_slice(),
        [Cow::Borrowed("a"), Cow::Owned(owned)] if owned == "b\n"
    ));
}

#[test]
fn single_or_seq_writes_a_sequence_and_compact_writes_one_element_alone() {
    let cases: &[(&[u8], &str, &str)] = &[
        (&[], "[]", "[]"),
        (&[5], "[5]", "5"),
        (&[1, 2], "[1,2]", "[1,2]"),
    ];
    for &(items, seq, compact) in cases {
        let items = items.to_vec();
        json_round_trip::<SingleOrSeq, _>(&items, seq);
        json_round_trip::<SingleOrSeqCompact, _>(&items, compact);
        // Each reads the other's form.
        assert_eq!(from_json::<SingleOrSeq, Vec<u8>>(compact).unwrap(), items);
        assert_eq!(
            from_json::<SingleOrSeqCompact, Vec<u8>>(seq).unwrap(),
            items
        );
    }
    json_round_trip::<SingleOrSeqCompact<DisplayFromStr>, _>(&VecDeque::from([3u8]), r#""3""#);
}

#[test]
fn single_or_seq_reads_only_the_sequence_from_formats_that_are_not_human_readable() {
    for items in [vec![], vec![5u32], vec![1, 2, 3]] {
        binary_round_trip::<SingleOrSeq, _>(&items);
        // The compact form writes a sequence there, so it reads back.
        binary_round_trip::<SingleOrSeqCompact, _>(&items);
        binary_round_trip::<SingleOrSeqCompact<DisplayFromStr>, _>(&items);
    }
    // A single value is not a sequence; the format says so.
    let err = rmp_read::<SingleOrSeq, Vec<u32>, _>(&5u32).unwrap_err();
    assert!(err.contains("expected a sequence"), "{}", err);
    assert!(bincode_read::<SingleOrSeq, Vec<u32>, _>(&5u32).is_err());
}

#[test]
fn single_or_seq_tokens() {
    let one = || adapted::<SingleOrSeqCompact, _>(vec![7u8]);
    assert_tokens(&one().readable(), &[Token::U8(7)]);
    assert_tokens(
        &one().compact(),
        &[Token::Seq { len: Some(1) }, Token::U8(7), Token::SeqEnd],
    );
    let seq = || adapted::<SingleOrSeq, _>(vec![7u8]);
    assert_tokens(
        &seq().readable(),
        &[Token::Seq { len: Some(1) }, Token::U8(7), Token::SeqEnd],
    );
    assert_de_tokens(&seq().readable(), &[Token::U8(7)]);
    assert_de_tokens(
        &adapted::<SingleOrSeq, _>(vec![Some(7u8)]).readable(),
        &[Token::Some, Token::U8(7)],
    );
    assert_de_tokens(
        &adapted::<SingleOrSeq, _>(vec![Color::Red]).readable(),
        &[Token::UnitVariant {
            name: "Color",
            variant: "Red",
        }],
    );
    assert_de_tokens(
        &adapted::<SingleOrSeq, _>(vec![Id(3)]).readable(),
        &[Token::NewtypeStruct { name: "Id" }, Token::U32(3)],
    );
    assert_de_tokens_error::<serde_test::Compact<Adapted<Vec<u8>, SingleOrSeq>>>(
        &[Token::U8(7)],
        "invalid type: integer `7`, expected a sequence",
    );
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Message {
    #[serde_as(as = "SingleOrSeq")]
    to: Vec<String>,
    #[serde_as(as = "Option<SingleOrSeqCompact<DisplayFromStr>>")]
    ports: Option<Vec<u16>>,
    #[serde_as(as = "Vec<SingleOrSeq>")]
    groups: Vec<Vec<u8>>,
    #[serde_as(as = "BTreeMap<_, SingleOrSeq>")]
    aliases: BTreeMap<String, Vec<String>>,
    after: bool,
}

#[test]
fn single_or_seq_composes_and_leaves_the_rest_of_the_document_alone() {
    let json = r#"{"to":"ann","ports":"25","groups":[1,[2,3],[]],"aliases":{"a":"x","b":["y","z"]},"after":true}"#;
    let message: Message = serde_json::from_str(json).unwrap();
    assert_eq!(
        message,
        Message {
            to: strings(&["ann"]),
            ports: Some(vec![25]),
            groups: vec![vec![1], vec![2, 3], vec![]],
            aliases: map([
                ("a".to_string(), strings(&["x"])),
                ("b".to_string(), strings(&["y", "z"])),
            ]),
            after: true,
        }
    );
    assert_eq!(
        serde_json::to_string(&message).unwrap(),
        r#"{"to":["ann"],"ports":"25","groups":[[1],[2,3],[]],"aliases":{"a":["x"],"b":["y","z"]},"after":true}"#
    );
    let bytes = bincode::serialize(&message).unwrap();
    assert_eq!(bincode::deserialize::<Message>(&bytes).unwrap(), message);
}

// ---------------------------------------------------------------- SkipInvalid

#[test]
fn skip_invalid_drops_the_elements_that_fail() {
    let cases: &[(&str, &[u8])] = &[
        ("[]", &[]),
        ("[1,2]", &[1, 2]),
        // Out of range, wrong type, null, nested values: all dropped, the
        // order of the rest kept.
        (r#"[1,"two",300,-1,2.5,null,[3],{"x":4},true,5]"#, &[1, 5]),
        (r#"["a","b"]"#, &[]),
        ("[3,2,3]", &[3, 2, 3]),
    ];
    for (json, expected) in cases {
        assert_eq!(
            from_json::<SkipInvalid, Vec<u8>>(json).unwrap(),
            *expected,
            "{}",
            json
        );
        assert_eq!(
            from_json::<SkipInvalid, VecDeque<u8>>(json).unwrap(),
            expected.iter().copied().collect::<VecDeque<_>>()
        );
        assert_eq!(
            from_json::<SkipInvalid, BTreeSet<u8>>(json).unwrap(),
            set(expected.iter().copied())
        );
        assert_eq!(
            from_json::<SkipInvalid, HashSet<u8, Hasher>>(json).unwrap(),
            expected.iter().copied().collect::<HashSet<_, Hasher>>()
        );
    }
}

#[test]
fn skip_invalid_still_rejects_what_is_not_a_valid_sequence() {
    let cases: &[(&str, &str)] = &[
        ("5", "invalid type: integer `5`, expected a sequence"),
        (r#"{"a":1}"#, "invalid type: map, expected a sequence"),
        ("[1,2", "EOF while parsing a list"),
        ("[1,}", "expected value"),
    ];
    for (json, message) in cases {
        let err = from_json::<SkipInvalid, Vec<u8>>(json).unwrap_err();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
}

#[test]
fn skip_invalid_composes_with_element_adapters() {
    assert_eq!(
        from_json::<SkipInvalid<DisplayFromStr>, Vec<u16>>(r#"["80","http",443,"443",true]"#)
            .unwrap(),
        [80, 443, 443]
    );
    // Elements are read whole: a struct with one bad field goes entirely.
    assert_eq!(
        from_json::<SkipInvalid, Vec<Point>>(r#"[{"x":1,"y":2},{"x":"one","y":2},{"x":3}]"#)
            .unwrap(),
        [Point { x: 1, y: 2 }]
    );
    assert_eq!(
        from_json::<SkipInvalid, Vec<Option<u8>>>("[1,null,300]").unwrap(),
        [Some(1), None]
    );
    assert_eq!(
        from_json::<SkipInvalid, Vec<Color>>(r#"["Red","Green","Blue"]"#).unwrap(),
        [Color::Red, Color::Blue]
    );
    assert_eq!(
        from_json::<SkipInvalid<SingleOrSeq>, Vec<Vec<u8>>>(r#"[1,[2,3],"x",[4,"y"]]"#).unwrap(),
        [vec![1], vec![2, 3]]
    );
    assert_eq!(
        from_json::<Option<SkipInvalid>, Option<Vec<u8>>>("null").unwrap(),
        None
    );
    json_round_trip::<SkipInvalid<DisplayFromStr>, _>(&vec![1u8, 2], r#"["1","2"]"#);
}

#[test]
fn skip_invalid_borrows_strings_the_format_lends() {
    let cows =
        from_json::<SkipInvalid<BorrowCow>, Vec<Cow<str>>>(r#"["a",1,"b\n",null,"c"]"#).unwrap();
    // A number asked for as text is its text, which no input holds.
    assert!(matches!(
        cows.as_slice(),
        [Cow::Borrowed("a"), Cow::Owned(one), Cow::Owned(escaped), Cow::Borrowed("c")]
            if one == "1" && escaped == "b\n"
    ));
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Readings {
    #[serde_as(as = "SkipInvalid")]
    levels: Vec<u8>,
    after: String,
}

#[test]
fn skip_invalid_across_formats() {
    let readings = Readings {
        levels: vec![1, 2],
        after: "end".to_string(),
    };
    let json = r#"{"levels":[1,{"deep":[1,2,{"x":null}]},2],"after":"end"}"#;
    assert_eq!(serde_json::from_str::<Readings>(json).unwrap(), readings);

    // rmp-serde describes its values, so elements can be buffered.
    let written = (vec![
        serde_json::json!(1),
        serde_json::json!("x"),
        serde_json::json!(2),
    ],);
    assert_eq!(
        rmp_read::<SkipInvalid, Vec<u8>, _>(&written.0).unwrap(),
        [1, 2]
    );
    // Elements are replayed as compact as the format is: an address is four
    // numbers in rmp-serde but a string in JSON.
    let addrs = vec![Ipv4Addr::new(10, 0, 0, 1)];
    rmp_round_trip::<SkipInvalid, _>(&addrs);
    json_round_trip::<SkipInvalid, _>(&addrs, r#"["10.0.0.1"]"#);
    // 128-bit integers are 16-byte binaries in rmp-serde.
    rmp_round_trip::<SkipInvalid, _>(&vec![u128::MAX, 1]);
    rmp_round_trip::<SkipInvalid, _>(&vec![i128::MIN, -1]);
    let bytes = rmp_serde::to_vec(&readings).unwrap();
    assert_eq!(rmp_serde::from_slice::<Readings>(&bytes).unwrap(), readings);

    // bincode does not: writing works, reading is the format's own error.
    let bytes = bincode::serialize(&readings).unwrap();
    let err = bincode::deserialize::<Readings>(&bytes)
        .unwrap_err()
        .to_string();
    assert!(err.contains("deserialize_any"), "{}", err);

    assert_de_tokens(
        &adapted::<SkipInvalid, _>(vec![1u8, 3]).readable(),
        &[
            Token::Seq { len: Some(4) },
            Token::U8(1),
            Token::Str("two"),
            Token::Map { len: Some(1) },
            Token::Str("k"),
            Token::Seq { len: Some(0) },
            Token::SeqEnd,
            Token::MapEnd,
            Token::U64(3),
            Token::SeqEnd,
        ],
    );
}

// ---------------------------------------------------------------- SkipInvalidEntries

#[test]
fn skip_invalid_entries_drops_entries_whose_key_or_value_fails() {
    // JSON keys are strings; integer keys are parsed from them, as serde_json
    // does for its own maps.
    let json = r#"{"1":80,"x":81,"2":"http","3":443,"300":1,"-4":2,"5":{"a":[1]},"6":70000}"#;
    let expected = map([(1u8, 80u16), (3, 443)]);
    assert_eq!(
        from_json::<SkipInvalidEntries, BTreeMap<u8, u16>>(json).unwrap(),
        expected
    );
    assert_eq!(
        from_json::<SkipInvalidEntries, HashMap<u8, u16, Hasher>>(json).unwrap(),
        expected.into_iter().collect::<HashMap<_, _, Hasher>>()
    );
    assert_eq!(
        from_json::<SkipInvalidEntries, BTreeMap<Id, bool>>(r#"{"1":true,"a":false,"2":0}"#)
            .unwrap(),
        map([(Id(1), true)])
    );
    assert_eq!(
        from_json::<SkipInvalidEntries<DisplayFromStr, DisplayFromStr>, BTreeMap<u8, u8>>(
            r#"{"1":"2","x":"3","4":"y","5":6,"7":true}"#
        )
        .unwrap(),
        map([(1, 2), (5, 6)])
    );
    // A repeated key keeps the last valid value.
    assert_eq!(
        from_json::<SkipInvalidEntries, BTreeMap<String, u8>>(r#"{"a":1,"a":2,"b":3,"b":"bad"}"#)
            .unwrap(),
        map([("a".to_string(), 2), ("b".to_string(), 3)])
    );
    assert_eq!(
        from_json::<SkipInvalidEntries, BTreeMap<String, u8>>("{}").unwrap(),
        BTreeMap::new()
    );
    let err = from_json::<SkipInvalidEntries, BTreeMap<String, u8>>("[1]").unwrap_err();
    assert!(
        err.starts_with("invalid type: sequence, expected a map"),
        "{}",
        err
    );
    let err = from_json::<SkipInvalidEntries, BTreeMap<String, u8>>(r#"{"a":1,"b":}"#).unwrap_err();
    assert!(err.starts_with("expected value"), "{}", err);
}

#[test]
fn skip_invalid_entries_reads_keys_through_buffering_and_lenient_adapters() {
    // A key adapter that buffers again, or reads leniently, still sees the
    // JSON key as a key: integer text reads as the integer or bit it says.
    let json = r#"{"1":1,"x":2,"3":3,"300":4}"#;
    assert_eq!(
        from_json::<SkipInvalidEntries<OrDefault, Same>, BTreeMap<u8, u8>>(json).unwrap(),
        // "x" and "300" fall back to 0; the later one wins.
        map([(0, 4), (1, 1), (3, 3)])
    );
    assert_eq!(
        from_json::<SkipInvalidEntries<FirstOf<(Same, Same)>, Same>, BTreeMap<u8, u8>>(json)
            .unwrap(),
        map([(1, 1), (3, 3)])
    );
    let json = r#"{"1":5,"0":6,"x":7,"true":8,"-12":9,"":10}"#;
    assert_eq!(
        from_json::<SkipInvalidEntries<BoolAsIntLenient, Same>, BTreeMap<bool, u8>>(json).unwrap(),
        map([(true, 9), (false, 6)])
    );
    assert_eq!(
        from_json::<SkipInvalidEntries<BoolAsInt, Same>, BTreeMap<bool, u8>>(json).unwrap(),
        map([(true, 5), (false, 6)])
    );
}

#[test]
fn skip_invalid_entries_across_formats() {
    let value = map([(1u8, "a".to_string()), (2, "b".to_string())]);
    json_round_trip::<SkipInvalidEntries, _>(&value, r#"{"1":"a","2":"b"}"#);
    // rmp-serde writes integer keys as integers; they read directly.
    let written = map([
        (1i64, serde_json::json!("a")),
        (300, serde_json::json!("b")),
        (2, serde_json::json!(3)),
    ]);
    assert_eq!(
        rmp_read::<SkipInvalidEntries, BTreeMap<u8, String>, _>(&written).unwrap(),
        map([(1, "a".to_string())])
    );
    rmp_round_trip::<SkipInvalidEntries, _>(&map([(Ipv4Addr::LOCALHOST, Ipv4Addr::UNSPECIFIED)]));
    let err = bincode_read::<SkipInvalidEntries, BTreeMap<u8, String>, _>(&value).unwrap_err();
    assert!(err.contains("deserialize_any"), "{}", err);
    assert_de_tokens(
        &adapted::<SkipInvalidEntries, _>(map([(1u8, 2u8)])).readable(),
        &[
            Token::Map { len: Some(3) },
            Token::U8(1),
            Token::U8(2),
            Token::Str("x"),
            Token::Seq { len: Some(1) },
            Token::Bool(true),
            Token::SeqEnd,
            Token::U8(3),
            Token::Str("y"),
            Token::MapEnd,
        ],
    );
}

// ---------------------------------------------------------------- PairsAsMap

#[test]
fn pairs_as_map_keeps_order_and_repeated_keys() {
    let pairs = vec![
        ("b".to_string(), 1u8),
        ("a".to_string(), 2),
        ("b".to_string(), 3),
    ];
    json_round_trip::<PairsAsMap, _>(&pairs, r#"{"b":1,"a":2,"b":3}"#);
    json_round_trip::<PairsAsMap, _>(&Vec::<(String, u8)>::new(), "{}");
    json_round_trip::<PairsAsMap, _>(
        &pairs.iter().cloned().collect::<VecDeque<_>>(),
        r#"{"b":1,"a":2,"b":3}"#,
    );
    json_round_trip::<PairsAsMap<DisplayFromStr, DisplayFromStr>, _>(
        &vec![(2u32, 20u8), (1, 10)],
        r#"{"2":"20","1":"10"}"#,
    );
    binary_round_trip::<PairsAsMap, _>(&pairs);
    binary_round_trip::<PairsAsMap<Same, DisplayFromStr>, _>(&pairs);

    let err = from_json::<PairsAsMap, Vec<(String, u8)>>(r#"[["a",1]]"#).unwrap_err();
    assert!(
        err.starts_with("invalid type: sequence, expected a map"),
        "{}",
        err
    );
    let err = from_json::<PairsAsMap, Vec<(String, u8)>>(r#"{"a":300}"#).unwrap_err();
    assert!(
        err.starts_with("invalid value: integer `300`, expected u8"),
        "{}",
        err
    );

    assert_tokens(
        &adapted::<PairsAsMap, _>(vec![(1u8, true), (1, false)]),
        &[
            Token::Map { len: Some(2) },
            Token::U8(1),
            Token::Bool(true),
            Token::U8(1),
            Token::Bool(false),
            Token::MapEnd,
        ],
    );
}

// ---------------------------------------------------------------- MapAsPairs

#[test]
fn map_as_pairs_writes_keys_json_cannot_take_as_object_keys() {
    json_round_trip::<MapAsPairs, _>(
        &map([((0u8, 1u8), 'x'), ((2, 0), 'o')]),
        r#"[[[0,1],"x"],[[2,0],"o"]]"#,
    );
    json_round_trip::<MapAsPairs, _>(&BTreeMap::<u8, u8>::new(), "[]");
    json_round_trip::<MapAsPairs<DisplayFromStr, Same>, _>(&map([(7u8, true)]), r#"[["7",true]]"#);
    let by_point: HashMap<Vec<i32>, String, Hasher> =
        [(vec![1, -1], "a".to_string())].into_iter().collect();
    json_round_trip::<MapAsPairs, _>(&by_point, r#"[[[1,-1],"a"]]"#);
    // A repeated key keeps its last value, as serde's maps do.
    assert_eq!(
        from_json::<MapAsPairs, BTreeMap<u8, u8>>("[[1,1],[2,2],[1,3]]").unwrap(),
        map([(1, 3), (2, 2)])
    );
}

#[test]
fn map_as_pairs_rejects_malformed_pairs() {
    let cases: &[(&str, &str)] = &[
        ("[[]]", "invalid length 0, expected a key-value pair"),
        ("[[1]]", "invalid length 1, expected a key-value pair"),
        ("[[1,2,3]]", "trailing characters"),
        (
            "[1]",
            "invalid type: integer `1`, expected a key-value pair",
        ),
        (
            r#"{"1":2}"#,
            "invalid type: map, expected a sequence of key-value pairs",
        ),
        ("[[1,300]]", "invalid value: integer `300`, expected u8"),
    ];
    for (json, message) in cases {
        let err = from_json::<MapAsPairs, BTreeMap<u8, u8>>(json).unwrap_err();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
}

#[test]
fn map_as_pairs_across_formats() {
    let value = map([((1u8, 2u8), "a".to_string()), ((3, 4), "b".to_string())]);
    binary_round_trip::<MapAsPairs, _>(&value);
    binary_round_trip::<MapAsPairs<Same, DisplayFromStr>, _>(&map([(1u8, 2u8)]));
    // No per-pair length: a pair is a tuple, whose length the type knows.
    assert_eq!(
        bincode::serialize(&SerializeAsWrap::<_, MapAsPairs>::new(&map([(1u8, 2u8)]))).unwrap(),
        [1, 0, 0, 0, 0, 0, 0, 0, 1, 2]
    );
    assert_tokens(
        &adapted::<MapAsPairs, _>(map([(1u8, true)])),
        &[
            Token::Seq { len: Some(1) },
            Token::Tuple { len: 2 },
            Token::U8(1),
            Token::Bool(true),
            Token::TupleEnd,
            Token::SeqEnd,
        ],
    );
}

// ---------------------------------------------------------------- UniqueKeys, FirstKeyWins

#[test]
fn repeated_keys_are_rejected_or_keep_the_first_value() {
    // (input, UniqueKeys, FirstKeyWins); serde's own map keeps the last.
    type Entries = &'static [(&'static str, u8)];
    let cases: &[(&str, Option<Entries>, Entries)] = &[
        ("{}", Some(&[]), &[]),
        (
            r#"{"a":1,"b":2}"#,
            Some(&[("a", 1), ("b", 2)]),
            &[("a", 1), ("b", 2)],
        ),
        (r#"{"a":1,"a":2}"#, None, &[("a", 1)]),
        (r#"{"a":1,"b":2,"a":3,"a":4}"#, None, &[("a", 1), ("b", 2)]),
    ];
    for (json, unique, first) in cases {
        let owned = |entries: &[(&str, u8)]| {
            map(entries.iter().map(|(key, value)| (key.to_string(), *value)))
        };
        let got = from_json::<UniqueKeys, BTreeMap<String, u8>>(json);
        match unique {
            Some(entries) => assert_eq!(got.unwrap(), owned(entries), "{}", json),
            None => {
                let err = got.unwrap_err();
                assert!(err.contains("duplicate key"), "{}: {}", json, err);
            }
        }
        let got = from_json::<UniqueKeys, HashMap<String, u8, Hasher>>(json);
        assert_eq!(got.is_ok(), unique.is_some(), "{}", json);
        assert_eq!(
            from_json::<FirstKeyWins, BTreeMap<String, u8>>(json).unwrap(),
            owned(first),
            "{}",
            json
        );
        assert_eq!(
            from_json::<FirstKeyWins, HashMap<String, u8, Hasher>>(json).unwrap(),
            owned(first).into_iter().collect::<HashMap<_, _, Hasher>>()
        );
    }
}

#[test]
fn repeated_keys_are_judged_after_the_key_adapter() {
    // "1" and "01" are different texts but the same number.
    let json = r#"{"1":"a","01":"b"}"#;
    let err =
        from_json::<UniqueKeys<DisplayFromStr, Same>, BTreeMap<u8, String>>(json).unwrap_err();
    assert!(err.contains("duplicate key at index 1"), "{}", err);
    // The position counts entries from 0, the repeated one's own.
    let err =
        from_json::<UniqueKeys, BTreeMap<String, u8>>(r#"{"a":1,"b":2,"c":3,"b":4}"#).unwrap_err();
    assert!(err.contains("duplicate key at index 3"), "{}", err);
    assert_eq!(
        from_json::<FirstKeyWins<DisplayFromStr, Same>, BTreeMap<u8, String>>(json).unwrap(),
        map([(1, "a".to_string())])
    );
    // The dropped value is still read, so it must be valid.
    let err = from_json::<FirstKeyWins, BTreeMap<String, u8>>(r#"{"a":1,"a":300}"#).unwrap_err();
    assert!(err.starts_with("invalid value: integer `300`"), "{}", err);
    let err = from_json::<UniqueKeys, BTreeMap<String, u8>>("[]").unwrap_err();
    assert!(
        err.starts_with("invalid type: sequence, expected a map"),
        "{}",
        err
    );
}

#[test]
fn repeated_keys_in_binary_formats() {
    let value = map([(1u8, 10u8), (2, 20)]);
    binary_round_trip::<UniqueKeys, _>(&value);
    binary_round_trip::<FirstKeyWins<DisplayFromStr, Same>, _>(&value);
    // A map with a repeated key, as a list of pairs writes it.
    let pairs = vec![(1u8, 10u8), (1, 11)];
    let repeated = SerializeAsWrap::<_, PairsAsMap>::new(&pairs);
    for err in [
        bincode_read::<UniqueKeys, BTreeMap<u8, u8>, _>(&repeated).unwrap_err(),
        rmp_read::<UniqueKeys, BTreeMap<u8, u8>, _>(&repeated).unwrap_err(),
    ] {
        assert!(err.contains("duplicate key"), "{}", err);
    }
    assert_eq!(
        bincode_read::<FirstKeyWins, BTreeMap<u8, u8>, _>(&repeated).unwrap(),
        map([(1, 10)])
    );
    assert_eq!(
        rmp_read::<FirstKeyWins, BTreeMap<u8, u8>, _>(&repeated).unwrap(),
        map([(1, 10)])
    );
    let tokens = [
        Token::Map { len: Some(2) },
        Token::Str("k"),
        Token::U8(1),
        Token::Str("k"),
        Token::U8(2),
        Token::MapEnd,
    ];
    assert_de_tokens(
        &adapted::<FirstKeyWins, _>(map([("k".to_string(), 1u8)])),
        &tokens,
    );
    assert_de_tokens_error::<Adapted<BTreeMap<String, u8>, UniqueKeys>>(
        &tokens,
        "invalid entry: found duplicate key at index 1",
    );
}

// ---------------------------------------------------------------- UniqueElements

#[test]
fn unique_elements_rejects_a_repeated_element() {
    let cases: &[(&str, Option<&[u8]>)] = &[
        ("[]", Some(&[])),
        ("[2,1]", Some(&[1, 2])),
        ("[1,1]", None),
        ("[1,2,3,2]", None),
    ];
    for (json, expected) in cases {
        let tree = from_json::<UniqueElements, BTreeSet<u8>>(json);
        let hash = from_json::<UniqueElements, HashSet<u8, Hasher>>(json);
        match expected {
            Some(items) => {
                assert_eq!(tree.unwrap(), set(items.iter().copied()), "{}", json);
                assert_eq!(
                    hash.unwrap(),
                    items.iter().copied().collect::<HashSet<_, Hasher>>()
                );
            }
            None => {
                for err in [tree.unwrap_err(), hash.unwrap_err()] {
                    assert!(err.contains("duplicate element"), "{}: {}", json, err);
                }
            }
        }
    }
    let err =
        from_json::<UniqueElements<DisplayFromStr>, BTreeSet<u8>>(r#"["1","01"]"#).unwrap_err();
    assert!(err.contains("duplicate element at index 1"), "{}", err);
    let err = from_json::<UniqueElements, BTreeSet<u8>>("[1,2,3,2]").unwrap_err();
    assert!(err.contains("duplicate element at index 3"), "{}", err);
    json_round_trip::<UniqueElements<DisplayFromStr>, _>(&set([1u8, 2]), r#"["1","2"]"#);
    binary_round_trip::<UniqueElements, _>(&set([1u8, 2]));
    for err in [
        bincode_read::<UniqueElements, BTreeSet<u8>, _>(&vec![1u8, 1]).unwrap_err(),
        rmp_read::<UniqueElements, BTreeSet<u8>, _>(&vec![1u8, 1]).unwrap_err(),
    ] {
        assert!(err.contains("duplicate element"), "{}", err);
    }
    assert_de_tokens_error::<Adapted<BTreeSet<u8>, UniqueElements>>(
        &[
            Token::Seq { len: Some(2) },
            Token::U8(1),
            Token::U8(1),
            Token::SeqEnd,
        ],
        "invalid entry: found duplicate element at index 1",
    );
}

// ---------------------------------------------------------------- Separated

/// A separator longer than one byte, outside ASCII.
struct Arrow;

impl Separator for Arrow {
    const SEPARATOR: &'static str = " → ";
}

struct Nothing;

impl Separator for Nothing {
    const SEPARATOR: &'static str = "";
}

#[test]
fn separated_joins_and_splits() {
    let cases: &[(&[u32], &str)] = &[
        (&[], ""),
        (&[7], "7"),
        (&[3, 1, 2], "3,1,2"),
        (&[1, 1], "1,1"),
    ];
    for &(items, text) in cases {
        let json = format!("{:?}", text);
        json_round_trip::<CommaSeparated, _>(&items.to_vec(), &json);
        json_round_trip::<CommaSeparated, _>(
            &items.iter().copied().collect::<VecDeque<_>>(),
            &json,
        );
        binary_round_trip::<CommaSeparated, _>(&items.to_vec());
    }
    json_round_trip::<SpaceSeparated, _>(&strings(&["-v", "--name=x"]), r#""-v --name=x""#);
    json_round_trip::<Separated<Arrow>, _>(&strings(&["日本", "ä", ""]), r#""日本 → ä → ""#);
    // Sets write in their order and drop repeats when read.
    json_round_trip::<CommaSeparated, _>(&set([3u8, 1]), r#""1,3""#);
    assert_eq!(
        from_json::<CommaSeparated, BTreeSet<u8>>(r#""2,2,1""#).unwrap(),
        set([1, 2])
    );
    assert_eq!(
        from_json::<CommaSeparated, HashSet<u8, Hasher>>(r#""2,2""#).unwrap(),
        [2].into_iter().collect::<HashSet<_, Hasher>>()
    );
    // With no separator the whole text is one element.
    assert_eq!(
        from_json::<Separated<Nothing>, Vec<String>>(r#""a,b""#).unwrap(),
        ["a,b"]
    );
    json_round_trip::<Separated<Nothing>, _>(&strings(&["a,b"]), r#""a,b""#);
}

#[test]
fn separated_does_not_escape_or_trim() {
    // Nothing is escaped, so what would not read back is not written: a
    // separator inside an element, a lone empty element, several elements
    // joined by nothing, an element whose end and the separator after it
    // read as a separator of their own.
    struct Double;
    impl calyxo::Separator for Double {
        const SEPARATOR: &'static str = "xx";
    }
    fn write<S: calyxo::Separator>(items: &[&str]) -> String {
        let mut out = Vec::new();
        calyxo::As::<Separated<S>>::serialize(
            &strings(items),
            &mut serde_json::Serializer::new(&mut out),
        )
        .unwrap_err()
        .to_string()
    }
    let cases: &[(String, &str)] = &[
        (
            write::<CommaSeparator>(&["c", "a,b"]),
            r#"the element at index 1 ("a,b") holds the separator ",""#,
        ),
        (
            write::<SpaceSeparator>(&["a b"]),
            r#"the element at index 0 ("a b") holds the separator " ""#,
        ),
        (
            write::<Arrow>(&["→", "a → b"]),
            r#"the element at index 1 ("a → b") holds the separator " → ""#,
        ),
        (
            write::<CommaSeparator>(&[""]),
            "a lone empty element cannot be written",
        ),
        (
            write::<Nothing>(&[""]),
            "a lone empty element cannot be written",
        ),
        (
            write::<Nothing>(&["a", "b"]),
            "an empty separator cannot join more than one element",
        ),
        (
            write::<Double>(&["ax", "b"]),
            r#"the element at index 0 and the separator "xx" after it"#,
        ),
    ];
    for (err, want) in cases {
        assert!(err.starts_with(want), "{}", err);
    }
    // The element quoted in an error is cut short.
    let long = format!("{},", "y".repeat(100));
    let err = write::<CommaSeparator>(&[&long]);
    assert!(
        err.contains(&format!("(\"{}...\")", "y".repeat(64))),
        "{}",
        err
    );
    // Empty elements beside others are kept.
    json_round_trip::<CommaSeparated, _>(&strings(&["", ""]), r#"",""#);
    json_round_trip::<Separated<Double>, _>(&strings(&["a", "", "bx"]), r#""axxxxbx""#);
    assert_eq!(
        from_json::<CommaSeparated, Vec<String>>(r#""""#).unwrap(),
        Vec::<String>::new()
    );
    assert_eq!(
        from_json::<CommaSeparated, Vec<String>>(r#"",""#).unwrap(),
        ["", ""]
    );
    assert_eq!(
        from_json::<CommaSeparated, Vec<String>>(r#"" a, b""#).unwrap(),
        [" a", " b"]
    );
}

#[test]
fn separated_reports_the_element_that_does_not_parse() {
    let cases: &[(&str, &str)] = &[
        (
            r#""1,x""#,
            r#"element at index 1 ("x"): invalid digit found in string"#,
        ),
        (
            r#""1,,2""#,
            r#"element at index 1 (""): cannot parse integer from empty string"#,
        ),
        (
            r#""1, 2""#,
            r#"element at index 1 (" 2"): invalid digit found in string"#,
        ),
        (
            r#""1,300""#,
            r#"element at index 1 ("300"): number too large to fit in target type"#,
        ),
        (
            r#""1,-1""#,
            r#"element at index 1 ("-1"): invalid digit found in string"#,
        ),
        (
            r#""x,1""#,
            r#"element at index 0 ("x"): invalid digit found in string"#,
        ),
        (
            r#""1,2,3,\u00e9""#,
            r#"element at index 3 ("é"): invalid digit found in string"#,
        ),
        (
            "5",
            r#"invalid type: integer `5`, expected a string of elements separated by ",""#,
        ),
        (
            "[1,2]",
            r#"invalid type: sequence, expected a string of elements separated by ",""#,
        ),
    ];
    for (json, message) in cases {
        let err = from_json::<CommaSeparated, Vec<u8>>(json).unwrap_err();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
}

#[test]
fn separated_tokens() {
    let value = adapted::<CommaSeparated, _>(vec![1u8, 2]);
    assert_tokens(&value, &[Token::Str("1,2")]);
    assert_de_tokens(&value, &[Token::BorrowedStr("1,2")]);
    assert_de_tokens(&value, &[Token::String("1,2")]);
    assert_de_tokens(&value, &[Token::Bytes(b"1,2")]);
    assert_de_tokens_error::<Adapted<Vec<u8>, CommaSeparated>>(
        &[Token::Bytes(b"1,\xff")],
        r#"invalid value: byte array, expected a string of elements separated by ",""#,
    );
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Query {
    #[serde_as(as = "Option<CommaSeparated>")]
    ids: Option<Vec<u32>>,
    #[serde_as(as = "Vec<SpaceSeparated>")]
    lines: Vec<Vec<String>>,
    #[serde_as(as = "BTreeMap<DisplayFromStr, CommaSeparated>")]
    by_id: BTreeMap<u8, BTreeSet<char>>,
}

#[test]
fn separated_composes_with_containers() {
    let query = Query {
        ids: Some(vec![1, 2]),
        lines: vec![strings(&["a", "b"]), vec![]],
        by_id: map([(1, set(['x', 'y']))]),
    };
    let json = r#"{"ids":"1,2","lines":["a b",""],"by_id":{"1":"x,y"}}"#;
    assert_eq!(serde_json::to_string(&query).unwrap(), json);
    assert_eq!(serde_json::from_str::<Query>(json).unwrap(), query);
    let bytes = bincode::serialize(&query).unwrap();
    assert_eq!(bincode::deserialize::<Query>(&bytes).unwrap(), query);
}

// ---------------------------------------------------------------- indexmap

#[cfg(feature = "indexmap")]
mod index {
    use super::*;
    use indexmap::{IndexMap, IndexSet};

    fn index_map(entries: &[(&str, u8)]) -> IndexMap<String, u8> {
        entries
            .iter()
            .map(|(key, value)| (key.to_string(), *value))
            .collect()
    }

    #[test]
    fn maps_keep_their_order() {
        let value = index_map(&[("b", 1), ("a", 2)]);
        json_round_trip::<MapAsPairs, _>(&value, r#"[["b",1],["a",2]]"#);
        json_round_trip::<UniqueKeys, _>(&value, r#"{"b":1,"a":2}"#);
        json_round_trip::<FirstKeyWins, _>(&value, r#"{"b":1,"a":2}"#);
        json_round_trip::<SkipInvalidEntries, _>(&value, r#"{"b":1,"a":2}"#);
        binary_round_trip::<MapAsPairs, _>(&value);
        binary_round_trip::<UniqueKeys, _>(&value);

        let json = r#"{"b":1,"x":"bad","a":2,"b":3}"#;
        let err = from_json::<UniqueKeys, IndexMap<String, u8>>(r#"{"b":1,"b":3}"#).unwrap_err();
        assert!(err.contains("duplicate key"), "{}", err);
        assert_eq!(
            from_json::<FirstKeyWins, IndexMap<String, u8>>(r#"{"b":1,"a":2,"b":3}"#).unwrap(),
            value
        );
        // The last value, at the first key's place.
        let skipped = from_json::<SkipInvalidEntries, IndexMap<String, u8>>(json).unwrap();
        assert_eq!(skipped, index_map(&[("b", 3), ("a", 2)]));
        assert!(skipped.keys().eq(["b", "a"]));
    }

    #[test]
    fn sets_keep_their_order() {
        let value: IndexSet<u8> = [3, 1, 2].into_iter().collect();
        json_round_trip::<UniqueElements, _>(&value, "[3,1,2]");
        json_round_trip::<CommaSeparated, _>(&value, r#""3,1,2""#);
        json_round_trip::<SkipInvalid, _>(&value, "[3,1,2]");
        binary_round_trip::<UniqueElements, _>(&value);
        let read = from_json::<SkipInvalid, IndexSet<u8>>(r#"[3,"x",1,3,2]"#).unwrap();
        assert!(read.iter().eq(&[3, 1, 2]));
        let err = from_json::<UniqueElements, IndexSet<u8>>("[3,1,3]").unwrap_err();
        assert!(err.contains("duplicate element"), "{}", err);
        let read = from_json::<SpaceSeparated, IndexSet<String>>(r#""b a b""#).unwrap();
        assert!(read.iter().eq(["b", "a"]));
    }
}

// ---------------------------------------------------------------- smallvec

#[cfg(feature = "smallvec")]
mod small {
    use super::*;
    use smallvec::SmallVec;

    type Small<T> = SmallVec<[T; 2]>;

    #[test]
    fn small_vectors_take_every_sequence_adapter() {
        let one: Small<u8> = SmallVec::from_slice(&[7]);
        let many: Small<u8> = SmallVec::from_slice(&[1, 2, 3]);
        json_round_trip::<SingleOrSeq, _>(&one, "[7]");
        json_round_trip::<SingleOrSeqCompact, _>(&one, "7");
        json_round_trip::<SingleOrSeqCompact, _>(&many, "[1,2,3]");
        assert_eq!(from_json::<SingleOrSeq, Small<u8>>("7").unwrap(), one);
        binary_round_trip::<SingleOrSeqCompact, _>(&one);

        assert_eq!(
            from_json::<SkipInvalid, Small<u8>>(r#"[1,"x",2,300,3]"#).unwrap(),
            many
        );
        json_round_trip::<CommaSeparated, _>(&many, r#""1,2,3""#);
        binary_round_trip::<CommaSeparated, _>(&many);

        let pairs: SmallVec<[(String, u8); 1]> =
            SmallVec::from_vec(vec![("b".to_string(), 1), ("b".to_string(), 2)]);
        json_round_trip::<PairsAsMap, _>(&pairs, r#"{"b":1,"b":2}"#);
        binary_round_trip::<PairsAsMap, _>(&pairs);
    }
}
