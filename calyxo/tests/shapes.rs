//! with_prefix!/with_suffix!, Nullable, VariantsAsMap, ViaRef/TryViaRef and
//! the hashbrown compositions, through `#[serde_as]` and serde's attributes
//! as a user writes them, in JSON, MessagePack and bincode.

use std::collections::{BTreeMap, HashMap};
use std::convert::TryFrom;
use std::fmt::Debug;

use calyxo::{serde_as, skip_serializing_none, DisplayFromStr, Nullable, TryViaRef, VariantsAsMap, ViaRef};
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
        timeouts: Timeouts { read: 10, write: 20 },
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
    assert_eq!(serde_json::from_str::<Service>(shuffled).unwrap(), service());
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
        let err = serde_json::from_str::<Service>(json).unwrap_err().to_string();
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
    let read: WithRest =
        serde_json::from_str(r#"{"db_host":"h","db_port":5,"x":1}"#).unwrap();
    assert_eq!(read.db, Conn { host: "h".into(), port: 5 });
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
    let err = serde_json::to_string(&Wrong { count: 1, list: vec![] }).unwrap_err();
    assert_eq!(err.to_string(), "with_prefix! works on structs and maps only");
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
    let cases: &[(Option<Option<&str>>, Option<Option<u32>>, &str)] = &[
        (None, None, r#"{"rows":[]}"#),
        (Some(None), None, r#"{"name":null,"rows":[]}"#),
        (Some(Some("")), Some(None), r#"{"name":"","limit":null,"rows":[]}"#),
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
    assert!(err.to_string().starts_with("invalid type: integer `7`, expected a string"));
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
    assert!(err.to_string().starts_with("missing field `note`"), "{}", err);
    let read: Required = serde_json::from_str(r#"{"note":null}"#).unwrap();
    assert_eq!(read.note, Some(None));
    // Without the skip, `None` is written as null.
    assert_eq!(serde_json::to_string(&Required { note: None }).unwrap(), r#"{"note":null}"#);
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
        (r#"{"steps":{"Jump":1},"extra":null}"#, "unknown variant `Jump`"),
        (r#"{"steps":{"Wait":"x"},"extra":null}"#, "invalid type: string \"x\", expected u32"),
        (r#"{"steps":{"Stop":1},"extra":null}"#, "invalid type: integer `1`, expected unit"),
        (r#"{"steps":{"Pair":[1]},"extra":null}"#, "invalid length 1"),
        (r#"{"steps":[{"Wait":1}],"extra":null}"#, "invalid type: sequence, expected a map of enum variants"),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Script>(json).unwrap_err().to_string();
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
    assert_eq!(serde_json::to_string(&cold).unwrap_err().to_string(), "-1 K does not fit");
    let err = serde_json::from_str::<Weather>(r#"{"now":0,"kelvins":[1,0],"by_hour":{}}"#)
        .unwrap_err();
    assert!(err.to_string().starts_with("absolute zero is out of reach"), "{}", err);
}

// ---------------------------------------------------------------- hashbrown

#[cfg(feature = "hashbrown")]
mod hashbrown_collections {
    use calyxo::{
        serde_as, DisplayFromStr, FirstKeyWins, MapAsPairs, SkipInvalid, UniqueElements,
        UniqueKeys,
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
        assert_eq!(bincode::deserialize::<Inventory>(&bytes).unwrap(), inventory);

        let duplicate = r#"{"counts":{},"ids":[],"pairs":[],"unique":{"k":"1","k":"2"},"elements":[]}"#;
        let err = serde_json::from_str::<Inventory>(duplicate).unwrap_err();
        assert!(err.to_string().contains("duplicate key at position 1"), "{}", err);
        let duplicate = r#"{"counts":{},"ids":[],"pairs":[],"unique":{},"elements":[1,1]}"#;
        let err = serde_json::from_str::<Inventory>(duplicate).unwrap_err();
        assert!(err.to_string().contains("duplicate element at position 1"), "{}", err);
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
