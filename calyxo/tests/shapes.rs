//! with_prefix!/with_suffix!, Nullable, VariantsAsMap, ViaRef/TryViaRef and
//! the hashbrown compositions, through `#[serde_as]` and serde's attributes
//! as a user writes them, in JSON, MessagePack and bincode.

use std::collections::{BTreeMap, HashMap};
use std::convert::TryFrom;
use std::fmt::Debug;

use calyxo::{
    serde_as, skip_serializing_none, DisplayFromStr, Nullable, TryViaRef, VariantsAsMap, ViaRef,
};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};

/// Writes `value` in MessagePack (structs as maps, so that flattened and
/// skipped fields keep their names) and reads it back.
#[track_caller]
fn msgpack_round_trip<T: Serialize + DeserializeOwned + PartialEq + Debug>(value: &T) {
    let bytes = rmp_serde::to_vec_named(value).unwrap();
    assert_eq!(&rmp_serde::from_slice::<T>(&bytes).unwrap(), value);
}

#[track_caller]
fn json_round_trip<T: Serialize + DeserializeOwned + PartialEq + Debug>(value: &T, json: &str) {
    assert_eq!(serde_json::to_string(value).unwrap(), json);
    assert_eq!(&serde_json::from_str::<T>(json).unwrap(), value);
}

// ---------------------------------------------------------------- with_prefix!, with_suffix!

calyxo::with_prefix!(db "db_");
calyxo::with_prefix!(conn "conn_");
calyxo::with_prefix!(pub tag "tag.");
calyxo::with_suffix!(
    /// Millisecond fields.
    pub(crate) ms "_ms"
);

#[derive(Serialize, Deserialize, Debug, PartialEq, Default)]
struct Conn {
    host: String,
    port: u16,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Default)]
struct Db {
    name: String,
    #[serde(flatten, with = "conn")]
    conn: Conn,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Default)]
struct Timeouts {
    read: u32,
    write: u32,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Default)]
struct Service {
    name: String,
    #[serde(flatten, with = "db")]
    db: Db,
    #[serde(flatten, with = "tag")]
    tags: BTreeMap<String, u8>,
    #[serde(flatten, with = "ms")]
    timeouts: Timeouts,
    port: u16,
}

fn service() -> Service {
    Service {
        name: "api".into(),
        db: Db {
            name: "main".into(),
            conn: Conn {
                host: "h".into(),
                port: 5,
            },
        },
        tags: BTreeMap::from([("a".to_string(), 1), ("b".to_string(), 2)]),
        timeouts: Timeouts {
            read: 10,
            write: 20,
        },
        port: 80,
    }
}

#[test]
fn affixes_put_nested_struct_and_map_keys_beside_the_fields() {
    // `port` and `name` are the outer struct's own although `db` and `conn`
    // have fields of those names: only their prefixed keys reach them.
    let json = concat!(
        r#"{"name":"api","db_name":"main","db_conn_host":"h","db_conn_port":5,"#,
        r#""tag.a":1,"tag.b":2,"read_ms":10,"write_ms":20,"port":80}"#
    );
    json_round_trip(&service(), json);
    msgpack_round_trip(&service());

    // The order of the keys does not matter, nor unrelated ones.
    let shuffled = concat!(
        r#"{"write_ms":20,"tag.b":2,"port":80,"db_conn_port":5,"other":true,"#,
        r#""db_name":"main","name":"api","read_ms":10,"db_conn_host":"h","tag.a":1}"#
    );
    assert_eq!(
        serde_json::from_str::<Service>(shuffled).unwrap(),
        service()
    );
}

