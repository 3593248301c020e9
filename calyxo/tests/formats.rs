//! Every adapter, alone and composed, through every format users put serde
//! data in: what is written reads back equal, or writing is an error. What a
//! format cannot do is listed as data, with the reason.
#![cfg(all(
    feature = "hex",
    feature = "base64",
    feature = "chrono",
    feature = "json"
))]

use std::collections::{BTreeMap, BTreeSet};
use std::fmt::{self, Debug};
use std::marker::PhantomData;
use std::net::Ipv4Addr;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use calyxo::{
    serde_as, Base64, Base64Unpadded, Base64Url, Base64UrlPadded, BoolAsInt, BoolAsIntLenient,
    Bytes, BytesOrText, CommaSeparated, DeserializeAs, DeserializeAsWrap, DisplayFromStr,
    FirstKeyWins, FirstOf, Hex, HexUpper, HumanOrCompact, JsonText, MapAsPairs, Micros, Millis,
    MillisF64, MillisText, Nanos, NoneAsEmptyString, NullAsDefault, OrDefault, PairsAsMap, Rfc3339,
    Same, Secs, SecsF64, SecsText, SerializeAs, SerializeAsWrap, SingleOrSeq, SingleOrSeqCompact,
    SkipInvalid, SkipInvalidEntries, SpaceSeparated, TryVia, UniqueElements, UniqueKeys, Via,
};
use calyxo::{MillisDecimal, Nullable, SecsDecimal, Strict, VariantsAsMap, ViaRef};
use serde::de::{self, DeserializeOwned, IntoDeserializer, MapAccess, SeqAccess, Visitor};
use serde::ser::SerializeStruct;
use serde::{Deserialize, Deserializer, Serialize, Serializer};

// ---------------------------------------------------------------- formats

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Format {
    Json,
    Toml,
    Yaml,
    Ron,
    Cbor,
    /// rmp-serde writing structs as arrays, its default.
    RmpArrays,
    /// rmp-serde writing structs as maps with their field names.
    RmpNamed,
    Bincode,
    Csv,
    UrlEncoded,
    /// serde-xml-rs, outside the round-trip table: its own derive-shaped
    /// documents do not read back into every shape.
    Xml,
}

use Format::*;

const FORMATS: [Format; 10] = [
    Json, Toml, Yaml, Ron, Cbor, RmpArrays, RmpNamed, Bincode, Csv, UrlEncoded,
];

impl Format {
    fn write<T: Serialize>(self, value: &T) -> Result<Vec<u8>, String> {
        let text = |r: Result<String, String>| r.map(String::into_bytes);
        match self {
            Json => serde_json::to_vec(value).map_err(|e| e.to_string()),
            Toml => text(toml::to_string(value).map_err(|e| e.to_string())),
            Yaml => text(serde_yaml::to_string(value).map_err(|e| e.to_string())),
            Ron => text(ron::to_string(value).map_err(|e| e.to_string())),
            Cbor => serde_cbor::to_vec(value).map_err(|e| e.to_string()),
            RmpArrays => rmp_serde::to_vec(value).map_err(|e| e.to_string()),
            RmpNamed => rmp_serde::to_vec_named(value).map_err(|e| e.to_string()),
            Bincode => bincode::serialize(value).map_err(|e| e.to_string()),
            Csv => {
                let mut writer = csv::Writer::from_writer(Vec::new());
                writer.serialize(value).map_err(|e| e.to_string())?;
                writer.into_inner().map_err(|e| e.to_string())
            }
            UrlEncoded => text(serde_urlencoded::to_string(value).map_err(|e| e.to_string())),
            Xml => text(serde_xml_rs::to_string(value).map_err(|e| e.to_string())),
        }
    }

    fn read<T: DeserializeOwned>(self, bytes: &[u8]) -> Result<T, String> {
        let text = || std::str::from_utf8(bytes).map_err(|e| e.to_string());
        match self {
            Json => serde_json::from_slice(bytes).map_err(|e| e.to_string()),
            Toml => toml::from_str(text()?).map_err(|e| e.to_string()),
            Yaml => serde_yaml::from_str(text()?).map_err(|e| e.to_string()),
            Ron => ron::from_str(text()?).map_err(|e| e.to_string()),
            Cbor => serde_cbor::from_slice(bytes).map_err(|e| e.to_string()),
            RmpArrays | RmpNamed => rmp_serde::from_slice(bytes).map_err(|e| e.to_string()),
            Bincode => bincode::deserialize(bytes).map_err(|e| e.to_string()),
            // Byte records, so that a field of raw bytes reads as written.
            Csv => {
                let mut reader = csv::Reader::from_reader(bytes);
                let headers = reader.byte_headers().map_err(|e| e.to_string())?.clone();
                match reader.byte_records().next() {
                    Some(record) => record
                        .map_err(|e| e.to_string())?
                        .deserialize(Some(&headers))
                        .map_err(|e| e.to_string()),
                    None => Err("no record".to_string()),
                }
            }
            UrlEncoded => serde_urlencoded::from_bytes(bytes).map_err(|e| e.to_string()),
            Xml => serde_xml_rs::from_str(text()?).map_err(|e| e.to_string()),
        }
    }
}

