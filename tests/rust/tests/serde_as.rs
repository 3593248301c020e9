//! `serde_as` through the compiler: the generated annotations route fields
//! through the runtime's adapters, and real data round-trips through JSON.

use calyxo::{serde_as, BorrowCow, DisplayFromStr, NoneAsEmptyString, Same};
use serde::{Deserialize, Serialize};
use serde_json::json;
use std::borrow::Cow;
use std::collections::{BTreeMap, HashMap};

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Config<'a> {
    #[serde_as(as = "DisplayFromStr")]
    port: u16,
    #[serde_as(as = "Vec<DisplayFromStr>")]
    ids: Vec<u64>,
    #[serde_as(as = "Option<DisplayFromStr>")]
    limit: Option<u32>,
    #[serde_as(as = "BTreeMap<DisplayFromStr, _>")]
    by_id: BTreeMap<u8, String>,
    #[serde_as(as = "BorrowCow")]
    name: Cow<'a, str>,
}

#[test]
fn config_round_trip_and_borrow() {
    let input = r#"{"port":"8080","ids":["1","2"],"limit":"7","by_id":{"3":"c"},"name":"calyxo"}"#;
    let c: Config = serde_json::from_str(input).unwrap();
    assert_eq!(c.port, 8080);
    assert_eq!(c.ids, vec![1, 2]);
    assert_eq!(c.limit, Some(7));
    assert_eq!(c.by_id.get(&3).map(String::as_str), Some("c"));
    assert!(
        matches!(c.name, Cow::Borrowed(_)),
        "the name borrows from the input"
    );
    assert_eq!(serde_json::to_string(&c).unwrap(), input);
}

