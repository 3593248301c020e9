//! Via, TryVia, BoolAsInt, BoolAsIntLenient, HumanOrCompact and adapters
//! defined with `adapter!`, in JSON, bincode, MessagePack and serde_test's
//! token streams.

use std::collections::BTreeMap;
use std::convert::TryFrom;
use std::fmt::Debug;
use std::net::Ipv4Addr;

use calyxo::{
    As, BoolAsInt, BoolAsIntLenient, DeserializeAsWrap, DisplayFromStr, HumanOrCompact, Same,
    SerializeAsWrap, TryVia, Via,
};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};
use serde_test::{assert_de_tokens, assert_tokens, Configure, Token};

#[track_caller]
fn json_error<T: DeserializeOwned + Debug>(json: &str) -> String {
    serde_json::from_str::<T>(json).unwrap_err().to_string()
}

// ---------------------------------------------------------------- Via, TryVia

/// Converts to and from a `u32` (its address); `Clone` but not `Copy`.
#[derive(Clone, Debug, PartialEq)]
struct Addr(Ipv4Addr);

impl From<Addr> for u32 {
    fn from(addr: Addr) -> u32 {
        addr.0.into()
    }
}

impl From<u32> for Addr {
    fn from(bits: u32) -> Addr {
        Addr(bits.into())
    }
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Hosts {
    #[serde(with = "As::<Via<u32>>")]
    main: Addr,
    #[serde(with = "As::<Vec<Via<u32>>>")]
    others: Vec<Addr>,
    #[serde(with = "As::<BTreeMap<DisplayFromStr, Option<Via<u32>>>>")]
    by_port: BTreeMap<u16, Option<Addr>>,
}

#[test]
fn via_writes_and_reads_the_target_form() {
    let hosts = Hosts {
        main: Addr(Ipv4Addr::new(0, 0, 1, 2)),
        others: vec![Addr(Ipv4Addr::new(0, 0, 0, 1))],
        by_port: BTreeMap::from([(80, None), (443, Some(Addr(Ipv4Addr::new(0, 0, 0, 3))))]),
    };
    let json = r#"{"main":258,"others":[1],"by_port":{"80":null,"443":3}}"#;
    assert_eq!(serde_json::to_string(&hosts).unwrap(), json);
    assert_eq!(serde_json::from_str::<Hosts>(json).unwrap(), hosts);
    let bytes = bincode::serialize(&hosts).unwrap();
    assert_eq!(&bytes[..4], 258u32.to_le_bytes());
    assert_eq!(bincode::deserialize::<Hosts>(&bytes).unwrap(), hosts);
    // The target type's own errors.
    assert!(
        json_error::<Hosts>(r#"{"main":-1,"others":[],"by_port":{}}"#)
            .starts_with("invalid value: integer `-1`, expected u32")
    );
}

/// An even number; converting an odd one fails with a message of its own.
#[derive(Clone, Copy, Debug, PartialEq)]
struct Even(i64);

impl TryFrom<i64> for Even {
    type Error = String;
    fn try_from(value: i64) -> Result<Even, String> {
        if value % 2 == 0 {
            Ok(Even(value))
        } else {
            Err(format!("{} is odd", value))
        }
    }
}

impl TryFrom<Even> for u8 {
    type Error = std::num::TryFromIntError;
    fn try_from(value: Even) -> Result<u8, Self::Error> {
        u8::try_from(value.0)
    }
}

impl TryFrom<u8> for Even {
    type Error = String;
    fn try_from(value: u8) -> Result<Even, String> {
        Even::try_from(i64::from(value))
    }
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Evens {
    #[serde(with = "As::<Vec<TryVia<u8>>>")]
    small: Vec<Even>,
}

#[test]
fn try_via_turns_failed_conversions_into_errors() {
    let evens = Evens {
        small: vec![Even(0), Even(200)],
    };
    let json = r#"{"small":[0,200]}"#;
    assert_eq!(serde_json::to_string(&evens).unwrap(), json);
    assert_eq!(serde_json::from_str::<Evens>(json).unwrap(), evens);
    let bytes = bincode::serialize(&evens).unwrap();
    assert_eq!(bincode::deserialize::<Evens>(&bytes).unwrap(), evens);

    // Writing: the conversion error's text, in each format.
    let too_big = Evens {
        small: vec![Even(2), Even(512)],
    };
    let message = u8::try_from(512i64).unwrap_err().to_string();
    assert_eq!(
        serde_json::to_string(&too_big).unwrap_err().to_string(),
        message
    );
    assert_eq!(
        bincode::serialize(&too_big).unwrap_err().to_string(),
        message
    );
    // Reading: the conversion error, and the target type's own errors.
    assert_eq!(
        json_error::<Evens>(r#"{"small":[2,7]}"#),
        "7 is odd at line 1 column 14"
    );
    assert!(json_error::<Evens>(r#"{"small":[256]}"#)
        .starts_with("invalid value: integer `256`, expected u8"));
    assert_eq!(
        bincode::deserialize::<Evens>(&bincode::serialize(&vec![3u8]).unwrap())
            .unwrap_err()
            .to_string(),
        "3 is odd"
    );
}

// ---------------------------------------------------------------- BoolAsInt

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Strict {
    #[serde(with = "As::<BoolAsInt>")]
    bit: bool,
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Lenient {
    #[serde(with = "As::<BoolAsIntLenient>")]
    bit: bool,
}

#[test]
fn bools_are_written_as_zero_and_one() {
    for (value, digit) in [(false, 0u8), (true, 1)] {
        let json = format!(r#"{{"bit":{}}}"#, digit);
        assert_eq!(serde_json::to_string(&Strict { bit: value }).unwrap(), json);
        assert_eq!(
            serde_json::to_string(&Lenient { bit: value }).unwrap(),
            json
        );
        assert_eq!(bincode::serialize(&Strict { bit: value }).unwrap(), [digit]);
        assert_eq!(
            bincode::serialize(&Lenient { bit: value }).unwrap(),
            [digit]
        );
        assert_eq!(bincode::deserialize::<Strict>(&[digit]).unwrap().bit, value);
        assert_eq!(
            bincode::deserialize::<Lenient>(&[digit]).unwrap().bit,
            value
        );
        // MessagePack: the integer itself (a positive fixint), not a bool.
        assert_eq!(
            rmp_serde::to_vec(&SerializeAsWrap::<_, BoolAsInt>::new(&value)).unwrap(),
            [digit]
        );
        let back: DeserializeAsWrap<bool, BoolAsInt> = rmp_serde::from_slice(&[digit]).unwrap();
        assert_eq!(back.into_inner(), value);
        assert_tokens(
            &Strict { bit: value },
            &[
                Token::Struct {
                    name: "Strict",
                    len: 1,
                },
                Token::Str("bit"),
                Token::U8(digit),
                Token::StructEnd,
            ],
        );
    }
}

/// The value read, or the start of the error message.
type Reading = Result<bool, &'static str>;

#[test]
fn strict_and_lenient_reading() {
    // (value in JSON, strict result or error start, lenient result or error start)
    let cases: &[(&str, Reading, Reading)] = &[
        ("0", Ok(false), Ok(false)),
        ("1", Ok(true), Ok(true)),
        (
            "2",
            Err("invalid value: integer `2`, expected 0 or 1"),
            Ok(true),
        ),
        (
            "-1",
            Err("invalid value: integer `-1`, expected 0 or 1"),
            Ok(true),
        ),
        (
            "18446744073709551615",
            Err("invalid value: integer `18446744073709551615`"),
            Ok(true),
        ),
        (
            "-9223372036854775808",
            Err("invalid value: integer `-9223372036854775808`"),
            Ok(true),
        ),
        (
            "true",
            Err("invalid type: boolean `true`, expected 0 or 1"),
            Ok(true),
        ),
        ("false", Err("invalid type: boolean `false`"), Ok(false)),
        // Text: some formats hold every value as text.
        (
            r#""1""#,
            Err("invalid type: string \"1\", expected 0 or 1"),
            Ok(true),
        ),
        (r#""-00""#, Err("invalid type: string"), Ok(false)),
        (r#""true""#, Err("invalid type: string"), Ok(true)),
        (
            r#""yes""#,
            Err("invalid type: string"),
            Err("invalid value: string \"yes\", expected a boolean, an integer, or their text"),
        ),
        (
            "1.0",
            Err("invalid type: floating point"),
            Err("invalid type: floating point"),
        ),
        ("null", Err("invalid type: null"), Err("invalid type: null")),
    ];
    for (value, strict, lenient) in cases {
        let json = format!(r#"{{"bit":{}}}"#, value);
        match strict {
            Ok(bit) => assert_eq!(
                serde_json::from_str::<Strict>(&json).unwrap().bit,
                *bit,
                "{}",
                json
            ),
            Err(message) => {
                let err = json_error::<Strict>(&json);
                assert!(err.starts_with(message), "strict {}: {}", json, err);
            }
        }
        match lenient {
            Ok(bit) => assert_eq!(
                serde_json::from_str::<Lenient>(&json).unwrap().bit,
                *bit,
                "{}",
                json
            ),
            Err(message) => {
                let err = json_error::<Lenient>(&json);
                assert!(err.starts_with(message), "lenient {}: {}", json, err);
            }
        }
    }
}

#[test]
fn lenient_reading_follows_the_format() {
    // bincode is read in the written form only: one byte, nonzero is true.
    assert!(bincode::deserialize::<Lenient>(&[7]).unwrap().bit);
    assert!(bincode::deserialize::<Lenient>(&[]).is_err());
    assert!(bincode::deserialize::<Strict>(&[7]).is_err());
    // A self-describing compact format hands over what it holds.
    let packed = rmp_serde::to_vec(&true).unwrap();
    let back: DeserializeAsWrap<bool, BoolAsIntLenient> = rmp_serde::from_slice(&packed).unwrap();
    assert!(back.into_inner());
    let packed = rmp_serde::to_vec(&-300i64).unwrap();
    let back: DeserializeAsWrap<bool, BoolAsIntLenient> = rmp_serde::from_slice(&packed).unwrap();
    assert!(back.into_inner());
    // serde_test, readable by default.
    let lenient = |bit| Lenient { bit };
    for (token, bit) in [
        (Token::Bool(true), true),
        (Token::I32(-4), true),
        (Token::U64(0), false),
    ] {
        assert_de_tokens(
            &lenient(bit).readable(),
            &[
                Token::Struct {
                    name: "Lenient",
                    len: 1,
                },
                Token::Str("bit"),
                token,
                Token::StructEnd,
            ],
        );
    }
    // Nothing after the field is lost.
    let list: Vec<DeserializeAsWrap<bool, BoolAsIntLenient>> =
        serde_json::from_str("[true, 5, 0]").unwrap();
    let list: Vec<bool> = list
        .into_iter()
        .map(DeserializeAsWrap::into_inner)
        .collect();
    assert_eq!(list, [true, true, false]);
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct BitKeys {
    #[serde(with = "As::<BTreeMap<BoolAsInt, Same>>")]
    strict: BTreeMap<bool, u8>,
    #[serde(with = "As::<BTreeMap<BoolAsIntLenient, Same>>")]
    lenient: BTreeMap<bool, u8>,
}

#[test]
fn bools_as_json_object_keys() {
    // A JSON object key is always a string; the key's text is what the
    // adapters read there.
    let keys = BitKeys {
        strict: BTreeMap::from([(false, 1), (true, 2)]),
        lenient: BTreeMap::from([(false, 3), (true, 4)]),
    };
    let json = r#"{"strict":{"0":1,"1":2},"lenient":{"0":3,"1":4}}"#;
    assert_eq!(serde_json::to_string(&keys).unwrap(), json);
    assert_eq!(serde_json::from_str::<BitKeys>(json).unwrap(), keys);
    let packed = rmp_serde::to_vec(&keys).unwrap();
    assert_eq!(rmp_serde::from_slice::<BitKeys>(&packed).unwrap(), keys);
    assert_eq!(
        bincode::deserialize::<BitKeys>(&bincode::serialize(&keys).unwrap()).unwrap(),
        keys
    );

    // (lenient key text, the bit or the start of the error)
    let cases: &[(&str, Reading)] = &[
        ("0", Ok(false)),
        ("1", Ok(true)),
        ("7", Ok(true)),
        ("-1", Ok(true)),
        ("-00", Ok(false)),
        ("000", Ok(false)),
        // Longer than any integer type: still an integer, and not zero.
        ("123456789012345678901234567890123456789012345", Ok(true)),
        ("true", Ok(true)),
        ("false", Ok(false)),
        (
            "",
            Err(r#"invalid value: string "", expected a boolean, an integer, or their text"#),
        ),
        ("-", Err(r#"invalid value: string "-""#)),
        ("+1", Err(r#"invalid value: string "+1""#)),
        (" 1", Err(r#"invalid value: string " 1""#)),
        ("1.0", Err(r#"invalid value: string "1.0""#)),
        ("True", Err(r#"invalid value: string "True""#)),
    ];
    for (text, expected) in cases {
        let json = format!(r#"{{"strict":{{}},"lenient":{{"{}":9}}}}"#, text);
        match expected {
            Ok(bit) => assert_eq!(
                serde_json::from_str::<BitKeys>(&json).unwrap().lenient,
                BTreeMap::from([(*bit, 9)]),
                "{}",
                json
            ),
            Err(message) => {
                let err = json_error::<BitKeys>(&json);
                assert!(err.starts_with(message), "{}: {}", json, err);
            }
        }
    }
    // The strict reader takes the texts of 0 and 1 only.
    let err = json_error::<BitKeys>(r#"{"strict":{"true":1},"lenient":{}}"#);
    assert!(err.contains(r#"string "true", expected 0 or 1"#), "{}", err);
}

// ---------------------------------------------------------------- HumanOrCompact

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Job {
    #[serde(with = "As::<HumanOrCompact<DisplayFromStr, Same>>")]
    id: u64,
    #[serde(with = "As::<Vec<HumanOrCompact<Same, BoolAsInt>>>")]
    flags: Vec<bool>,
}

fn sample_job() -> Job {
    Job {
        id: 300,
        flags: vec![true, false],
    }
}

#[test]
fn human_or_compact_chooses_by_the_format() {
    let job = sample_job();
    let json = r#"{"id":"300","flags":[true,false]}"#;
    assert_eq!(serde_json::to_string(&job).unwrap(), json);
    assert_eq!(serde_json::from_str::<Job>(json).unwrap(), job);

    let bytes = bincode::serialize(&job).unwrap();
    let mut expected = 300u64.to_le_bytes().to_vec();
    expected.extend_from_slice(&2u64.to_le_bytes());
    expected.extend_from_slice(&[1, 0]);
    assert_eq!(bytes, expected);
    assert_eq!(bincode::deserialize::<Job>(&bytes).unwrap(), job);

    // MessagePack is compact: the number and the bits.
    let packed = rmp_serde::to_vec(&job).unwrap();
    assert_eq!(packed, rmp_serde::to_vec(&(300u64, [1u8, 0])).unwrap());
    assert_eq!(rmp_serde::from_slice::<Job>(&packed).unwrap(), job);

    let tokens = |id: Token, flags: [Token; 2]| {
        let [a, b] = flags;
        vec![
            Token::Struct {
                name: "Job",
                len: 2,
            },
            Token::Str("id"),
            id,
            Token::Str("flags"),
            Token::Seq { len: Some(2) },
            a,
            b,
            Token::SeqEnd,
            Token::StructEnd,
        ]
    };
    assert_tokens(
        &sample_job().readable(),
        &tokens(Token::Str("300"), [Token::Bool(true), Token::Bool(false)]),
    );
    assert_tokens(
        &sample_job().compact(),
        &tokens(Token::U64(300), [Token::U8(1), Token::U8(0)]),
    );
    // Each side's own errors.
    assert!(json_error::<Job>(r#"{"id":300,"flags":[]}"#)
        .starts_with("invalid type: integer `300`, expected a string"));
}

// ---------------------------------------------------------------- adapter!

calyxo::adapter!(
    /// Cents written as a decimal amount of money.
    #[derive(Debug)]
    pub Money: u64 => String,
    serialize = money_text,
    deserialize = parse_money,
);

fn money_text(cents: &u64) -> String {
    format!("{}.{:02}", cents / 100, cents % 100)
}

fn parse_money(text: String) -> Result<u64, String> {
    let (units, cents) = text
        .split_once('.')
        .ok_or_else(|| format!("\"{}\" has no cents", text))?;
    match (units.parse::<u64>(), cents.len(), cents.parse::<u64>()) {
        (Ok(units), 2, Ok(cents)) => Ok(units * 100 + cents),
        _ => Err(format!("\"{}\" is not an amount", text)),
    }
}

// Private, with closures; the wire type is a number.
calyxo::adapter!(Tenths: f32 => i32, serialize = |v: &f32| (v * 10.0).round() as i32, deserialize = |w: i32| {
    if w.abs() > 1000 {
        Err(format!("{} tenths is out of range", w))
    } else {
        Ok(w as f32 / 10.0)
    }
});

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Invoice {
    #[serde(with = "As::<Money>")]
    total: u64,
    #[serde(with = "As::<BTreeMap<Same, Money>>")]
    lines: BTreeMap<String, u64>,
    #[serde(with = "As::<Option<Vec<Tenths>>>")]
    temps: Option<Vec<f32>>,
}

#[test]
fn defined_adapters_convert_both_ways_and_nest() {
    let invoice = Invoice {
        total: 1205,
        lines: BTreeMap::from([("tea".to_string(), 5)]),
        temps: Some(vec![1.5, -0.2]),
    };
    let json = r#"{"total":"12.05","lines":{"tea":"0.05"},"temps":[15,-2]}"#;
    assert_eq!(serde_json::to_string(&invoice).unwrap(), json);
    assert_eq!(serde_json::from_str::<Invoice>(json).unwrap(), invoice);
    let bytes = bincode::serialize(&invoice).unwrap();
    assert_eq!(bincode::deserialize::<Invoice>(&bytes).unwrap(), invoice);
    // The attributes reached the type.
    assert_eq!(format!("{:?}", Money), "Money");
}

#[test]
fn defined_adapters_report_their_errors() {
    // (JSON, the whole error message)
    let cases: &[(&str, &str)] = &[
        (
            r#"{"total":"12","lines":{},"temps":null}"#,
            "\"12\" has no cents at line 1 column 13",
        ),
        (
            r#"{"total":"1.5","lines":{},"temps":null}"#,
            "\"1.5\" is not an amount at line 1 column 14",
        ),
        (
            r#"{"total":"0.00","lines":{},"temps":[2000]}"#,
            "2000 tenths is out of range at line 1 column 41",
        ),
        (
            r#"{"total":12,"lines":{},"temps":null}"#,
            "invalid type: integer `12`, expected a string at line 1 column 11",
        ),
    ];
    for (json, message) in cases {
        assert_eq!(json_error::<Invoice>(json), *message, "{}", json);
    }
}