// ---------------------------------------------------------------- one field through an adapter

/// A record of one field, `v`, written and read through the adapter `A`: a
/// struct, as csv, serde_urlencoded and TOML want at the top.
struct Record<T, A>(T, PhantomData<A>);

impl<T: Debug, A> Debug for Record<T, A> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T, A: SerializeAs<T>> Serialize for Record<T, A> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut record = serializer.serialize_struct("Record", 1)?;
        record.serialize_field("v", &SerializeAsWrap::<T, A>::new(&self.0))?;
        record.end()
    }
}

impl<'de, T, A: DeserializeAs<'de, T>> Deserialize<'de> for Record<T, A> {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        struct RecordVisitor<T, A>(PhantomData<(T, A)>);

        impl<'de, T, A: DeserializeAs<'de, T>> Visitor<'de> for RecordVisitor<T, A> {
            type Value = Record<T, A>;

            fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str("a record")
            }

            fn visit_seq<S: SeqAccess<'de>>(self, mut seq: S) -> Result<Self::Value, S::Error> {
                match seq.next_element::<DeserializeAsWrap<T, A>>()? {
                    Some(v) => Ok(Record(v.into_inner(), PhantomData)),
                    None => Err(de::Error::invalid_length(0, &self)),
                }
            }

            fn visit_map<M: MapAccess<'de>>(self, mut map: M) -> Result<Self::Value, M::Error> {
                let mut value = None;
                while let Some(key) = map.next_key::<Key>()? {
                    if key.0 {
                        value = Some(map.next_value::<DeserializeAsWrap<T, A>>()?.into_inner());
                    } else {
                        map.next_value::<de::IgnoredAny>()?;
                    }
                }
                match value {
                    Some(v) => Ok(Record(v, PhantomData)),
                    // As serde's derive does for a missing `Option` field
                    // (TOML leaves out a `None`).
                    None => A::deserialize_as(().into_deserializer())
                        .map(|v| Record(v, PhantomData))
                        .map_err(|_: de::value::Error| de::Error::missing_field("v")),
                }
            }
        }

        deserializer.deserialize_struct("Record", &["v"], RecordVisitor(PhantomData))
    }
}

/// A field name, read as serde's derive reads one (RON reads names only as
/// identifiers), and whether it is `v`.
struct Key(bool);

impl<'de> Deserialize<'de> for Key {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        struct KeyVisitor;

        impl<'de> Visitor<'de> for KeyVisitor {
            type Value = Key;

            fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str("a field name")
            }

            fn visit_str<E: de::Error>(self, name: &str) -> Result<Key, E> {
                Ok(Key(name == "v"))
            }

            fn visit_bytes<E: de::Error>(self, name: &[u8]) -> Result<Key, E> {
                Ok(Key(name == b"v"))
            }

            fn visit_u64<E: de::Error>(self, index: u64) -> Result<Key, E> {
                Ok(Key(index == 0))
            }
        }

        deserializer.deserialize_identifier(KeyVisitor)
    }
}

// ---------------------------------------------------------------- what a format cannot do

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Limit {
    /// Writing fails with an error containing this text.
    Write(&'static str),
    /// Written, but reading fails with an error containing this text: for a
    /// format that cannot tell the adapter what it holds, or that writes what
    /// it cannot read.
    Read(&'static str),
    /// Fails for a reason in code owned elsewhere, being fixed there.
    Pending,
}

/// (row, formats, what happens, why)
type Limits = &'static [(&'static str, &'static [Format], Limit, &'static str)];

const NOT_SELF_DESCRIBING: &str =
    "bincode cannot present a value without being told its type, which buffering needs";

