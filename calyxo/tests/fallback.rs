//! OrDefault, NullAsDefault and FirstOf through serde's derive, in JSON,
//! bincode, MessagePack and serde_test's token streams. The buffered value
//! these adapters replay is exercised here too: every shape of serde's data
//! model has to survive the buffer.

use std::borrow::Cow;
use std::collections::BTreeMap;
use std::fmt::Debug;

use calyxo::{
    As, BoolAsInt, BorrowCow, DeserializeAs, DisplayFromStr, FirstOf, NullAsDefault, OrDefault,
    Same,
};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Deserializer, Serialize};
use serde_test::{assert_de_tokens, assert_de_tokens_error, assert_tokens, Configure, Token};

#[track_caller]
fn from_json<T: DeserializeOwned>(json: &str) -> T {
    serde_json::from_str(json).unwrap()
}

#[track_caller]
fn json_error<T: DeserializeOwned + Debug>(json: &str) -> String {
    serde_json::from_str::<T>(json).unwrap_err().to_string()
}

/// Accepts only the number `K`, with an error naming it.
struct Only<const K: u32>;

impl<'de, const K: u32> DeserializeAs<'de, u32> for Only<K> {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<u32, D::Error> {
        let n = u32::deserialize(deserializer)?;
        if n == K {
            Ok(n)
        } else {
            Err(serde::de::Error::custom(format!("not {}", K)))
        }
    }
}

/// Ignores the value and reports whether the deserializer it got says it is
/// human-readable.
struct ReportsReadable;

impl<'de> DeserializeAs<'de, bool> for ReportsReadable {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<bool, D::Error> {
        let readable = deserializer.is_human_readable();
        serde::de::IgnoredAny::deserialize(deserializer)?;
        Ok(readable)
    }
}

// ---------------------------------------------------------------- OrDefault

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Around<T> {
    before: u8,
    value: T,
    after: String,
}

#[derive(Deserialize, Debug, PartialEq)]
struct Lenient {
    #[serde(with = "As::<OrDefault>")]
    number: u8,
    #[serde(with = "As::<OrDefault<DisplayFromStr>>")]
    parsed: u16,
    #[serde(with = "As::<OrDefault>")]
    list: Vec<u8>,
}

