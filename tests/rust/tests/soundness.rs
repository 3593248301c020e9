//! Valid Rust that the macros must keep valid: trait objects behind a
//! leading `::`, qualified paths next to `Option`, generic names that the
//! generated impls use too, serde keys inside `cfg_attr`, and raw
//! identifiers. Each program compiles and round-trips through serde_json.
#![allow(non_camel_case_types)]

use std::fmt;
use std::str::FromStr;

use calyxo::{
    apply, serde_as, skip_serializing_none, BorrowCow, DeserializeFromStr, DisplayFromStr,
    SerializeDisplay,
};
use serde::{Deserialize, Serialize};

fn round_trip<T>(value: &T, json: &str)
where
    T: Serialize + for<'de> Deserialize<'de> + PartialEq + fmt::Debug,
{
    assert_eq!(serde_json::to_string(value).unwrap(), json);
    assert_eq!(&serde_json::from_str::<T>(json).unwrap(), value);
}

// ---- `dyn ::path` ----------------------------------------------------------

fn no_any() -> Box<dyn ::core::any::Any> {
    Box::new(())
}

fn no_any_send() -> Box<dyn ::core::any::Any + ::core::marker::Send> {
    Box::new(())
}

#[skip_serializing_none]
#[derive(Serialize, Deserialize)]
struct DynUnderSkip {
    #[serde(skip, default = "no_any")]
    a: Box<dyn ::core::any::Any>,
    b: Option<u8>,
}

#[serde_as]
#[derive(Serialize, Deserialize)]
struct DynUnderSerdeAs {
    #[serde(skip, default = "no_any_send")]
    a: Box<dyn ::core::any::Any + ::core::marker::Send>,
    #[serde_as(as = "Option<DisplayFromStr>")]
    b: Option<u8>,
}

#[apply(Option => #[serde(default)])]
#[derive(Serialize, Deserialize)]
struct DynUnderApply {
    #[serde(skip, default = "no_any")]
    a: Box<dyn ::core::any::Any>,
    b: Option<u8>,
}

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct DynInWhere<T>(T)
where
    Box<dyn ::core::any::Any>: Sized;

impl<T: fmt::Display> fmt::Display for DynInWhere<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: FromStr> FromStr for DynInWhere<T> {
    type Err = &'static str;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        s.parse().map(DynInWhere).map_err(|_| "bad value")
    }
}