const LIMITS: Limits = &[
    // Buffering reads the value as "any value" first.
    (
        "OrDefault",
        &[Bincode],
        Limit::Read("deserialize_any"),
        NOT_SELF_DESCRIBING,
    ),
    (
        "OrDefault<DisplayFromStr>",
        &[Bincode],
        Limit::Read("deserialize_any"),
        NOT_SELF_DESCRIBING,
    ),
    (
        "SkipInvalid",
        &[Bincode],
        Limit::Read("deserialize_any"),
        NOT_SELF_DESCRIBING,
    ),
    (
        "SkipInvalidEntries",
        &[Bincode],
        Limit::Read("deserialize_any"),
        NOT_SELF_DESCRIBING,
    ),
    (
        "FirstOf",
        &[Bincode],
        Limit::Read("deserialize_any"),
        NOT_SELF_DESCRIBING,
    ),
    // csv and serde_urlencoded hold a flat record of scalars.
    (
        "sequence",
        &[Csv],
        Limit::Write("container inside struct"),
        "csv's header cannot name the fields of a nested container",
    ),
    (
        "sequence",
        &[Csv],
        Limit::Write("fields"),
        "behind an Option, csv writes a sequence as more fields than its header names",
    ),
    (
        "sequence",
        &[UrlEncoded],
        Limit::Write("unsupported"),
        "a query string holds scalars",
    ),
    (
        "map",
        &[Csv],
        Limit::Write("maps is not supported"),
        "csv fields are scalars",
    ),
    (
        "map",
        &[UrlEncoded],
        Limit::Write("unsupported"),
        "a query string holds scalars",
    ),
    (
        "not UTF-8",
        &[UrlEncoded],
        Limit::Write("invalid UTF-8"),
        "a query string holds text, and writes bytes as their text",
    ),
    // TOML has no null and no integer past i64; toml 0.5 does not always
    // say so when writing, and no adapter sees the format's limits.
    (
        "Vec<Option<..>>",
        &[Toml],
        Limit::Read("expected a right bracket"),
        "TOML has no null: toml leaves a None out of an array and writes it unclosed",
    ),
    (
        "u64 past i64",
        &[Toml],
        Limit::Read("invalid number"),
        "TOML integers are i64: toml writes a larger u64 that it cannot read",
    ),
    (
        "u8 keys",
        &[Toml],
        Limit::Write("map key"),
        "TOML keys are strings",
    ),
    (
        "Strict<BytesOrText>",
        &[Ron],
        Limit::Read("invalid type: string"),
        "RON writes bytes as base64 text, and the strict reading refuses a string",
    ),
];

/// The limits listed for `row` in `format`: under its name, or under a tag
/// the row carries.
fn limits_for(row: &Row, format: Format) -> Vec<(&'static str, Limit)> {
    LIMITS
        .iter()
        .filter(|&&(name, formats, _, _)| {
            (name == row.name || row.tags.contains(&name)) && formats.contains(&format)
        })
        .map(|&(name, _, limit, _)| (name, limit))
        .collect()
}

struct Row {
    name: &'static str,
    tags: &'static [&'static str],
}