#[test]
fn or_default_falls_back_and_keeps_reading() {
    // (value of every field, expected number, parsed, list)
    let cases: &[(&str, u8, u16, Vec<u8>)] = &[
        ("null", 0, 0, vec![]),
        (r#""text""#, 0, 0, vec![]),
        // A number asked for as text is its text.
        ("300", 0, 300, vec![]),
        ("-1", 0, 0, vec![]),
        ("1.5", 0, 0, vec![]),
        (r#"{"deep":[1,{"x":[2,3]}],"more":"}"}"#, 0, 0, vec![]),
        ("[1,2,300]", 0, 0, vec![]),
        ("true", 0, 0, vec![]),
        // Text asked for as a number is parsed (formats such as XML hold
        // every value as text).
        (r#""7""#, 7, 7, vec![]),
    ];
    for (value, number, parsed, list) in cases {
        let json = format!(
            r#"{{"before":1,"value":{{"number":{v},"parsed":{v},"list":{v}}},"after":"end"}}"#,
            v = value
        );
        let read: Around<Lenient> = from_json(&json);
        assert_eq!(
            read,
            Around {
                before: 1,
                value: Lenient {
                    number: *number,
                    parsed: *parsed,
                    list: list.clone()
                },
                after: "end".into()
            },
            "{}",
            value
        );
    }

    let good: Lenient = from_json(r#"{"number":7,"parsed":"65535","list":[1,2]}"#);
    assert_eq!(
        good,
        Lenient {
            number: 7,
            parsed: 65535,
            list: vec![1, 2]
        }
    );
    // The text adapter still rejects what it rejects, and an out-of-range
    // text falls back like an out-of-range number.
    let bad: Lenient = from_json(r#"{"number":7,"parsed":"65536","list":[1,2]}"#);
    assert_eq!(bad.parsed, 0);
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Nested {
    #[serde(with = "As::<Vec<OrDefault<DisplayFromStr>>>")]
    list: Vec<u32>,
    #[serde(with = "As::<Option<OrDefault<DisplayFromStr>>>")]
    maybe: Option<u32>,
    #[serde(with = "As::<BTreeMap<Same, OrDefault>>")]
    map: BTreeMap<String, i8>,
}

#[test]
fn or_default_inside_containers() {
    let read: Nested =
        from_json(r#"{"list":["1","x",2,"3"],"maybe":"oops","map":{"a":1,"b":"two","c":128}}"#);
    assert_eq!(
        read,
        Nested {
            list: vec![1, 0, 2, 3],
            maybe: Some(0),
            map: BTreeMap::from([("a".into(), 1), ("b".into(), 0), ("c".into(), 0)]),
        }
    );
    // null is Option's own None; the element adapter never sees it.
    let read: Nested = from_json(r#"{"list":[],"maybe":null,"map":{}}"#);
    assert_eq!(read.maybe, None);
    assert_eq!(
        serde_json::to_string(&read).unwrap(),
        r#"{"list":[],"maybe":null,"map":{}}"#
    );
}

#[test]
fn or_default_does_not_swallow_syntax_errors() {
    let err = json_error::<Around<Lenient>>(r#"{"before":1,"value":{"number":[1,}"#);
    assert!(err.contains("line 1"), "{}", err);
    // A missing field is still missing: the adapter only sees values.
    let err = json_error::<Lenient>(r#"{"number":1,"parsed":"2"}"#);
    assert_eq!(err, "missing field `list` at line 1 column 25");
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Borrowing<'a> {
    #[serde(borrow, with = "As::<OrDefault<BorrowCow>>")]
    text: Cow<'a, str>,
    #[serde(borrow, with = "As::<FirstOf<(BorrowCow, BorrowCow)>>")]
    other: Cow<'a, str>,
}

#[test]
fn buffered_strings_stay_borrowed() {
    let json = r#"{"text":"plain","other":"also"}"#;
    let read: Borrowing = serde_json::from_str(json).unwrap();
    assert!(matches!(read.text, Cow::Borrowed("plain")));
    assert!(matches!(read.other, Cow::Borrowed("also")));

    let escaped: Borrowing = serde_json::from_str(r#"{"text":"a\tb","other":"c"}"#).unwrap();
    assert!(matches!(escaped.text, Cow::Owned(ref s) if s == "a\tb"));
    let wrong: Borrowing = serde_json::from_str(r#"{"text":[5],"other":"c"}"#).unwrap();
    assert_eq!(wrong.text, "");
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Buffered {
    #[serde(with = "As::<OrDefault>")]
    number: u32,
    #[serde(with = "As::<FirstOf<(Same, DisplayFromStr)>>")]
    either: u32,
    #[serde(with = "As::<NullAsDefault>")]
    null: Vec<u8>,
}

#[test]
fn compact_formats() {
    let value = Buffered {
        number: 5,
        either: 6,
        null: vec![7],
    };

    // bincode writes plainly, but cannot be buffered from: its own error.
    let bytes = bincode::serialize(&value).unwrap();
    assert_eq!(bytes, bincode::serialize(&(5u32, 6u32, vec![7u8])).unwrap());
    let err = bincode::deserialize::<Buffered>(&bytes)
        .unwrap_err()
        .to_string();
    assert!(err.contains("deserialize_any"), "{}", err);
    // NullAsDefault alone does not buffer, so bincode reads it back.
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Plain {
        #[serde(with = "As::<NullAsDefault<Vec<DisplayFromStr>>>")]
        null: Vec<u8>,
        tail: u8,
    }
    let plain = Plain {
        null: vec![1, 2],
        tail: 3,
    };
    let bytes = bincode::serialize(&plain).unwrap();
    assert_eq!(bincode::deserialize::<Plain>(&bytes).unwrap(), plain);

    // MessagePack describes itself, so everything buffers.
    let packed = rmp_serde::to_vec(&value).unwrap();
    assert_eq!(rmp_serde::from_slice::<Buffered>(&packed).unwrap(), value);
    let packed = rmp_serde::to_vec(&("x", "6", vec![7u8])).unwrap();
    assert_eq!(
        rmp_serde::from_slice::<Buffered>(&packed).unwrap(),
        Buffered {
            number: 0,
            either: 6,
            null: vec![7],
        }
    );
}

#[test]
fn or_default_tokens() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct T {
        #[serde(with = "As::<OrDefault>")]
        a: u8,
        b: u8,
    }
    assert_tokens(
        &T { a: 1, b: 2 }.readable(),
        &[
            Token::Struct { name: "T", len: 2 },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("b"),
            Token::U8(2),
            Token::StructEnd,
        ],
    );
    assert_de_tokens(
        &T { a: 0, b: 2 }.compact(),
        &[
            Token::Struct { name: "T", len: 2 },
            Token::Str("a"),
            Token::Seq { len: Some(1) },
            Token::Str("no"),
            Token::SeqEnd,
            Token::Str("b"),
            Token::U8(2),
            Token::StructEnd,
        ],
    );
}

// ---------------------------------------------------------------- the buffer itself

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
enum Shape {
    Unit,
    Newtype(u8),
    Tuple(u8, String),
    Struct { x: i64, y: Option<bool> },
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Wrapper(String);

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Marker;

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Everything {
    flag: bool,
    small: i8,
    big: u64,
    float: f64,
    letter: char,
    text: String,
    missing: Option<u8>,
    present: Option<Vec<u8>>,
    unit: (),
    marker: Marker,
    wrapper: Wrapper,
    tuple: (u8, i16),
    shapes: Vec<Shape>,
    map: BTreeMap<u8, String>,
}

fn everything() -> Everything {
    Everything {
        flag: true,
        small: -8,
        big: u64::MAX,
        float: 2.5,
        letter: 'λ',
        text: "t\"x".into(),
        missing: None,
        present: Some(vec![1, 2]),
        unit: (),
        marker: Marker,
        wrapper: Wrapper("w".into()),
        tuple: (1, -2),
        shapes: vec![
            Shape::Unit,
            Shape::Newtype(3),
            Shape::Tuple(4, "four".into()),
            Shape::Struct {
                x: -5,
                y: Some(false),
            },
        ],
        map: BTreeMap::from([(1, "one".into()), (2, "two".into())]),
    }
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Replayed {
    #[serde(with = "As::<FirstOf<(Only<0>, Same)>>")]
    ref_replay: Everything,
    #[serde(with = "As::<OrDefault>")]
    owned_replay: Option<Everything>,
}

// Only<0> never applies to a struct; it is there to make the replay go
// through a failed first attempt.
impl<'de> DeserializeAs<'de, Everything> for Only<0> {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<Everything, D::Error> {
        let _ = serde::de::IgnoredAny::deserialize(deserializer)?;
        Err(serde::de::Error::custom("not this one"))
    }
}
impl calyxo::SerializeAs<Everything> for Only<0> {
    fn serialize_as<S: serde::Serializer>(v: &Everything, s: S) -> Result<S::Ok, S::Error> {
        v.serialize(s)
    }
}

#[test]
fn every_shape_survives_the_buffer() {
    let value = Replayed {
        ref_replay: everything(),
        owned_replay: Some(everything()),
    };
    let json = serde_json::to_string(&value).unwrap();
    assert_eq!(from_json::<Replayed>(&json), value);
    let packed = rmp_serde::to_vec(&value).unwrap();
    assert_eq!(rmp_serde::from_slice::<Replayed>(&packed).unwrap(), value);
    let named = rmp_serde::to_vec_named(&value).unwrap();
    assert_eq!(rmp_serde::from_slice::<Replayed>(&named).unwrap(), value);
}

#[test]
fn buffered_numbers_convert_between_widths() {
    #[derive(Deserialize, Debug, PartialEq)]
    struct Widths {
        #[serde(with = "As::<FirstOf<(Same, Same)>>")]
        float_from_int: f64,
        #[serde(with = "As::<FirstOf<(Same, Same)>>")]
        narrow: i8,
        #[serde(with = "As::<FirstOf<(Same, Same)>>")]
        wide: i128,
    }
    let read: Widths = from_json(r#"{"float_from_int":3,"narrow":-128,"wide":-1}"#);
    assert_eq!(
        read,
        Widths {
            float_from_int: 3.0,
            narrow: -128,
            wide: -1
        }
    );
    let err = json_error::<Widths>(r#"{"float_from_int":3,"narrow":-129,"wide":1}"#);
    assert!(
        err.contains("invalid value: integer `-129`, expected i8"),
        "{}",
        err
    );
}

/// Buffering adapters in key position: a JSON object key is a string,
/// which must still read as the integer or bit the key type asks for.
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct BufferedKeys {
    #[serde(with = "As::<BTreeMap<OrDefault, Same>>")]
    plain: BTreeMap<i8, u8>,
    #[serde(with = "As::<BTreeMap<OrDefault<BoolAsInt>, Same>>")]
    bits: BTreeMap<bool, u8>,
    #[serde(with = "As::<BTreeMap<FirstOf<(Same, Same)>, Same>>")]
    first: BTreeMap<u16, u8>,
    #[serde(with = "As::<BTreeMap<FirstOf<(BoolAsInt, DisplayFromStr)>, Same>>")]
    either: BTreeMap<bool, u8>,
    #[serde(with = "As::<BTreeMap<OrDefault<OrDefault>, Same>>")]
    nested: BTreeMap<u8, u8>,
}

#[test]
fn buffered_map_keys_read_as_keys() {
    type Entries<K> = &'static [(K, u8)];
    // (JSON object of every field, plain, bits, first, either, nested);
    // an empty expectation gives that field an empty object instead.
    type Case = (
        &'static str,
        Entries<i8>,
        Entries<bool>,
        Entries<u16>,
        Entries<bool>,
        Entries<u8>,
    );
    let cases: &[Case] = &[
        (
            r#"{"1":1,"2":2}"#,
            &[(1, 1), (2, 2)],
            &[(false, 2), (true, 1)],
            &[(1, 1), (2, 2)],
            &[],
            &[(1, 1), (2, 2)],
        ),
        (
            r#"{"1":1}"#,
            &[(1, 1)],
            &[(true, 1)],
            &[(1, 1)],
            &[(true, 1)],
            &[(1, 1)],
        ),
        (
            r#"{"-2":2}"#,
            &[(-2, 2)],
            &[(false, 2)],
            &[],
            &[],
            &[(0, 2)],
        ),
        (
            r#"{"0":5}"#,
            &[(0, 5)],
            &[(false, 5)],
            &[(0, 5)],
            &[(false, 5)],
            &[(0, 5)],
        ),
        // Keys that do not read fall back to the default (the last entry
        // for a key wins, as in serde's maps) or fail FirstOf.
        (
            r#"{"300":7}"#,
            &[(0, 7)],
            &[(false, 7)],
            &[(300, 7)],
            &[],
            &[(0, 7)],
        ),
        (
            r#"{"true":8}"#,
            &[(0, 8)],
            &[(false, 8)],
            &[],
            &[(true, 8)],
            &[(0, 8)],
        ),
    ];
    for (object, plain, bits, first, either, nested) in cases {
        let field = |name: &str, skip: bool| {
            if skip {
                format!(r#""{}":{{}}"#, name)
            } else {
                format!(r#""{}":{}"#, name, object)
            }
        };
        let json = format!(
            "{{{},{},{},{},{}}}",
            field("plain", false),
            field("bits", false),
            field("first", first.is_empty()),
            field("either", either.is_empty()),
            field("nested", false),
        );
        let expected = BufferedKeys {
            plain: plain.iter().copied().collect(),
            bits: bits.iter().copied().collect(),
            first: first.iter().copied().collect(),
            either: either.iter().copied().collect(),
            nested: nested.iter().copied().collect(),
        };
        assert_eq!(from_json::<BufferedKeys>(&json), expected, "{}", json);
        // What is written reads back, in JSON and MessagePack.
        let written = serde_json::to_string(&expected).unwrap();
        assert_eq!(from_json::<BufferedKeys>(&written), expected, "{}", written);
        let packed = rmp_serde::to_vec(&expected).unwrap();
        assert_eq!(
            rmp_serde::from_slice::<BufferedKeys>(&packed).unwrap(),
            expected
        );
    }
    let err = json_error::<BufferedKeys>(
        r#"{"plain":{},"bits":{},"first":{"x":1},"either":{},"nested":{}}"#,
    );
    assert!(
        err.starts_with(r#"no alternative matched: (1) invalid type: string "x", expected u16"#),
        "{}",
        err
    );
    // Values read as keys do: replayed text asked for as a number parses.
    #[derive(Deserialize, Debug, PartialEq)]
    struct Values {
        #[serde(with = "As::<BTreeMap<Same, OrDefault>>")]
        map: BTreeMap<String, u8>,
    }
    assert_eq!(
        from_json::<Values>(r#"{"map":{"a":"1","b":"x"}}"#).map,
        BTreeMap::from([("a".to_string(), 1), ("b".to_string(), 0)])
    );
}

#[test]
fn buffered_wide_integers() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Wide {
        #[serde(with = "As::<OrDefault>")]
        signed: i128,
        #[serde(with = "As::<FirstOf<(Same, DisplayFromStr)>>")]
        unsigned: u128,
        #[serde(with = "As::<Vec<OrDefault>>")]
        list: Vec<u128>,
        tail: u8,
    }
    // MessagePack writes 128-bit integers as 16-byte binaries; the buffer
    // replays them as the format reads them.
    for wide in [
        Wide {
            signed: i128::MIN,
            unsigned: u128::MAX,
            list: vec![0, u128::from(u64::MAX) + 1],
            tail: 1,
        },
        Wide {
            signed: -1,
            unsigned: 5,
            list: vec![],
            tail: 2,
        },
    ] {
        let packed = rmp_serde::to_vec(&wide).unwrap();
        assert_eq!(rmp_serde::from_slice::<Wide>(&packed).unwrap(), wide);
    }
    // Bytes of another length are no integer.
    let err = rmp_serde::from_slice::<Wide>(
        &rmp_serde::to_vec(&(0u8, serde_bytes_of(&[1; 15]), [0u8; 0], 1u8)).unwrap(),
    )
    .unwrap_err()
    .to_string();
    assert!(err.starts_with("no alternative matched"), "{}", err);

    // In JSON, 64-bit values read; serde_json itself reads larger numbers
    // as floats, which OrDefault cannot take as i128.
    let read: Wide = from_json(
        r#"{"signed":-9223372036854775808,"unsigned":"340282366920938463463374607431768211455","list":[18446744073709551615],"tail":3}"#,
    );
    assert_eq!(
        (read.signed, read.unsigned, read.list),
        (i64::MIN.into(), u128::MAX, vec![u64::MAX.into()])
    );
    let read: Wide = from_json(
        r#"{"signed":170141183460469231731687303715884105727,"unsigned":0,"list":[],"tail":3}"#,
    );
    assert_eq!(read.signed, 0);

    // A human-readable format does not write integers as bytes, so its
    // 16 bytes stay bytes.
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct One {
        #[serde(with = "As::<OrDefault>")]
        v: i128,
    }
    let tokens = |bytes| {
        [
            Token::Struct {
                name: "One",
                len: 1,
            },
            Token::Str("v"),
            Token::Bytes(bytes),
            Token::StructEnd,
        ]
    };
    assert_de_tokens(&One { v: 0 }.readable(), &tokens(&[0xff; 16]));
    assert_de_tokens(&One { v: -1 }.compact(), &tokens(&[0xff; 16]));
}

/// Bytes, as a format writes `serde_bytes`-style byte strings.
fn serde_bytes_of(bytes: &[u8]) -> impl Serialize + '_ {
    struct AsBytes<'a>(&'a [u8]);
    impl Serialize for AsBytes<'_> {
        fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
            serializer.serialize_bytes(self.0)
        }
    }
    AsBytes(bytes)
}

#[test]
fn buffered_errors_name_the_mismatch() {
    // (json of a FirstOf<(Same, Same)> field of the given type, first error)
    fn first_error<T>(json: &str) -> String
    where
        T: DeserializeOwned + Debug,
    {
        #[derive(Deserialize, Debug)]
        #[serde(bound = "T: Deserialize<'de>")]
        struct One<T> {
            #[serde(with = "As::<FirstOf<(Same, Same)>>")]
            #[allow(dead_code)]
            v: T,
        }
        let err = json_error::<One<T>>(&format!(r#"{{"v":{}}}"#, json));
        let start = err.find("(1) ").unwrap() + 4;
        let end = err.find("; (2)").unwrap();
        err[start..end].to_string()
    }
    let cases = [
        (
            first_error::<(u8, u8)>("[1,2,3]"),
            "invalid length 3, expected 2 elements in sequence",
        ),
        (
            first_error::<[u8; 1]>("[1,2]"),
            "invalid length 2, expected 1 element in sequence",
        ),
        (
            first_error::<Shape>(r#"{"Unit":null,"Newtype":1}"#),
            "invalid value: map, expected a map with a single key",
        ),
        (
            first_error::<Shape>("7"),
            "invalid type: integer `7`, expected a string or a map",
        ),
        (
            first_error::<Shape>(r#"{"Newtype":"x"}"#),
            "invalid type: string \"x\", expected u8",
        ),
        (
            first_error::<Shape>(r#""Tuple""#),
            "invalid type: unit variant, expected tuple variant",
        ),
        (
            first_error::<Shape>(r#"{"Unit":3}"#),
            "invalid type: integer `3`, expected unit variant",
        ),
        (
            first_error::<Marker>("1"),
            "invalid type: integer `1`, expected unit struct Marker",
        ),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}

#[test]
fn buffered_values_keep_the_readable_flag() {
    #[derive(Deserialize, Debug, PartialEq)]
    struct Flags {
        #[serde(with = "As::<FirstOf<(ReportsReadable, Same)>>")]
        top: bool,
        #[serde(with = "As::<OrDefault<Vec<ReportsReadable>>>")]
        nested: Vec<bool>,
        #[serde(with = "As::<OrDefault<Option<ReportsReadable>>>")]
        some: Option<bool>,
    }
    let read: Flags = from_json(r#"{"top":0,"nested":[0,[1]],"some":{"a":1}}"#);
    assert_eq!(
        read,
        Flags {
            top: true,
            nested: vec![true, true],
            some: Some(true)
        }
    );
    let packed = rmp_serde::to_vec(&(0, vec![0, 1], 1)).unwrap();
    let read: Flags = rmp_serde::from_slice(&packed).unwrap();
    assert_eq!(
        read,
        Flags {
            top: false,
            nested: vec![false, false],
            some: Some(false)
        }
    );
}

// ---------------------------------------------------------------- NullAsDefault

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Nullable {
    #[serde(with = "As::<NullAsDefault>")]
    list: Vec<u8>,
    #[serde(with = "As::<NullAsDefault<DisplayFromStr>>")]
    parsed: u32,
    #[serde(with = "As::<Vec<NullAsDefault>>")]
    items: Vec<String>,
}

#[test]
fn null_as_default_in_json() {
    let read: Nullable = from_json(r#"{"list":null,"parsed":null,"items":["a",null]}"#);
    assert_eq!(
        read,
        Nullable {
            list: vec![],
            parsed: 0,
            items: vec!["a".into(), String::new()],
        }
    );
    let value = Nullable {
        list: vec![1],
        parsed: 2,
        items: vec!["x".into()],
    };
    let json = r#"{"list":[1],"parsed":"2","items":["x"]}"#;
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    assert_eq!(from_json::<Nullable>(json), value);

    // Anything but null reads through the adapter, with its errors.
    let cases = [
        (
            r#"{"list":"x","parsed":"1","items":[]}"#,
            "invalid type: string \"x\", expected a sequence at line 1 column 11",
        ),
        (
            r#"{"list":[],"parsed":[1],"items":[]}"#,
            "invalid type: sequence, expected a string at line 1 column 21",
        ),
        (
            r#"{"list":[],"parsed":"-1","items":[]}"#,
            "invalid digit found in string at line 1 column 24",
        ),
    ];
    for (json, want) in cases {
        assert_eq!(json_error::<Nullable>(json), want, "{}", json);
    }
}

#[test]
fn null_as_default_tokens() {
    let head = [
        Token::Struct {
            name: "Nullable",
            len: 3,
        },
        Token::Str("list"),
    ];
    // Unit, None, and a value with or without Some.
    let null_forms: [&[Token]; 2] = [&[Token::Unit], &[Token::None]];
    for null in null_forms {
        let mut tokens = head.to_vec();
        tokens.extend_from_slice(null);
        tokens.extend_from_slice(&[
            Token::Str("parsed"),
            Token::Some,
            Token::Str("0"),
            Token::Str("items"),
            Token::Seq { len: Some(0) },
            Token::SeqEnd,
            Token::StructEnd,
        ]);
        assert_de_tokens(
            &Nullable {
                list: vec![],
                parsed: 0,
                items: vec![],
            }
            .readable(),
            &tokens,
        );
    }
    assert_de_tokens_error::<serde_test::Readable<Nullable>>(
        &[
            Token::Struct {
                name: "Nullable",
                len: 3,
            },
            Token::Str("list"),
            Token::Seq { len: Some(0) },
            Token::SeqEnd,
            Token::Str("parsed"),
            Token::Bool(true),
        ],
        // Offered as its text, which does not parse.
        "invalid digit found in string",
    );
    // A compact format reads exactly what was written: no null there.
    assert_de_tokens_error::<serde_test::Compact<Nullable>>(
        &[
            Token::Struct {
                name: "Nullable",
                len: 3,
            },
            Token::Str("list"),
            Token::Unit,
        ],
        "invalid type: unit value, expected a sequence",
    );
}

// ---------------------------------------------------------------- FirstOf

#[test]
fn first_of_two() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Limit {
        #[serde(with = "As::<FirstOf<(Same, DisplayFromStr)>>")]
        max: u32,
        #[serde(with = "As::<Vec<FirstOf<(DisplayFromStr, Same)>>>")]
        list: Vec<u8>,
    }
    let read: Limit = from_json(r#"{"max":"7","list":[1,"2"]}"#);
    assert_eq!(
        read,
        Limit {
            max: 7,
            list: vec![1, 2]
        }
    );
    // Written through the first alternative.
    assert_eq!(
        serde_json::to_string(&read).unwrap(),
        r#"{"max":7,"list":["1","2"]}"#
    );
    assert_eq!(
        json_error::<Limit>(r#"{"max":-7,"list":[]}"#),
        "no alternative matched: (1) invalid value: integer `-7`, expected u32; \
         (2) invalid digit found in string at line 1 column 9"
    );
    assert_tokens(
        &Limit {
            max: 1,
            list: vec![2],
        }
        .readable(),
        &[
            Token::Struct {
                name: "Limit",
                len: 2,
            },
            Token::Str("max"),
            Token::U32(1),
            Token::Str("list"),
            Token::Seq { len: Some(1) },
            Token::Str("2"),
            Token::SeqEnd,
            Token::StructEnd,
        ],
    );
}

#[test]
fn first_of_six_tries_in_order() {
    #[derive(Deserialize, Debug, PartialEq)]
    struct Six {
        #[serde(
            deserialize_with = "As::<FirstOf<(Only<1>, Only<2>, Only<3>, Only<4>, Only<5>, DisplayFromStr)>>::deserialize"
        )]
        v: u32,
    }
    // A buffered number asked for as text is its text, so the last
    // alternative reads a number too.
    for (json, want) in [
        ("1", 1),
        ("4", 4),
        ("5", 5),
        (r#""9""#, 9),
        (r#""1""#, 1),
        ("9", 9),
    ] {
        let read: Six = from_json(&format!(r#"{{"v":{}}}"#, json));
        assert_eq!(read.v, want, "{}", json);
    }
    assert_eq!(
        json_error::<Six>(r#"{"v":"09x"}"#),
        "no alternative matched: (1) invalid type: string \"09x\", expected u32; \
         (2) invalid type: string \"09x\", expected u32; \
         (3) invalid type: string \"09x\", expected u32; \
         (4) invalid type: string \"09x\", expected u32; \
         (5) invalid type: string \"09x\", expected u32; \
         (6) invalid digit found in string at line 1 column 11"
    );

    // The first alternative that reads wins, even when a later one would too.
    #[derive(Deserialize, Debug, PartialEq)]
    struct Order {
        #[serde(with = "As::<FirstOf<(Only<3>, Same)>>")]
        v: u32,
    }
    assert_eq!(from_json::<Order>(r#"{"v":3}"#), Order { v: 3 });
}