#[test]
fn a_prefixed_struct_reads_only_keys_that_carry_the_prefix() {
    let cases: &[(&str, &str)] = &[
        // Unprefixed `host` belongs to no prefixed struct.
        (
            r#"{"name":"api","host":"h","db_name":"m","db_conn_port":5,"port":1,"read_ms":0,"write_ms":0}"#,
            "missing field `host`",
        ),
        // A key with only the outer prefix is not the inner struct's.
        (
            r#"{"name":"api","db_name":"m","db_host":"h","db_conn_port":5,"port":1,"read_ms":0,"write_ms":0}"#,
            "missing field `host`",
        ),
        (
            r#"{"name":"api","db_name":"m","db_conn_host":"h","db_conn_port":"5","port":1,"read_ms":0,"write_ms":0}"#,
            "invalid type: string \"5\", expected u16",
        ),
        (
            r#"{"name":"api","db_name":"m","db_conn_host":"h","db_conn_port":5,"port":1,"read":0,"write_ms":0}"#,
            "missing field `read`",
        ),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Service>(json)
            .unwrap_err()
            .to_string();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct WithRest {
    #[serde(flatten, with = "db")]
    db: Conn,
    #[serde(flatten)]
    rest: BTreeMap<String, serde_json::Value>,
}

#[test]
fn a_later_catch_all_map_also_sees_the_prefixed_keys() {
    // serde offers a flattened map every entry no plain flattened struct
    // took, and a prefix module reads a map, which takes none.
    let read: WithRest = serde_json::from_str(r#"{"db_host":"h","db_port":5,"x":1}"#).unwrap();
    assert_eq!(
        read.db,
        Conn {
            host: "h".into(),
            port: 5
        }
    );
    assert_eq!(
        read.rest.keys().collect::<Vec<_>>(),
        ["db_host", "db_port", "x"]
    );
}

calyxo::with_prefix!(slot "slot");

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Slots {
    #[serde(with = "slot")]
    by_number: BTreeMap<u8, bool>,
    #[serde(with = "slot")]
    by_name: HashMap<Side, u8>,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Eq, Hash)]
enum Side {
    Left,
}

#[test]
fn without_flatten_the_field_is_a_nested_map_and_keys_become_text() {
    let slots = Slots {
        by_number: BTreeMap::from([(1, true), (20, false)]),
        by_name: HashMap::from([(Side::Left, 3)]),
    };
    let json = r#"{"by_number":{"slot1":true,"slot20":false},"by_name":{"slotLeft":3}}"#;
    assert_eq!(serde_json::to_string(&slots).unwrap(), json);
    assert_eq!(serde_json::from_str::<Slots>(json).unwrap(), slots);
    msgpack_round_trip(&slots);
}

#[test]
fn an_affix_on_a_value_that_has_no_keys_is_an_error() {
    #[derive(Serialize)]
    struct Wrong {
        #[serde(with = "db")]
        count: u32,
        #[serde(with = "ms")]
        list: Vec<u8>,
    }
    #[derive(Serialize)]
    struct WrongKey {
        #[serde(with = "db")]
        by_pair: BTreeMap<(u8, u8), u8>,
    }
    let err = serde_json::to_string(&Wrong {
        count: 1,
        list: vec![],
    })
    .unwrap_err();
    assert_eq!(
        err.to_string(),
        "with_prefix! works on structs and maps only"
    );
    let err = serde_json::to_string(&WrongKey {
        by_pair: BTreeMap::from([((1, 2), 3)]),
    })
    .unwrap_err();
    assert_eq!(err.to_string(), "with_prefix! needs map keys that are text");
}

// ---------------------------------------------------------------- Nullable

#[serde_as]
#[skip_serializing_none]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Patch {
    #[serde(default)]
    #[serde_as(as = "Nullable")]
    name: Option<Option<String>>,
    #[serde(default)]
    #[serde_as(as = "Nullable<DisplayFromStr>")]
    limit: Option<Option<u32>>,
    #[serde(default)]
    #[serde_as(as = "Vec<Nullable<DisplayFromStr>>")]
    rows: Vec<Option<Option<u8>>>,
}

#[test]
fn nullable_keeps_missing_null_and_value_apart() {
    type Case = (
        Option<Option<&'static str>>,
        Option<Option<u32>>,
        &'static str,
    );
    let cases: &[Case] = &[
        (None, None, r#"{"rows":[]}"#),
        (Some(None), None, r#"{"name":null,"rows":[]}"#),
        (
            Some(Some("")),
            Some(None),
            r#"{"name":"","limit":null,"rows":[]}"#,
        ),
        (None, Some(Some(7)), r#"{"limit":"7","rows":[]}"#),
    ];
    for (name, limit, json) in cases {
        let patch = Patch {
            name: name.map(|name| name.map(String::from)),
            limit: *limit,
            rows: vec![],
        };
        json_round_trip(&patch, json);
        msgpack_round_trip(&patch);
    }
    // Missing fields read as `None` through `#[serde(default)]`.
    let read: Patch = serde_json::from_str("{}").unwrap();
    assert_eq!((read.name, read.limit), (None, None));
    let err = serde_json::from_str::<Patch>(r#"{"limit":7}"#).unwrap_err();
    assert!(err
        .to_string()
        .starts_with("invalid type: integer `7`, expected a string"));
}

#[test]
fn nullable_in_a_sequence_writes_none_as_null() {
    // Nothing can skip an element, so `None` and `Some(None)` both write null
    // and read back as `Some(None)`.
    let patch = Patch {
        name: None,
        limit: None,
        rows: vec![Some(Some(1)), Some(None), None],
    };
    let json = serde_json::to_string(&patch).unwrap();
    assert_eq!(json, r#"{"rows":["1",null,null]}"#);
    let read: Patch = serde_json::from_str(&json).unwrap();
    assert_eq!(read.rows, [Some(Some(1)), Some(None), Some(None)]);
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Required {
    #[serde_as(as = "Nullable")]
    note: Option<Option<String>>,
}

#[test]
fn nullable_without_default_requires_the_field() {
    let err = serde_json::from_str::<Required>("{}").unwrap_err();
    assert!(
        err.to_string().starts_with("missing field `note`"),
        "{}",
        err
    );
    let read: Required = serde_json::from_str(r#"{"note":null}"#).unwrap();
    assert_eq!(read.note, Some(None));
    // Without the skip, `None` is written as null.
    assert_eq!(
        serde_json::to_string(&Required { note: None }).unwrap(),
        r#"{"note":null}"#
    );
}

// ---------------------------------------------------------------- VariantsAsMap

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
enum Step {
    Wait(u32),
    Say(String),
    Pair(u8, u8),
    Move { x: i32, y: i32 },
    Stop,
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Script {
    #[serde_as(as = "VariantsAsMap")]
    steps: Vec<Step>,
    #[serde_as(as = "Option<VariantsAsMap>")]
    extra: Option<Vec<Step>>,
}

#[test]
fn variants_as_map_keeps_every_element_in_order() {
    let every_shape = vec![
        Step::Wait(5),
        Step::Say("hi".into()),
        Step::Pair(1, 2),
        Step::Move { x: 1, y: -1 },
        Step::Wait(2),
        Step::Stop,
        Step::Wait(5),
    ];
    let cases: &[(Vec<Step>, &str)] = &[
        (vec![], r#"{"steps":{},"extra":null}"#),
        (
            every_shape,
            concat!(
                r#"{"steps":{"Wait":5,"Say":"hi","Pair":[1,2],"Move":{"x":1,"y":-1},"#,
                r#""Wait":2,"Stop":null,"Wait":5},"extra":null}"#
            ),
        ),
    ];
    for (steps, json) in cases {
        let script = Script {
            steps: steps.clone(),
            extra: None,
        };
        json_round_trip(&script, json);
        msgpack_round_trip(&script);
        let with_extra = Script {
            steps: steps.clone(),
            extra: Some(steps.clone()),
        };
        msgpack_round_trip(&with_extra);
        assert_eq!(
            rmp_serde::from_slice::<Script>(&rmp_serde::to_vec(&with_extra).unwrap()).unwrap(),
            with_extra
        );
    }
}

#[test]
fn variants_as_map_errors() {
    let cases: &[(&str, &str)] = &[
        (
            r#"{"steps":{"Jump":1},"extra":null}"#,
            "unknown variant `Jump`",
        ),
        (
            r#"{"steps":{"Wait":"x"},"extra":null}"#,
            "invalid type: string \"x\", expected u32",
        ),
        (
            r#"{"steps":{"Stop":1},"extra":null}"#,
            "invalid type: integer `1`, expected unit",
        ),
        (r#"{"steps":{"Pair":[1]},"extra":null}"#, "invalid length 1"),
        (
            r#"{"steps":[{"Wait":1}],"extra":null}"#,
            "invalid type: sequence, expected a map of enum variants",
        ),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Script>(json)
            .unwrap_err()
            .to_string();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }

    #[serde_as]
    #[derive(Serialize)]
    struct NotEnums {
        #[serde_as(as = "VariantsAsMap")]
        values: Vec<u32>,
    }
    let err = serde_json::to_string(&NotEnums { values: vec![1] }).unwrap_err();
    assert_eq!(err.to_string(), "VariantsAsMap writes enum variants only");
}

// ---------------------------------------------------------------- ViaRef, TryViaRef

/// Not `Clone`: the conversions must borrow it.
#[derive(Debug, PartialEq)]
struct Celsius(i32);

impl From<&Celsius> for i64 {
    fn from(value: &Celsius) -> i64 {
        i64::from(value.0)
    }
}

impl From<i64> for Celsius {
    fn from(value: i64) -> Celsius {
        Celsius(value as i32)
    }
}

/// Not `Clone`; only temperatures above absolute zero convert.
#[derive(Debug, PartialEq)]
struct Kelvin(i32);

impl TryFrom<&Kelvin> for u16 {
    type Error = String;
    fn try_from(value: &Kelvin) -> Result<u16, String> {
        u16::try_from(value.0).map_err(|_| format!("{} K does not fit", value.0))
    }
}

impl TryFrom<u16> for Kelvin {
    type Error = &'static str;
    fn try_from(value: u16) -> Result<Kelvin, &'static str> {
        if value == 0 {
            Err("absolute zero is out of reach")
        } else {
            Ok(Kelvin(i32::from(value)))
        }
    }
}

#[serde_as]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Weather {
    #[serde_as(as = "ViaRef<i64>")]
    now: Celsius,
    #[serde_as(as = "Vec<TryViaRef<u16>>")]
    kelvins: Vec<Kelvin>,
    #[serde_as(as = "BTreeMap<DisplayFromStr, ViaRef<i64>>")]
    by_hour: BTreeMap<u8, Celsius>,
}

#[test]
fn via_ref_converts_borrowed_values_both_ways() {
    let weather = Weather {
        now: Celsius(-4),
        kelvins: vec![Kelvin(269), Kelvin(300)],
        by_hour: BTreeMap::from([(6, Celsius(-8))]),
    };
    json_round_trip(
        &weather,
        r#"{"now":-4,"kelvins":[269,300],"by_hour":{"6":-8}}"#,
    );
    msgpack_round_trip(&weather);
    let bytes = bincode::serialize(&weather).unwrap();
    assert_eq!(bincode::deserialize::<Weather>(&bytes).unwrap(), weather);

    let cold = Weather {
        now: Celsius(0),
        kelvins: vec![Kelvin(-1)],
        by_hour: BTreeMap::new(),
    };
    assert_eq!(
        serde_json::to_string(&cold).unwrap_err().to_string(),
        "-1 K does not fit"
    );
    let err =
        serde_json::from_str::<Weather>(r#"{"now":0,"kelvins":[1,0],"by_hour":{}}"#).unwrap_err();
    assert!(
        err.to_string().starts_with("absolute zero is out of reach"),
        "{}",
        err
    );
}

// ---------------------------------------------------------------- hashbrown

#[cfg(feature = "hashbrown")]
mod hashbrown_collections {
    use calyxo::{
        serde_as, DisplayFromStr, FirstKeyWins, MapAsPairs, SkipInvalid, UniqueElements, UniqueKeys,
    };
    use hashbrown::{HashMap, HashSet};
    use serde::{Deserialize, Serialize};

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Inventory {
        #[serde_as(as = "HashMap<DisplayFromStr, DisplayFromStr>")]
        counts: HashMap<u8, u32>,
        #[serde_as(as = "HashSet<DisplayFromStr>")]
        ids: HashSet<u16>,
        #[serde_as(as = "MapAsPairs<DisplayFromStr, _>")]
        pairs: HashMap<u8, bool>,
        #[serde_as(as = "UniqueKeys<_, DisplayFromStr>")]
        unique: HashMap<String, u8>,
        #[serde_as(as = "UniqueElements")]
        elements: HashSet<u8>,
    }

    #[test]
    fn hashbrown_maps_and_sets_compose_like_the_std_ones() {
        let inventory = Inventory {
            counts: HashMap::from_iter([(1, 10)]),
            ids: HashSet::from_iter([7]),
            pairs: HashMap::from_iter([(2, true)]),
            unique: HashMap::from_iter([("k".to_string(), 3)]),
            elements: HashSet::from_iter([4]),
        };
        let json = r#"{"counts":{"1":"10"},"ids":["7"],"pairs":[["2",true]],"unique":{"k":"3"},"elements":[4]}"#;
        super::json_round_trip(&inventory, json);
        super::msgpack_round_trip(&inventory);
        let bytes = bincode::serialize(&inventory).unwrap();
        assert_eq!(
            bincode::deserialize::<Inventory>(&bytes).unwrap(),
            inventory
        );

        let duplicate =
            r#"{"counts":{},"ids":[],"pairs":[],"unique":{"k":"1","k":"2"},"elements":[]}"#;
        let err = serde_json::from_str::<Inventory>(duplicate).unwrap_err();
        assert!(
            err.to_string().contains("duplicate key at position 1"),
            "{}",
            err
        );
        let duplicate = r#"{"counts":{},"ids":[],"pairs":[],"unique":{},"elements":[1,1]}"#;
        let err = serde_json::from_str::<Inventory>(duplicate).unwrap_err();
        assert!(
            err.to_string().contains("duplicate element at position 1"),
            "{}",
            err
        );
    }

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Lenient {
        #[serde_as(as = "SkipInvalid<DisplayFromStr>")]
        ports: HashSet<u16>,
        #[serde_as(as = "FirstKeyWins")]
        first: HashMap<String, u8>,
    }

    #[test]
    fn hashbrown_collections_under_the_lenient_adapters() {
        let read: Lenient =
            serde_json::from_str(r#"{"ports":["80","x","443"],"first":{"a":1,"a":2}}"#).unwrap();
        assert_eq!(read.ports, HashSet::from_iter([80, 443]));
        assert_eq!(read.first, HashMap::from_iter([("a".to_string(), 1)]));
    }
}

// ---------------------------------------------------------------- HumanDuration

mod human_duration {
    use std::time::Duration;

    use calyxo::{serde_as, HumanDuration};
    use serde::{Deserialize, Serialize};

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Timers {
        #[serde_as(as = "HumanDuration")]
        every: Duration,
        #[serde_as(as = "Option<HumanDuration>")]
        grace: Option<Duration>,
    }

    fn timers(every: Duration) -> Timers {
        Timers { every, grace: None }
    }

    #[test]
    fn std_durations_round_trip_in_whole_units() {
        let cases: &[(Duration, &str)] = &[
            (Duration::from_secs(5400), "1h 30m"),
            (Duration::from_millis(2500), "2s 500ms"),
            (Duration::from_secs(93_600), "1d 2h"),
            (Duration::ZERO, "0s"),
            (Duration::from_nanos(1), "1ns"),
            (Duration::from_micros(1_001), "1ms 1us"),
            (
                Duration::new(u64::MAX, 999_999_999),
                "213503982334601d 7h 15s 999ms 999us 999ns",
            ),
        ];
        for (duration, text) in cases {
            let json = format!(r#"{{"every":"{}","grace":null}}"#, text);
            super::json_round_trip(&timers(*duration), &json);
            super::msgpack_round_trip(&timers(*duration));
            let bytes = bincode::serialize(&timers(*duration)).unwrap();
            assert_eq!(
                bincode::deserialize::<Timers>(&bytes).unwrap(),
                timers(*duration)
            );
        }
    }

    #[test]
    fn other_spellings_read_and_errors_name_the_character() {
        let reads: &[(&str, Duration)] = &[
            ("1h30m", Duration::from_secs(5400)),
            ("1h 30min", Duration::from_secs(5400)),
            ("2.5s", Duration::from_millis(2500)),
            ("0.5h", Duration::from_secs(1800)),
            ("1.5\u{b5}s", Duration::from_nanos(1500)),
            ("-0s", Duration::ZERO),
        ];
        for (text, want) in reads {
            let json = format!(r#"{{"every":"{}","grace":"1m"}}"#, text);
            let read: Timers = serde_json::from_str(&json).unwrap();
            assert_eq!(read.every, *want, "{}", text);
            assert_eq!(read.grace, Some(Duration::from_secs(60)));
        }
        let errors: &[(&str, &str)] = &[
            (
                "-1s",
                r#"invalid duration "-1s": a std::time::Duration cannot be negative at character 1"#,
            ),
            (
                "1h 1.5m",
                r#"invalid duration "1h 1.5m": a decimal is allowed only in a duration of one part at character 4"#,
            ),
            (
                "0.5ns",
                r#"invalid duration "0.5ns": the fraction is finer than a nanosecond at character 3"#,
            ),
            (
                "1s 1h",
                r#"invalid duration "1s 1h": "h" follows a unit no larger (units go from the largest down, each once) at character 5"#,
            ),
            (
                "5",
                r#"invalid duration "5": expected a unit (d, h, m or min, s, ms, us or µs, ns) at character 2"#,
            ),
            (
                "1H",
                r#"invalid duration "1H": unknown unit "H" at character 2"#,
            ),
            (
                "1é 5x",
                r#"invalid duration "1é 5x": unknown unit "é" at character 2"#,
            ),
            (
                "",
                r#"invalid duration "": the text is empty at character 1"#,
            ),
            (
                "213503982334602d",
                r#"the duration "213503982334602d" is outside the range of std::time::Duration"#,
            ),
        ];
        for (text, message) in errors {
            let json = format!(r#"{{"every":"{}","grace":null}}"#, text);
            let err = serde_json::from_str::<Timers>(&json)
                .unwrap_err()
                .to_string();
            assert!(err.starts_with(message), "{}: {}", text, err);
        }
        let err = serde_json::from_str::<Timers>(r#"{"every":90,"grace":null}"#).unwrap_err();
        assert!(
            err.to_string().starts_with(
                "invalid type: integer `90`, expected a duration text such as \"1h 30m\""
            ),
            "{}",
            err
        );
        let long = format!(r#"{{"every":"{}x","grace":null}}"#, "1".repeat(100));
        let err = serde_json::from_str::<Timers>(&long)
            .unwrap_err()
            .to_string();
        assert!(
            err.starts_with(&format!(
                r#"invalid duration "{}...": unknown unit "x" at character 101"#,
                "1".repeat(64)
            )),
            "{}",
            err
        );
    }

    #[cfg(all(feature = "chrono", feature = "time"))]
    #[test]
    fn chrono_and_time_durations_carry_a_sign() {
        #[serde_as]
        #[derive(Serialize, Deserialize, Debug, PartialEq)]
        struct Skew {
            #[serde_as(as = "HumanDuration")]
            chrono: chrono::Duration,
            #[serde_as(as = "HumanDuration")]
            time: time::Duration,
        }
        let skew = Skew {
            chrono: chrono::Duration::milliseconds(-61_500),
            time: time::Duration::seconds(3_600) + time::Duration::nanoseconds(1),
        };
        super::json_round_trip(&skew, r#"{"chrono":"-1m 1s 500ms","time":"1h 1ns"}"#);
        super::msgpack_round_trip(&skew);
        let read: Skew = serde_json::from_str(r#"{"chrono":"-0.5d","time":"-2us"}"#).unwrap();
        assert_eq!(read.chrono, chrono::Duration::hours(-12));
        assert_eq!(read.time, time::Duration::microseconds(-2));
    }
}

// ---------------------------------------------------------------- Base64 forms

#[cfg(feature = "base64")]
mod base64_forms {
    use calyxo::{serde_as, Base64, Base64Unpadded, Base64Url, Base64UrlPadded};
    use serde::{Deserialize, Serialize};

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Forms {
        #[serde_as(as = "Base64")]
        padded: Vec<u8>,
        #[serde_as(as = "Base64Unpadded")]
        unpadded: Vec<u8>,
        #[serde_as(as = "Base64Url")]
        url: Vec<u8>,
        #[serde_as(as = "Base64UrlPadded")]
        url_padded: [u8; 4],
    }

    #[test]
    fn every_alphabet_and_padding_form() {
        let bytes = vec![0xfb, 0xff, 0x00, 0x01];
        let forms = Forms {
            padded: bytes.clone(),
            unpadded: bytes.clone(),
            url: bytes.clone(),
            url_padded: [0xfb, 0xff, 0x00, 0x01],
        };
        super::json_round_trip(
            &forms,
            r#"{"padded":"+/8AAQ==","unpadded":"+/8AAQ","url":"-_8AAQ","url_padded":"-_8AAQ=="}"#,
        );
        super::msgpack_round_trip(&forms);
        let encoded = bincode::serialize(&forms).unwrap();
        assert_eq!(bincode::deserialize::<Forms>(&encoded).unwrap(), forms);
        // Each reads the other padding.
        let swapped =
            r#"{"padded":"+/8AAQ","unpadded":"+/8AAQ==","url":"-_8AAQ==","url_padded":"-_8AAQ"}"#;
        assert_eq!(serde_json::from_str::<Forms>(swapped).unwrap(), forms);
    }

    #[test]
    fn the_other_alphabet_is_an_error() {
        let cases: &[(&str, &str)] = &[
            (
                r#"{"padded":"","unpadded":"-_8AAQ","url":"","url_padded":"-_8AAQ"}"#,
                "in the standard base64 alphabet",
            ),
            (
                r#"{"padded":"","unpadded":"","url":"","url_padded":"+/8AAQ=="}"#,
                "in the URL-safe base64 alphabet",
            ),
            (
                r#"{"padded":"","unpadded":"","url":"","url_padded":"-_8AAQ="}"#,
                "incomplete padding",
            ),
        ];
        for (json, message) in cases {
            let err = serde_json::from_str::<Forms>(json).unwrap_err().to_string();
            assert!(err.contains(message), "{}: {}", json, err);
        }
    }
}

// ---------------------------------------------------------------- SecsDecimal, MillisDecimal

mod decimal_counts {
    use std::time::{Duration, SystemTime, UNIX_EPOCH};

    use calyxo::{serde_as, MillisDecimal, SecsDecimal};
    use serde::{Deserialize, Serialize};

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq, Clone, Copy)]
    struct Exact {
        #[serde_as(as = "SecsDecimal")]
        took: Duration,
        #[serde_as(as = "SecsDecimal")]
        at: SystemTime,
        #[serde_as(as = "MillisDecimal")]
        wait: Duration,
    }

    #[test]
    fn counts_round_trip_exactly_in_every_format() {
        let cases: &[(Exact, &str)] = &[
            (
                Exact {
                    took: Duration::from_millis(2500),
                    at: UNIX_EPOCH - Duration::from_nanos(1),
                    wait: Duration::from_millis(1500),
                },
                r#"{"took":"2.5","at":"-0.000000001","wait":"1500"}"#,
            ),
            (
                Exact {
                    took: Duration::new(u64::MAX, 999_999_999),
                    at: UNIX_EPOCH + Duration::new(1_700_000_000, 10),
                    wait: Duration::from_nanos(1),
                },
                r#"{"took":"18446744073709551615.999999999","at":"1700000000.00000001","wait":"0.000001"}"#,
            ),
            (
                Exact {
                    took: Duration::ZERO,
                    at: UNIX_EPOCH,
                    wait: Duration::ZERO,
                },
                r#"{"took":"0","at":"0","wait":"0"}"#,
            ),
        ];
        for (exact, json) in cases {
            super::json_round_trip(exact, json);
            super::msgpack_round_trip(exact);
            let bytes = bincode::serialize(exact).unwrap();
            assert_eq!(bincode::deserialize::<Exact>(&bytes).unwrap(), *exact);
        }
    }

    #[test]
    fn json_reads_the_other_forms_and_refuses_rounding() {
        let want = Exact {
            took: Duration::from_millis(2500),
            at: UNIX_EPOCH + Duration::from_secs(90),
            wait: Duration::from_micros(1500),
        };
        let other_forms = [
            r#"{"took":2.5,"at":90,"wait":1.5}"#,
            r#"{"took":"25e-1","at":"+90.000","wait":"1.5000000000"}"#,
            r#"{"took":"0.0025e3","at":90.0,"wait":"1500e-3"}"#,
        ];
        for json in other_forms {
            assert_eq!(
                serde_json::from_str::<Exact>(json).unwrap(),
                want,
                "{}",
                json
            );
        }
        let errors: &[(&str, &str)] = &[
            (
                r#"{"took":"1.0000000001","at":0,"wait":0}"#,
                r#"the count "1.0000000001" has a digit finer than a nanosecond at character 12"#,
            ),
            (
                r#"{"took":0,"at":0,"wait":"0.0000005"}"#,
                r#"the count "0.0000005" has a digit finer than a nanosecond at character 9"#,
            ),
            (
                r#"{"took":"-1","at":0,"wait":0}"#,
                r#"invalid value: string "-1", expected a non-negative number of seconds"#,
            ),
            (
                r#"{"took":"2.5s","at":0,"wait":0}"#,
                r#"invalid value: string "2.5s", expected a number of seconds"#,
            ),
            (
                r#"{"took":true,"at":0,"wait":0}"#,
                "invalid type: boolean `true`, expected an exact decimal string of seconds",
            ),
        ];
        for (json, message) in errors {
            let err = serde_json::from_str::<Exact>(json).unwrap_err().to_string();
            assert!(err.starts_with(message), "{}: {}", json, err);
        }
    }

    #[cfg(all(feature = "chrono", feature = "time"))]
    #[test]
    fn chrono_and_time_types_count_exactly() {
        use chrono::{TimeZone, Utc};

        #[serde_as]
        #[derive(Serialize, Deserialize, Debug, PartialEq)]
        struct Stamps {
            #[serde_as(as = "SecsDecimal")]
            chrono: chrono::DateTime<Utc>,
            #[serde_as(as = "MillisDecimal")]
            skew: chrono::Duration,
            #[serde_as(as = "SecsDecimal")]
            time: time::OffsetDateTime,
            #[serde_as(as = "MillisDecimal")]
            span: time::Duration,
        }
        let stamps = Stamps {
            chrono: Utc.timestamp_opt(-1, 500_000_000).unwrap(),
            skew: chrono::Duration::nanoseconds(-1_500_001),
            time: time::OffsetDateTime::from_unix_timestamp_nanos(1_000_000_001).unwrap(),
            span: time::Duration::milliseconds(90),
        };
        super::json_round_trip(
            &stamps,
            r#"{"chrono":"-0.5","skew":"-1.500001","time":"1.000000001","span":"90"}"#,
        );
        super::msgpack_round_trip(&stamps);
    }
}

// ---------------------------------------------------------------- Strict

mod strict {
    use std::fmt::Debug;
    use std::time::Duration;

    use calyxo::{
        serde_as, BoolAsIntLenient, BytesOrText, DeserializeAs, DeserializeAsWrap, DisplayFromStr,
        Millis, MillisDecimal, SecsDecimal, SecsF64, SecsText, SerializeAs, SerializeAsWrap,
        SingleOrSeq, SingleOrSeqCompact, Strict,
    };
    use serde::{Deserialize, Serialize};

    /// `value` writes as `json` through `Strict<A>` and reads back, also in
    /// MessagePack; every text of `refused` is an error, though `A` alone
    /// reads each of them.
    #[track_caller]
    fn check<A, T>(value: T, json: &str, refused: &[&str])
    where
        T: PartialEq + Debug,
        A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
        Strict<A>: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    {
        let written = serde_json::to_string(&SerializeAsWrap::<T, Strict<A>>::new(&value)).unwrap();
        assert_eq!(written, json);
        let read = serde_json::from_str::<DeserializeAsWrap<T, Strict<A>>>(json).unwrap();
        assert_eq!(read.into_inner(), value);
        let packed = rmp_serde::to_vec(&SerializeAsWrap::<T, Strict<A>>::new(&value)).unwrap();
        let unpacked = rmp_serde::from_slice::<DeserializeAsWrap<T, Strict<A>>>(&packed).unwrap();
        assert_eq!(unpacked.into_inner(), value);
        for text in refused {
            assert!(
                serde_json::from_str::<DeserializeAsWrap<T, A>>(text).is_ok(),
                "the lenient adapter reads {}",
                text
            );
            assert!(
                serde_json::from_str::<DeserializeAsWrap<T, Strict<A>>>(text).is_err(),
                "Strict refuses {}",
                text
            );
        }
    }

    #[test]
    fn strict_reads_only_the_written_form() {
        check::<Millis, _>(
            Duration::from_millis(1500),
            "1500",
            &[r#""1500""#, "1500.5", "1.5e3"],
        );
        check::<SecsF64, _>(Duration::from_millis(2500), "2.5", &["2", r#""2.5""#]);
        check::<SecsText, _>(
            Duration::from_secs(90),
            r#""90""#,
            &["90", r#""1.5""#, r#""9e1""#, r#""+90""#],
        );
        check::<SecsDecimal, _>(
            Duration::from_millis(2500),
            r#""2.5""#,
            &["2.5", r#""25e-1""#, r#"".5""#],
        );
        check::<MillisDecimal, _>(Duration::from_micros(1500), r#""1.5""#, &["1.5", "2"]);
        check::<BoolAsIntLenient, _>(true, "1", &["true", "7", "-1"]);
        check::<SingleOrSeq, _>(vec![3u8], "[3]", &["3"]);
        check::<BytesOrText, _>(b"hi".to_vec(), "[104,105]", &[r#""hi""#]);
        // Adapters of one form are unchanged.
        check::<DisplayFromStr, _>(7u8, r#""7""#, &[]);
        check::<SingleOrSeqCompact, _>(vec![3u8], "3", &[]);
        check::<SingleOrSeqCompact, _>(vec![3u8, 4], "[3,4]", &[]);
    }

    #[cfg(all(feature = "hex", feature = "base64"))]
    #[test]
    fn strict_text_encodings_read_only_their_case_and_padding() {
        use calyxo::{Base64, Base64Unpadded, Base64Url, Base64UrlPadded, Hex, HexUpper};
        check::<Hex, _>(vec![0xab], r#""ab""#, &[r#""AB""#, r#""aB""#]);
        check::<HexUpper, _>(vec![0xab], r#""AB""#, &[r#""ab""#]);
        check::<Base64, _>(b"hi".to_vec(), r#""aGk=""#, &[r#""aGk""#]);
        check::<Base64UrlPadded, _>(b"hi".to_vec(), r#""aGk=""#, &[r#""aGk""#]);
        check::<Base64Url, _>(b"hi".to_vec(), r#""aGk""#, &[r#""aGk=""#]);
        check::<Base64Unpadded, _>(b"hi".to_vec(), r#""aGk""#, &[r#""aGk=""#]);

        let message = |json: &str| {
            serde_json::from_str::<DeserializeAsWrap<Vec<u8>, Strict<Hex>>>(json)
                .unwrap_err()
                .to_string()
        };
        assert!(message(r#""abCd""#).contains("'C' at position 2 is not a lowercase hex digit"));
        // Malformed text is reported as the adapter reports it.
        assert!(message(r#""aXCd""#).contains("'X' at position 1"));
    }

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Job {
        #[serde_as(as = "Vec<Strict<Millis>>")]
        backoff: Vec<Duration>,
        #[serde_as(as = "Option<Strict<BoolAsIntLenient>>")]
        verbose: Option<bool>,
    }

    #[test]
    fn strict_inside_compositions_through_serde_as() {
        let job = Job {
            backoff: vec![Duration::from_millis(5), Duration::from_secs(1)],
            verbose: Some(false),
        };
        super::json_round_trip(&job, r#"{"backoff":[5,1000],"verbose":0}"#);
        super::msgpack_round_trip(&job);
        let bytes = bincode::serialize(&job).unwrap();
        assert_eq!(bincode::deserialize::<Job>(&bytes).unwrap(), job);
        let err = serde_json::from_str::<Job>(r#"{"backoff":[5,"6"],"verbose":null}"#).unwrap_err();
        assert!(
            err.to_string().starts_with(
                "invalid type: string \"6\", expected an integer number of milliseconds"
            ),
            "{}",
            err
        );
    }
}