/// Round-trips `value` through `A` in every format and collects what went
/// wrong, and which limits were met.
fn check<T, A>(name: &'static str, tags: &'static [&'static str], value: T, report: &mut Report)
where
    T: Debug + PartialEq,
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
{
    let row = Row { name, tags };
    let record = Record::<T, A>(value, PhantomData);
    for format in FORMATS {
        let limits = limits_for(&row, format);
        let pending = limits.iter().find(|(_, l)| *l == Limit::Pending).copied();
        let written = |err: &str| {
            limits
                .iter()
                .find(|(_, l)| matches!(l, Limit::Write(text) if err.contains(text)))
                .copied()
                .or(pending)
        };
        let read = |err: &str| {
            limits
                .iter()
                .find(|(_, l)| matches!(l, Limit::Read(text) if err.contains(text)))
                .copied()
                .or(pending)
        };
        let outcome = match format.write(&record) {
            Err(err) if written(&err).is_some() => Outcome::Limited(written(&err)),
            Err(err) => Outcome::Wrong(format!("writing failed: {}", err)),
            Ok(bytes) => match format.read::<Record<T, A>>(&bytes) {
                Ok(back) if back.0 == record.0 => {
                    if limits.is_empty() {
                        Outcome::Equal
                    } else {
                        Outcome::Wrong("round-trips though listed as a limit".into())
                    }
                }
                Ok(_) if pending.is_some() => Outcome::Limited(pending),
                Ok(back) => Outcome::Wrong(format!(
                    "read back {:?} from {}",
                    back,
                    String::from_utf8_lossy(&bytes)
                )),
                Err(err) if read(&err).is_some() => Outcome::Limited(read(&err)),
                Err(err) => Outcome::Wrong(format!(
                    "reading failed: {} (written: {})",
                    err,
                    String::from_utf8_lossy(&bytes)
                )),
            },
        };
        match outcome {
            Outcome::Wrong(problem) => report
                .problems
                .push(format!("{} in {:?}: {}", name, format, problem)),
            Outcome::Limited(Some(limit)) => report.limited.push(limit),
            Outcome::Limited(None) | Outcome::Equal => {}
        }
        report.rows += 1;
    }
}

enum Outcome {
    Equal,
    /// A listed limit, by its name.
    Limited(Option<(&'static str, Limit)>),
    Wrong(String),
}

#[derive(Default)]
struct Report {
    rows: usize,
    problems: Vec<String>,
    /// The limits met, by the name they are listed under.
    limited: Vec<(&'static str, Limit)>,
}

// ---------------------------------------------------------------- types for Via and the nesting

#[derive(Clone, Debug, PartialEq)]
struct Name(String);

impl From<Name> for String {
    fn from(name: Name) -> String {
        name.0
    }
}

impl From<&Name> for String {
    fn from(name: &Name) -> String {
        name.0.clone()
    }
}

/// An enum for `VariantsAsMap`.
#[derive(Serialize, Deserialize, Debug, PartialEq)]
enum Step {
    Go(u8),
    Say(String),
}

impl From<String> for Name {
    fn from(text: String) -> Name {
        Name(text)
    }
}

#[derive(Clone, Copy, Debug, PartialEq)]
struct Percent(u8);

impl TryFrom<Percent> for u8 {
    type Error = String;
    fn try_from(p: Percent) -> Result<u8, String> {
        Ok(p.0)
    }
}

impl TryFrom<u8> for Percent {
    type Error = String;
    fn try_from(v: u8) -> Result<Percent, String> {
        if v <= 100 {
            Ok(Percent(v))
        } else {
            Err(format!("{} is over 100", v))
        }
    }
}

/// A record inside the record, with adapters of its own.
#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Inner {
    #[serde_as(as = "DisplayFromStr")]
    port: u16,
    #[serde_as(as = "Option<Hex>")]
    key: Option<Vec<u8>>,
    #[serde_as(as = "Vec<BoolAsInt>")]
    bits: Vec<bool>,
}

fn string(text: &str) -> String {
    text.to_string()
}

fn at(secs: u64) -> SystemTime {
    UNIX_EPOCH + Duration::from_secs(secs)
}

#[test]
fn every_adapter_round_trips_in_every_format() {
    let mut report = Report::default();
    let r = &mut report;
    let seq: &[&str] = &["sequence"];
    let map: &[&str] = &["map"];
    let seq_map: &[&str] = &["sequence", "map"];

    // Scalars, the flat record: csv and serde_urlencoded too.
    check::<_, DisplayFromStr>("DisplayFromStr", &[], 8080u16, r);
    check::<_, DisplayFromStr>("DisplayFromStr on an address", &[], Ipv4Addr::LOCALHOST, r);
    check::<_, Option<DisplayFromStr>>("Option<DisplayFromStr>", &[], Some(7u32), r);
    check::<_, Option<DisplayFromStr>>("None", &[], None::<u32>, r);
    check::<_, NoneAsEmptyString>("NoneAsEmptyString", &[], Some(3u32), r);
    check::<_, NoneAsEmptyString>("NoneAsEmptyString of None", &[], None::<u32>, r);
    check::<_, BoolAsInt>("BoolAsInt", &[], true, r);
    check::<_, BoolAsIntLenient>("BoolAsIntLenient", &[], true, r);
    check::<_, BoolAsIntLenient>("BoolAsIntLenient false", &[], false, r);
    check::<_, Hex>("Hex", &[], vec![0x0au8, 0xff], r);
    check::<_, HexUpper>("HexUpper", &[], [0xabu8, 0], r);
    check::<_, Base64>("Base64", &[], vec![0xffu8, 0, 1], r);
    check::<_, Base64Url>("Base64Url", &[], vec![0xfbu8, 0xff], r);
    check::<_, Base64Unpadded>("Base64Unpadded", &[], vec![0xffu8, 0, 1, 2], r);
    check::<_, Base64UrlPadded>("Base64UrlPadded", &[], vec![0xfbu8, 0xff], r);
    check::<_, Strict<BoolAsIntLenient>>("Strict<BoolAsIntLenient>", &[], true, r);
    check::<_, Strict<Millis>>("Strict<Millis>", &[], Duration::from_millis(1500), r);
    check::<_, Strict<Hex>>("Strict<Hex>", &[], vec![0xabu8], r);
    check::<_, ViaRef<String>>("ViaRef", &[], Name(string("bo")), r);
    check::<_, Nullable<DisplayFromStr>>("Nullable", &[], Some(Some(4u8)), r);
    check::<_, SecsDecimal>("SecsDecimal", &[], Duration::from_millis(2500), r);
    check::<_, MillisDecimal>("MillisDecimal", &[], Duration::from_micros(1500), r);
    check::<_, OrDefault<DisplayFromStr>>("OrDefault<DisplayFromStr>", &[], 3u8, r);
    check::<_, OrDefault>("OrDefault", &[], 3u8, r);
    check::<_, SingleOrSeqCompact>("SingleOrSeqCompact of one", &[], vec![5u32], r);
    check::<_, SingleOrSeqCompact>("SingleOrSeqCompact of two", seq, vec![5u32, 6], r);
    check::<_, HumanOrCompact<DisplayFromStr, Same>>("HumanOrCompact", &[], 7u64, r);
    check::<_, Via<String>>("Via", &[], Name(string("ann")), r);
    check::<_, TryVia<u8>>("TryVia", &[], Percent(40), r);
    check::<_, FirstOf<(Same, DisplayFromStr)>>("FirstOf", &[], 9u32, r);
    check::<_, NullAsDefault<DisplayFromStr>>("NullAsDefault", &[], 9u32, r);
    check::<_, JsonText>("JsonText", &[], vec![1u8, 2], r);
    check::<_, CommaSeparated>("CommaSeparated", &[], vec![3u32, 1, 2], r);
    check::<_, SpaceSeparated>(
        "SpaceSeparated",
        &[],
        BTreeSet::from([string("a"), string("b")]),
        r,
    );
    check::<_, Same>("u64 past i64", &[], u64::MAX, r);

    // The time adapters, on whole units: a count floors the fraction, as
    // chrono's and time's own modules do.
    check::<_, Secs>("Secs", &[], Duration::from_secs(90), r);
    check::<_, Millis>("Millis", &[], at(1_700_000_000), r);
    check::<_, Micros>("Micros", &[], Duration::from_micros(1_500_001), r);
    check::<_, Nanos>("Nanos", &[], Duration::new(1, 5), r);
    check::<_, SecsF64>("SecsF64", &[], Duration::from_millis(1500), r);
    check::<_, MillisF64>("MillisF64", &[], Duration::from_micros(2500), r);
    check::<_, SecsText>("SecsText", &[], Duration::from_secs(3), r);
    check::<_, MillisText>("MillisText", &[], Duration::from_millis(3_250), r);
    check::<_, Rfc3339>(
        "Rfc3339",
        &[],
        at(1_700_000_000) + Duration::from_nanos(5),
        r,
    );
    check::<_, Rfc3339>(
        "Rfc3339 on chrono",
        &[],
        chrono::DateTime::<chrono::Utc>::from(at(1_700_000_000)),
        r,
    );

    // Bytes: each format's own form of them.
    let not_utf8: &[&str] = &["not UTF-8"];
    check::<_, Bytes>("Bytes", not_utf8, vec![0xffu8, 0], r);
    check::<_, Bytes>("Bytes of text", &[], [1u8, 2, 3], r);
    check::<_, BytesOrText>("BytesOrText", not_utf8, vec![0xffu8, 0], r);
    check::<_, BytesOrText>("BytesOrText of text", &[], b"text".to_vec(), r);
    check::<_, Strict<BytesOrText>>("Strict<BytesOrText>", not_utf8, vec![0xffu8, 0], r);

    // Collections and maps.
    check::<_, SingleOrSeq<DisplayFromStr>>("SingleOrSeq", seq, vec![1u8, 2], r);
    check::<_, SkipInvalid<DisplayFromStr>>("SkipInvalid", seq, vec![1u16, 2], r);
    check::<_, UniqueElements>("UniqueElements", seq, BTreeSet::from([1u8, 2]), r);
    check::<_, SkipInvalidEntries>(
        "SkipInvalidEntries",
        map,
        BTreeMap::from([(string("a"), 1u16)]),
        r,
    );
    check::<_, UniqueKeys>("UniqueKeys", map, BTreeMap::from([(string("a"), 1u8)]), r);
    check::<_, FirstKeyWins>("FirstKeyWins", map, BTreeMap::from([(string("a"), 1u8)]), r);
    check::<_, MapAsPairs>(
        "MapAsPairs",
        seq,
        BTreeMap::from([(1u8, string("x")), (2, string("y"))]),
        r,
    );
    check::<_, VariantsAsMap>(
        "VariantsAsMap",
        map,
        vec![Step::Go(1), Step::Say(string("hi"))],
        r,
    );
    check::<_, PairsAsMap>(
        "PairsAsMap",
        map,
        vec![(string("b"), 1u8), (string("a"), 2)],
        r,
    );

    // Compositions: Option, Vec, maps, tuples, nesting.
    check::<_, Vec<Option<DisplayFromStr>>>("Vec<Option<..>>", seq, vec![Some(1u8), None], r);
    check::<_, Option<Vec<Hex>>>("Option<Vec<Hex>>", seq, Some(vec![vec![1u8], vec![]]), r);
    check::<_, BTreeMap<DisplayFromStr, Vec<Base64>>>(
        "BTreeMap<DisplayFromStr, Vec<Base64>>",
        seq_map,
        BTreeMap::from([(1u8, vec![vec![0xffu8]]), (2, vec![])]),
        r,
    );
    check::<_, BTreeMap<Same, Same>>("u8 keys", seq_map, BTreeMap::from([(1u8, 2u8)]), r);
    check::<_, (DisplayFromStr, BoolAsInt, Same)>("tuple", seq, (5u32, false, string("x")), r);
    check::<_, Vec<(Same, OrDefault<DisplayFromStr>)>>(
        "OrDefault in a tuple in a Vec",
        &["sequence", "OrDefault"],
        vec![(string("a"), 3u8)],
        r,
    );
    check::<_, Same>(
        "a nested record",
        seq_map,
        Inner {
            port: 443,
            key: Some(vec![0xbe, 0xef]),
            bits: vec![true, false],
        },
        r,
    );
    check::<_, Vec<SkipInvalid<Rfc3339>>>(
        "nested buffering",
        &["sequence", "SkipInvalid"],
        vec![vec![at(0)], vec![]],
        r,
    );

    // Every limit listed is met by some row, so the list stays true.
    for &(name, formats, limit, why) in LIMITS {
        if !report.limited.contains(&(name, limit)) {
            report.problems.push(format!(
                "the limit {:?} of {} in {:?} ({}) is met by no row",
                limit, name, formats, why
            ));
        }
    }
    assert!(
        report.problems.is_empty(),
        "{} of {} cases:\n{}",
        report.problems.len(),
        report.rows,
        report.problems.join("\n")
    );
}

// ---------------------------------------------------------------- buffering loses nothing

/// Reads `input` through `A` directly and through each buffering adapter
/// around it: whatever `A` reads, they read too.
fn buffered_reads_as_direct<T, A>(
    what: &str,
    format: Format,
    input: &str,
    problems: &mut Vec<String>,
) where
    T: Debug + PartialEq + Default,
    A: for<'de> DeserializeAs<'de, T>,
{
    let direct = match format.read::<Record<T, A>>(input.as_bytes()) {
        Ok(direct) => direct.0,
        // Nothing to keep.
        Err(_) => return,
    };
    let mut compare = |adapter: &str, got: Result<T, String>| {
        if got.as_ref() != Ok(&direct) {
            problems.push(format!(
                "{} through {} in {:?} from {:?}: {:?}, directly {:?}",
                what, adapter, format, input, got, direct
            ));
        }
    };
    compare(
        "OrDefault",
        format
            .read::<Record<T, OrDefault<A>>>(input.as_bytes())
            .map(|r| r.0),
    );
    compare(
        "FirstOf",
        format
            .read::<Record<T, FirstOf<(A, A)>>>(input.as_bytes())
            .map(|r| r.0),
    );
}

/// As [`buffered_reads_as_direct`], for a sequence read by `SkipInvalid`.
fn skip_invalid_reads_as_direct<T, A>(format: Format, input: &str, problems: &mut Vec<String>)
where
    T: Debug + PartialEq,
    A: for<'de> DeserializeAs<'de, T>,
{
    if let Ok(direct) = format.read::<Record<Vec<T>, Vec<A>>>(input.as_bytes()) {
        let skipping = format.read::<Record<Vec<T>, SkipInvalid<A>>>(input.as_bytes());
        if skipping.as_ref().map(|r| &r.0) != Ok(&direct.0) {
            problems.push(format!(
                "SkipInvalid in {:?} from {:?}: {:?}, directly {:?}",
                format, input, skipping, direct
            ));
        }
    }
}

/// As [`buffered_reads_as_direct`], for a map read by `SkipInvalidEntries`.
fn skip_invalid_entries_reads_as_direct<V, A>(
    format: Format,
    input: &str,
    problems: &mut Vec<String>,
) where
    V: Debug + PartialEq,
    A: for<'de> DeserializeAs<'de, V>,
{
    type Direct<V, A> = Record<BTreeMap<String, V>, BTreeMap<Same, A>>;
    type Skipping<V, A> = Record<BTreeMap<String, V>, SkipInvalidEntries<Same, A>>;
    if let Ok(direct) = format.read::<Direct<V, A>>(input.as_bytes()) {
        let skipping = format.read::<Skipping<V, A>>(input.as_bytes());
        if skipping.as_ref().map(|r| &r.0) != Ok(&direct.0) {
            problems.push(format!(
                "SkipInvalidEntries in {:?} from {:?}: {:?}, directly {:?}",
                format, input, skipping, direct
            ));
        }
    }
}

#[test]
fn buffering_reads_what_the_inner_adapter_reads() {
    // Documents holding 3 (or 1, for the booleans) as a number and as text,
    // in each text format; the compact formats type every value, and the
    // round-trip table covers them.
    let scalars: &[(Format, &str)] = &[
        (Json, r#"{"v":3}"#),
        (Json, r#"{"v":"3"}"#),
        (Json, r#"{"v":1}"#),
        (Json, r#"{"v":true}"#),
        (Yaml, "v: 3"),
        (Yaml, "v: '3'"),
        (Yaml, "v: true"),
        (Toml, "v = 3"),
        (Toml, r#"v = "3""#),
        (Ron, "(v:3)"),
        (Ron, r#"(v:"3")"#),
        (Csv, "v\n3\n"),
        (Csv, "v\n1\n"),
        (Csv, "v\ntrue\n"),
        (UrlEncoded, "v=3"),
        (UrlEncoded, "v=1"),
        (UrlEncoded, "v=true"),
        (Xml, "<Record><v>3</v></Record>"),
        (Xml, "<Record><v>1</v></Record>"),
        (Xml, "<Record><v>true</v></Record>"),
    ];
    let mut problems = Vec::new();
    let p = &mut problems;
    for &(format, input) in scalars {
        buffered_reads_as_direct::<u8, Same>("u8", format, input, p);
        buffered_reads_as_direct::<u8, DisplayFromStr>("u8 as text", format, input, p);
        buffered_reads_as_direct::<String, Same>("String", format, input, p);
        buffered_reads_as_direct::<bool, Same>("bool", format, input, p);
        buffered_reads_as_direct::<bool, BoolAsInt>("BoolAsInt", format, input, p);
        buffered_reads_as_direct::<bool, BoolAsIntLenient>("BoolAsIntLenient", format, input, p);
        buffered_reads_as_direct::<f64, Same>("f64", format, input, p);
        buffered_reads_as_direct::<Duration, Secs>("Secs", format, input, p);
        buffered_reads_as_direct::<Duration, MillisText>("MillisText", format, input, p);
        buffered_reads_as_direct::<Duration, SecsF64>("SecsF64", format, input, p);
        buffered_reads_as_direct::<Option<u16>, Option<DisplayFromStr>>(
            "Option<DisplayFromStr>",
            format,
            input,
            p,
        );
    }
    let sequences: &[(Format, &str)] = &[
        (Json, r#"{"v":[3,"4"]}"#),
        (Yaml, "v: [3, '4']"),
        (Toml, "v = [3, 4]"),
        (Ron, r#"(v:[3,"4"])"#),
        (Xml, "<Record><v>3</v><v>4</v></Record>"),
    ];
    for &(format, input) in sequences {
        skip_invalid_reads_as_direct::<u16, Same>(format, input, p);
        skip_invalid_reads_as_direct::<u16, DisplayFromStr>(format, input, p);
        skip_invalid_reads_as_direct::<String, Same>(format, input, p);
    }
    let maps: &[(Format, &str)] = &[
        (Json, r#"{"v":{"a":1,"b":"2"}}"#),
        (Yaml, "v: {a: 1, b: '2'}"),
        (Toml, "[v]\na = 1\nb = \"2\""),
        (Ron, r#"(v:{"a":1,"b":"2"})"#),
        (Xml, "<Record><v><a>1</a><b>2</b></v></Record>"),
    ];
    for &(format, input) in maps {
        skip_invalid_entries_reads_as_direct::<u16, Same>(format, input, p);
        skip_invalid_entries_reads_as_direct::<u16, DisplayFromStr>(format, input, p);
        skip_invalid_entries_reads_as_direct::<String, Same>(format, input, p);
    }
    assert!(problems.is_empty(), "{}", problems.join("\n"));

    // The faults as they showed: written and read back in XML.
    let written = Xml
        .write(&Record::<u8, OrDefault<DisplayFromStr>>(3, PhantomData))
        .unwrap();
    let back: Record<u8, OrDefault<DisplayFromStr>> = Xml.read(&written).unwrap();
    assert_eq!(back.0, 3);
    let map = BTreeMap::from([(string("a"), 1u16)]);
    let back: Record<BTreeMap<String, u16>, SkipInvalidEntries> =
        Xml.read(b"<Record><v><a>1</a></v></Record>").unwrap();
    assert_eq!(back.0, map);
}

// ---------------------------------------------------------------- nesting

/// MessagePack for a record whose field is `depth` arrays, one inside the
/// other, around the number 1: rmp-serde sets no depth limit of its own.
fn nested_msgpack(depth: usize) -> Vec<u8> {
    let mut bytes = vec![0x91; depth + 1];
    bytes.push(0x01);
    bytes
}

#[test]
fn buffering_refuses_deep_nesting_on_a_small_stack() {
    // A thread's stack as small as many platforms give their threads.
    let run = std::thread::Builder::new()
        .stack_size(2 << 20)
        .spawn(|| {
            let deep = nested_msgpack(2000);
            let errors = [
                RmpArrays
                    .read::<Record<Vec<u8>, SkipInvalid>>(&deep)
                    .map(|_| ()),
                RmpArrays.read::<Record<u8, OrDefault>>(&deep).map(|_| ()),
                RmpArrays
                    .read::<Record<u8, FirstOf<(Same, DisplayFromStr)>>>(&deep)
                    .map(|_| ()),
            ];
            for err in errors {
                let err = err.unwrap_err();
                assert!(err.contains("nested more than 128 levels deep"), "{}", err);
            }
            // Read element by element in a compact format: the element's
            // own error.
            assert!(RmpArrays
                .read::<Record<Vec<u8>, SingleOrSeq>>(&deep)
                .is_err());
            // A map whose value is nested too deeply.
            let mut deep_map = vec![0x91, 0x81, 0xa1, b'a'];
            deep_map.extend(nested_msgpack(2000));
            let err = RmpArrays
                .read::<Record<BTreeMap<String, u8>, SkipInvalidEntries>>(&deep_map)
                .unwrap_err();
            assert!(err.contains("nested more than 128 levels deep"), "{}", err);

            // Up to the limit, a deep value is buffered and replayed whole.
            let within = nested_msgpack(120);
            let read = RmpArrays
                .read::<Record<serde_json::Value, OrDefault>>(&within)
                .unwrap();
            let mut value = &read.0;
            let mut depth = 0;
            while let Some(inner) = value.get(0) {
                value = inner;
                depth += 1;
            }
            assert_eq!((depth, value), (120, &serde_json::json!(1)));
        })
        .unwrap();
    run.join().unwrap();
}

// ---------------------------------------------------------------- short errors

#[test]
fn errors_quote_a_short_excerpt_of_a_large_input() {
    let junk = "7".repeat(5000) + "x";
    let json = format!(r#"{{"v":"{}"}}"#, junk);
    let long_part = format!(r#"{{"v":"1,{}"}}"#, junk);
    let long_key = format!(r#"{{"v":{{"{}":1}}}}"#, junk);
    let errors = [
        Json.read::<Record<u32, FirstOf<(Same, DisplayFromStr)>>>(json.as_bytes())
            .map(|_| ()),
        Json.read::<Record<bool, BoolAsIntLenient>>(json.as_bytes())
            .map(|_| ()),
        Json.read::<Record<Vec<u32>, CommaSeparated>>(long_part.as_bytes())
            .map(|_| ()),
        Json.read::<Record<Vec<u8>, Hex>>(json.as_bytes())
            .map(|_| ()),
        Json.read::<Record<Vec<u8>, Base64>>(json.as_bytes())
            .map(|_| ()),
        Json.read::<Record<BTreeMap<u8, u8>, BTreeMap<FirstOf<(Same, DisplayFromStr)>, Same>>>(
            long_key.as_bytes(),
        )
        .map(|_| ()),
    ];
    for err in errors {
        let err = err.unwrap_err();
        assert!(err.len() < 600, "{} characters: {}", err.len(), err);
    }
    // The excerpt is marked as cut.
    let err = Json
        .read::<Record<bool, BoolAsIntLenient>>(json.as_bytes())
        .unwrap_err();
    assert!(err.contains(&format!("{:?}...", "7".repeat(64))), "{}", err);
}