#[test]
fn missing_optional_field_gets_default() {
    let c: Config = serde_json::from_str(r#"{"port":"1","ids":[],"by_id":{},"name":"n"}"#).unwrap();
    assert_eq!(c.limit, None);
    assert_eq!(serde_json::to_value(&c).unwrap()["limit"], json!(null));
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct NoDefault {
    #[serde_as(as = "Option<DisplayFromStr>", no_default)]
    a: Option<u8>,
}

#[test]
fn no_default_keeps_the_field_required() {
    let err = serde_json::from_str::<NoDefault>("{}").unwrap_err();
    assert!(err.to_string().contains("missing field `a`"), "{}", err);
    let v: NoDefault = serde_json::from_str(r#"{"a":"5"}"#).unwrap();
    assert_eq!(v.a, Some(5));
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Split {
    // Read as a number text, written as the number itself.
    #[serde_as(deserialize_as = "DisplayFromStr", serialize_as = "Same")]
    n: u32,
    #[serde_as(deserialize_as = "Option<_>", serialize_as = "Option<DisplayFromStr>")]
    o: Option<u8>,
}

#[test]
fn deserialize_as_and_serialize_as_together() {
    let v: Split = serde_json::from_str(r#"{"n":"12","o":3}"#).unwrap();
    assert_eq!(v, Split { n: 12, o: Some(3) });
    assert_eq!(
        serde_json::to_value(&v).unwrap(),
        json!({"n": 12, "o": "3"})
    );
    // `o` got `#[serde(default)]`: the transformation and the field are both `Option`.
    let v: Split = serde_json::from_str(r#"{"n":"1"}"#).unwrap();
    assert_eq!(v.o, None);
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Tuple(
    #[serde_as(as = "DisplayFromStr")] u8,
    #[serde_as(as = "(_, DisplayFromStr)")] (u8, u8),
);

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
enum Shape {
    Circle(#[serde_as(as = "DisplayFromStr")] u32),
    Rect {
        #[serde_as(as = "[DisplayFromStr; 2]")]
        sides: [u16; 2],
        #[serde_as(as = "NoneAsEmptyString")]
        label: Option<String>,
    },
    Empty,
}

#[test]
fn tuple_structs_and_enums() {
    let t = Tuple(1, (2, 3));
    let j = serde_json::to_string(&t).unwrap();
    assert_eq!(j, r#"["1",[2,"3"]]"#);
    assert_eq!(serde_json::from_str::<Tuple>(&j).unwrap(), t);

    let shapes = vec![
        Shape::Circle(5),
        Shape::Rect {
            sides: [1, 2],
            label: None,
        },
        Shape::Rect {
            sides: [3, 4],
            label: Some("x".into()),
        },
        Shape::Empty,
    ];
    let j = serde_json::to_value(&shapes).unwrap();
    assert_eq!(
        j,
        json!([
            {"Circle": "5"},
            {"Rect": {"sides": ["1", "2"], "label": ""}},
            {"Rect": {"sides": ["3", "4"], "label": "x"}},
            "Empty"
        ])
    );
    assert_eq!(serde_json::from_value::<Vec<Shape>>(j).unwrap(), shapes);
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Maps {
    #[serde_as(as = "HashMap<DisplayFromStr, Vec<DisplayFromStr>>")]
    h: HashMap<u8, Vec<i64>>,
    #[serde_as(as = "Option<Vec<_>>")]
    plain: Option<Vec<u8>>,
    // A field without annotation is untouched.
    other: bool,
}

#[test]
fn nested_adapters_and_placeholders() {
    let mut h = HashMap::new();
    h.insert(1u8, vec![-1i64, 2]);
    let m = Maps {
        h,
        plain: Some(vec![9]),
        other: true,
    };
    let j = serde_json::to_value(&m).unwrap();
    assert_eq!(
        j,
        json!({"h": {"1": ["-1", "2"]}, "plain": [9], "other": true})
    );
    assert_eq!(serde_json::from_value::<Maps>(j).unwrap(), m);
    let m: Maps = serde_json::from_str(r#"{"h":{},"other":false}"#).unwrap();
    assert_eq!(m.plain, None);
}

mod reexport {
    pub use calyxo as renamed;
}

#[calyxo::serde_as(crate = "reexport::renamed")]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct ThroughModule {
    #[serde_as(as = "Vec<reexport::renamed::DisplayFromStr>")]
    v: Vec<u8>,
}

extern crate calyxo as other;

#[other::serde_as(crate = "::other")]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct ThroughExternCrate {
    #[serde_as(as = "Option<other::DisplayFromStr>")]
    v: Option<u8>,
}

#[test]
fn other_crate_paths() {
    let t = ThroughModule { v: vec![1, 2] };
    assert_eq!(serde_json::to_string(&t).unwrap(), r#"{"v":["1","2"]}"#);
    let e: ThroughExternCrate = serde_json::from_str("{}").unwrap();
    assert_eq!(e.v, None);
    assert_eq!(
        serde_json::to_string(&ThroughExternCrate { v: Some(4) }).unwrap(),
        r#"{"v":"4"}"#
    );
}

#[serde_as(schemars = true)]
#[calyxo::skip_serializing_none]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct WithSkip {
    #[serde_as(as = "Option<DisplayFromStr>")]
    a: Option<u8>,
    b: Option<u8>,
}

#[test]
fn together_with_skip_serializing_none() {
    let v = WithSkip {
        a: None,
        b: Some(1),
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"b":1}"#);
    let v = WithSkip {
        a: Some(2),
        b: None,
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"a":"2"}"#);
    assert_eq!(
        serde_json::from_str::<WithSkip>("{}").unwrap(),
        WithSkip { a: None, b: None }
    );
}

// An adapter under `cfg_attr` applies exactly when its predicate holds:
// `all()` always does, `any()` never.
#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Conditional<'a> {
    #[cfg_attr(all(), serde_as(as = "DisplayFromStr"))]
    on: u16,
    #[cfg_attr(any(), serde_as(as = "DisplayFromStr"))]
    off: u16,
    // The automatic `default` and `borrow` follow the same predicate.
    #[cfg_attr(all(), cfg_attr(all(), serde_as(as = "Option<DisplayFromStr>")))]
    limit: Option<u32>,
    #[cfg_attr(all(), serde_as(deserialize_as = "BorrowCow", serialize_as = "_"))]
    name: Cow<'a, str>,
    #[cfg_attr(any(), serde_as(as = "Option<DisplayFromStr>"))]
    required: Option<u32>, // serde's own: `null` or missing
}

#[test]
fn serde_as_under_cfg_attr_follows_its_predicate() {
    let json = r#"{"on":"1","off":2,"name":"n","required":null}"#;
    let v: Conditional = serde_json::from_str(json).unwrap();
    assert_eq!((v.on, v.off, v.limit, v.required), (1, 2, None, None));
    assert!(matches!(v.name, Cow::Borrowed("n")));
    assert_eq!(
        serde_json::to_string(&v).unwrap(),
        r#"{"on":"1","off":2,"limit":null,"name":"n","required":null}"#
    );
    // A `with` field that is missing needs the `default`, which came with
    // the predicate that holds.
    let v: Conditional = serde_json::from_str(r#"{"on":"1","off":2,"name":"n"}"#).unwrap();
    assert_eq!((v.limit, v.required), (None, None));
    assert_eq!(
        serde_json::from_str::<Conditional>(r#"{"on":"1","off":2,"name":"n","limit":"3"}"#)
            .unwrap()
            .limit,
        Some(3)
    );
}

// The adapter checks accept every item serde's derive accepts: generic
// items with bounds, defaults and where clauses, fields that depend on a
// type parameter (serde infers their bounds), adapters used in one
// direction only, skipped fields, borrowed and packed-free enums.
mod generic_items {
    use super::*;
    use std::fmt::Display;
    use std::str::FromStr;

    // Bounds in both places on purpose: the check carries both.
    #[allow(clippy::multiple_bound_locations)]
    #[serde_as]
    #[derive(Debug, PartialEq, Serialize, Deserialize)]
    struct Wrapper<'a, T: Clone = u8, const N: usize = 2>
    where
        T: Display + FromStr,
        <T as FromStr>::Err: Display,
    {
        #[serde_as(as = "DisplayFromStr")]
        value: T,
        #[serde_as(as = "[DisplayFromStr; N]")]
        fixed: [u8; N],
        #[serde_as(as = "BorrowCow")]
        name: Cow<'a, str>,
        plain: Vec<T>,
    }

    // Serializing only: an adapter that only serializes fits.
    struct ToText;
    impl calyxo::SerializeAs<u8> for ToText {
        fn serialize_as<S: serde::Serializer>(v: &u8, s: S) -> Result<S::Ok, S::Error> {
            s.collect_str(v)
        }
    }

    #[serde_as]
    #[derive(Serialize)]
    enum Event<T> {
        Tick(#[serde_as(as = "ToText")] u8, T),
        Skipped {
            #[serde(skip)]
            #[serde_as(as = "DisplayFromStr")]
            gone: Vec<u8>,
        },
        Quiet,
    }

    #[serde_as]
    #[derive(Deserialize)]
    struct OnlyReads {
        #[serde_as(serialize_as = "ToText", deserialize_as = "DisplayFromStr")]
        n: u8,
        // `Self` in the field's type: the check writes the item's name.
        #[serde_as(as = "Option<_>")]
        next: Option<Box<Self>>,
    }

    #[test]
    fn generic_items_expand_and_run() {
        let w: Wrapper<u16, 2> =
            serde_json::from_str(r#"{"value":"7","fixed":["1","2"],"name":"n","plain":[3]}"#)
                .unwrap();
        assert_eq!(w.value, 7);
        assert_eq!(
            serde_json::to_string(&w).unwrap(),
            r#"{"value":"7","fixed":["1","2"],"name":"n","plain":[3]}"#
        );
        assert_eq!(
            serde_json::to_string(&Event::Tick(5, "t")).unwrap(),
            r#"{"Tick":["5","t"]}"#
        );
        assert_eq!(
            serde_json::to_string(&Event::<u8>::Skipped { gone: vec![] }).unwrap(),
            r#"{"Skipped":{}}"#
        );
        assert_eq!(
            serde_json::to_string(&Event::<u8>::Quiet).unwrap(),
            r#""Quiet""#
        );
        let r: OnlyReads = serde_json::from_str(r#"{"n":"4","next":{"n":"5"}}"#).unwrap();
        assert_eq!(r.n, 4);
        assert_eq!(
            r.next.map(|next| (next.n, next.next.is_none())),
            Some((5, true))
        );
    }
}
