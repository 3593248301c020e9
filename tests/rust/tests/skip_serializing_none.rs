//! `skip_serializing_none` through the compiler: what serde_json writes.

use calyxo::skip_serializing_none;
use serde::Serialize;
use serde_json::json;

fn to_json<T: Serialize>(value: &T) -> serde_json::Value {
    serde_json::to_value(value).unwrap()
}

#[skip_serializing_none]
#[derive(Serialize)]
#[allow(unused_parens)]
struct Named {
    /// Doc comments stay where they are.
    a: Option<u8>,
    b: u8,
    #[serde(rename = "renamed")]
    c: Option<String>,
    d: std::option::Option<u8>,
    e: ::core::option::Option<u8>,
    f: (Option<u8>),
    #[serialize_always]
    g: Option<u8>,
    #[serde(skip_serializing_if = "Option::is_some")]
    h: Option<u8>,
    #[serde(default, skip_serializing_if = "is_zero")]
    i: Option<u8>,
    j: Vec<Option<u8>>,
}

fn is_zero(v: &Option<u8>) -> bool {
    *v == Some(0)
}

#[test]
fn named_struct_skips_none_fields() {
    let none = Named {
        a: None,
        b: 1,
        c: None,
        d: None,
        e: None,
        f: None,
        g: None,
        h: None,
        i: None,
        j: vec![None],
    };
    assert_eq!(
        to_json(&none),
        json!({"b": 1, "g": null, "h": null, "i": null, "j": [null]})
    );
    let some = Named {
        a: Some(1),
        b: 2,
        c: Some("x".into()),
        d: Some(3),
        e: Some(4),
        f: Some(5),
        g: Some(6),
        h: Some(7),
        i: Some(0),
        j: vec![],
    };
    assert_eq!(
        to_json(&some),
        json!({"a": 1, "b": 2, "renamed": "x", "d": 3, "e": 4, "f": 5, "g": 6, "j": []})
    );
}

#[skip_serializing_none]
#[derive(Serialize)]
struct Tuple(Option<u8>, u8, #[serialize_always] Option<u8>);

// serde writes a tuple struct as an array; a skipped element shortens it.
#[test]
fn tuple_struct_skips_none_fields() {
    assert_eq!(to_json(&Tuple(None, 1, None)), json!([1, null]));
    assert_eq!(to_json(&Tuple(Some(0), 1, Some(2))), json!([0, 1, 2]));
}

#[skip_serializing_none]
#[derive(Serialize)]
enum Enum {
    Unit,
    Tuple(Option<u8>, Option<u8>),
    Struct {
        a: Option<u8>,
        #[serialize_always]
        b: Option<u8>,
        c: u8,
    },
}

#[test]
fn enum_variants_skip_none_fields() {
    assert_eq!(to_json(&Enum::Unit), json!("Unit"));
    assert_eq!(to_json(&Enum::Tuple(None, Some(1))), json!({"Tuple": [1]}));
    assert_eq!(
        to_json(&Enum::Tuple(Some(1), Some(2))),
        json!({"Tuple": [1, 2]})
    );
    assert_eq!(
        to_json(&Enum::Struct {
            a: None,
            b: None,
            c: 3
        }),
        json!({"Struct": {"b": null, "c": 3}})
    );
    assert_eq!(
        to_json(&Enum::Struct {
            a: Some(1),
            b: Some(2),
            c: 3
        }),
        json!({"Struct": {"a": 1, "b": 2, "c": 3}})
    );
}

// The path form of the attribute, and generics passed through.
#[calyxo::skip_serializing_none]
#[derive(Serialize)]
struct Generic<T> {
    a: Option<T>,
    b: T,
}

#[test]
fn path_form_and_generics() {
    assert_eq!(to_json(&Generic { a: None, b: 1u8 }), json!({"b": 1}));
    assert_eq!(
        to_json(&Generic {
            a: Some(2u8),
            b: 1u8
        }),
        json!({"a": 2, "b": 1})
    );
}

// A `ty` fragment reaches the attribute macro wrapped in an invisible group.
macro_rules! with_field_type {
    ($t:ty) => {
        #[skip_serializing_none]
        #[derive(Serialize)]
        struct FromMacro {
            a: $t,
            b: u8,
        }
    };
}
with_field_type!(Option<u8>);

#[test]
fn field_type_from_macro_fragment() {
    assert_eq!(to_json(&FromMacro { a: None, b: 1 }), json!({"b": 1}));
    assert_eq!(
        to_json(&FromMacro { a: Some(2), b: 1 }),
        json!({"a": 2, "b": 1})
    );
}

// Spelling decides, not what the name resolves to.
mod aliases {
    use super::*;

    type MyOption<T> = Option<T>;

    #[skip_serializing_none]
    #[derive(Serialize)]
    pub struct Aliased {
        pub a: MyOption<u8>,
    }

    #[test]
    fn alias_is_not_recognized() {
        assert_eq!(to_json(&Aliased { a: None }), json!({"a": null}));
    }
}

// Arguments of the attribute are ignored.
#[skip_serializing_none(x = 1)]
#[derive(Serialize)]
struct WithArgs {
    a: Option<u8>,
}

#[test]
fn arguments_are_ignored() {
    assert_eq!(to_json(&WithArgs { a: None }), json!({}));
}