#[test]
fn trait_objects_with_a_leading_path_separator() {
    let v: DynUnderSkip = serde_json::from_str(r#"{"b":1}"#).unwrap();
    assert_eq!(v.b, Some(1));
    assert!(v.a.is::<()>());
    let none = DynUnderSkip {
        a: no_any(),
        b: None,
    };
    assert_eq!(serde_json::to_string(&none).unwrap(), "{}");

    let v = DynUnderSerdeAs {
        a: Box::new(()),
        b: Some(7),
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"b":"7"}"#);
    let back: DynUnderSerdeAs = serde_json::from_str("{}").unwrap();
    assert_eq!(back.b, None);
    assert!(back.a.is::<()>());

    let v: DynUnderApply = serde_json::from_str("{}").unwrap();
    assert_eq!(v.b, None);
    assert!(v.a.is::<()>());
    assert_eq!(
        serde_json::to_string(&DynUnderApply {
            a: no_any(),
            b: Some(2)
        })
        .unwrap(),
        r#"{"b":2}"#
    );

    round_trip(&DynInWhere(5u8), r#""5""#);
}

// ---- `<Option<u8> as Tr>::Assoc` is not an `Option` ------------------------

trait Tr {
    type Assoc;
}
impl Tr for Option<u8> {
    type Assoc = u32;
}

#[skip_serializing_none]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct QualifiedUnderSkip {
    a: <Option<u8> as Tr>::Assoc,
    b: Option<u8>,
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct QualifiedUnderSerdeAs {
    #[serde_as(as = "_")]
    a: <Option<u8> as Tr>::Assoc,
    #[serde_as(as = "DisplayFromStr")]
    b: <Option<u8> as Tr>::Assoc,
}

#[test]
fn qualified_paths_are_not_optional() {
    round_trip(&QualifiedUnderSkip { a: 3, b: None }, r#"{"a":3}"#);
    round_trip(&QualifiedUnderSkip { a: 0, b: Some(1) }, r#"{"a":0,"b":1}"#);
    round_trip(&QualifiedUnderSerdeAs { a: 4, b: 5 }, r#"{"a":4,"b":"5"}"#);
    // No `default` was added: a missing field is an error.
    assert!(serde_json::from_str::<QualifiedUnderSerdeAs>(r#"{"b":"5"}"#).is_err());
}

// ---- generic names of the generated impls ----------------------------------

macro_rules! text_form {
    ($name:ident < $($g:tt),* > $(where $($w:tt)*)?) => {
        impl<$($g),*> fmt::Display for $name<$($g),*> $(where $($w)*)? {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str(self.text)
            }
        }
        impl<$($g),*> FromStr for $name<$($g),*> $(where $($w)*)? {
            type Err = String;
            fn from_str(s: &str) -> Result<Self, Self::Err> {
                match s {
                    "x" => Ok($name { text: "x", _m: std::marker::PhantomData }),
                    _ => Err(format!("not x: {}", s)),
                }
            }
        }
    };
}

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct OwnDe<'de> {
    text: &'static str,
    _m: std::marker::PhantomData<&'de ()>,
}
text_form!(OwnDe<'de>);

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct OwnNames<'de, 'de1, __S, __D, __E> {
    text: &'static str,
    _m: std::marker::PhantomData<(&'de (), &'de1 (), __S, __D, __E)>,
}
text_form!(OwnNames<'de, 'de1, __S, __D, __E>);

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct RawOwnNames<r#__S, const r#__D: usize> {
    text: &'static str,
    _m: std::marker::PhantomData<[r#__S; r#__D]>,
}
// `text_form!` cannot write a const parameter: by hand.
impl<__S, const __D: usize> fmt::Display for RawOwnNames<__S, __D> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.text)
    }
}
impl<__S, const __D: usize> FromStr for RawOwnNames<__S, __D> {
    type Err = String;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        match s {
            "x" => Ok(RawOwnNames {
                text: "x",
                _m: std::marker::PhantomData,
            }),
            _ => Err(format!("not x: {}", s)),
        }
    }
}

#[test]
fn types_declaring_the_generated_generic_names() {
    let own: OwnDe<'static> = OwnDe {
        text: "x",
        _m: std::marker::PhantomData,
    };
    assert_eq!(serde_json::to_string(&own).unwrap(), r#""x""#);
    assert_eq!(
        serde_json::from_str::<OwnDe<'static>>(r#""x""#).unwrap(),
        own
    );

    type Names = OwnNames<'static, 'static, u8, u16, u32>;
    let v: Names = OwnNames {
        text: "x",
        _m: std::marker::PhantomData,
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#""x""#);
    assert_eq!(serde_json::from_str::<Names>(r#""x""#).unwrap(), v);
    let err = serde_json::from_str::<Names>(r#""y""#).unwrap_err();
    assert_eq!(err.to_string(), "not x: y at line 1 column 3");

    let v: RawOwnNames<u8, 2> = RawOwnNames {
        text: "x",
        _m: std::marker::PhantomData,
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#""x""#);
    assert_eq!(
        serde_json::from_str::<RawOwnNames<u8, 2>>(r#""x""#).unwrap(),
        v
    );
}

// ---- serde keys inside `cfg_attr` ------------------------------------------

fn is_zero(v: &Option<u8>) -> bool {
    *v == Some(0)
}

#[skip_serializing_none]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct SkipUnderCfgAttr {
    #[cfg_attr(all(), serde(skip_serializing_if = "is_zero"))]
    a: Option<u8>,
    #[cfg_attr(
        all(),
        cfg_attr(not(any()), serde(default, skip_serializing_if = "is_zero"))
    )]
    b: Option<u8>,
    // A predicate that does not hold: the field keeps serde's default output.
    #[cfg_attr(any(), serde(skip_serializing_if = "is_zero"))]
    c: Option<u8>,
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct DefaultUnderCfgAttr<'a> {
    #[cfg_attr(all(), serde(default = "seven"))]
    #[serde_as(as = "Option<DisplayFromStr>")]
    a: Option<u8>,
    #[cfg_attr(all(), serde(borrow))]
    #[serde_as(as = "BorrowCow")]
    b: std::borrow::Cow<'a, str>,
}

fn seven() -> Option<u8> {
    Some(7)
}

#[test]
fn serde_keys_inside_cfg_attr_are_the_fields_own() {
    let v = SkipUnderCfgAttr {
        a: Some(0),
        b: None,
        c: None,
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"b":null,"c":null}"#);
    let v = SkipUnderCfgAttr {
        a: None,
        b: Some(0),
        c: Some(0),
    };
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"a":null,"c":0}"#);
    assert_eq!(
        serde_json::from_str::<SkipUnderCfgAttr>(r#"{"a":null,"c":null}"#).unwrap(),
        SkipUnderCfgAttr {
            a: None,
            b: None,
            c: None
        }
    );

    let v: DefaultUnderCfgAttr = serde_json::from_str(r#"{"b":"s"}"#).unwrap();
    assert_eq!(v.a, Some(7));
    assert!(matches!(v.b, std::borrow::Cow::Borrowed("s")));
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"a":"7","b":"s"}"#);
}

// ---- raw identifiers --------------------------------------------------------

#[skip_serializing_none]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct RawOption {
    a: r#Option<u8>,
    b: std::r#option::r#Option<u8>,
    #[r#serialize_always]
    c: Option<u8>,
}

#[serde_as]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct RawSerdeAs<'a> {
    #[serde_as(as = "r#Option<r#DisplayFromStr>")]
    a: r#Option<u8>,
    #[serde_as(as = "r#BorrowCow")]
    b: std::borrow::Cow<'a, str>,
}

#[apply(Option => #[serde(skip_serializing_if = "Option::is_none")])]
#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct RawApply {
    a: r#Option<u8>,
    #[calyxo(r#skip_apply)]
    b: Option<u8>,
}

#[test]
fn raw_and_plain_identifiers_are_the_same_names() {
    round_trip(
        &RawOption {
            a: None,
            b: None,
            c: None,
        },
        r#"{"c":null}"#,
    );
    round_trip(
        &RawOption {
            a: Some(1),
            b: Some(2),
            c: Some(3),
        },
        r#"{"a":1,"b":2,"c":3}"#,
    );

    let v: RawSerdeAs = serde_json::from_str(r#"{"b":"s"}"#).unwrap();
    assert_eq!(v.a, None);
    assert!(matches!(v.b, std::borrow::Cow::Borrowed("s")));
    assert_eq!(serde_json::to_string(&v).unwrap(), r#"{"a":null,"b":"s"}"#);

    round_trip(&RawApply { a: None, b: None }, r#"{"b":null}"#);
}
