//! `apply` through the compiler: what the added attributes make serde_json
//! write and read.

use calyxo::apply;
use serde::{Deserialize, Serialize};
use serde_json::json;

fn to_json<T: Serialize>(value: &T) -> serde_json::Value {
    serde_json::to_value(value).unwrap()
}

fn text<S: serde::Serializer>(value: &u8, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_str(&value.to_string())
}

#[apply(
    Option => #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")],
    Option<bool> => #[serde(rename = "flag")],
    Vec<_> => #[serde(default)],
)]
#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Page {
    title: String,
    subtitle: Option<String>,
    draft: Option<bool>,
    tags: Vec<String>,
    #[calyxo(skip_apply)]
    note: Option<u8>,
    bytes: [u8; 2],
}

fn empty_page() -> Page {
    Page {
        title: "t".into(),
        subtitle: None,
        draft: None,
        tags: vec![],
        note: None,
        bytes: [1, 2],
    }
}

#[test]
fn rules_add_their_attributes_to_matching_struct_fields() {
    // `note` opted out, so it alone still serializes its `None`.
    assert_eq!(
        to_json(&empty_page()),
        json!({"title": "t", "tags": [], "note": null, "bytes": [1, 2]})
    );
    let full = Page {
        subtitle: Some("s".into()),
        draft: Some(true),
        tags: vec!["a".into()],
        note: Some(1),
        ..empty_page()
    };
    // Both `Option` rules matched `draft`; only the second renamed it.
    assert_eq!(
        to_json(&full),
        json!({"title": "t", "subtitle": "s", "flag": true, "tags": ["a"], "note": 1, "bytes": [1, 2]})
    );
    assert_eq!(
        serde_json::from_value::<Page>(to_json(&full)).unwrap(),
        full
    );
    // `Vec<_>` made `tags` default.
    let read: Page = serde_json::from_value(json!({"title": "t", "bytes": [1, 2]})).unwrap();
    assert_eq!(read, empty_page());
}

#[apply(
    Option => #[serde(skip_serializing_if = "Option::is_none")],
    u8 => #[serde(serialize_with = "text")],
)]
#[derive(Serialize)]
enum Shape {
    Circle { radius: u8, label: Option<String> },
    Pair(Vec<u8>, u8),
    Unit,
}

#[test]
fn rules_reach_the_fields_of_every_variant() {
    let circle = Shape::Circle {
        radius: 3,
        label: None,
    };
    assert_eq!(to_json(&circle), json!({"Circle": {"radius": "3"}}));
    assert_eq!(
        to_json(&Shape::Pair(vec![1], 2)),
        json!({"Pair": [[1], "2"]})
    );
    assert_eq!(to_json(&Shape::Unit), json!("Unit"));
}

#[test]
fn every_matching_rule_contributes_in_rule_order() {
    // `alias` may be repeated, so both rules' attributes take effect.
    #[apply(_ => #[serde(alias = "first")], u8 => #[serde(alias = "second")])]
    #[derive(Deserialize, Debug, PartialEq)]
    struct Aliased {
        value: u8,
    }
    for key in ["value", "first", "second"] {
        let read: Aliased = serde_json::from_value(json!({ key: 7 })).unwrap();
        assert_eq!(read, Aliased { value: 7 });
    }
}

#[test]
fn skip_apply_keeps_the_field_unchanged_under_every_rule() {
    #[apply(_ => #[serde(rename = "renamed")])]
    #[derive(Serialize)]
    struct Skipped {
        #[calyxo(skip_apply)]
        a: u8,
        #[calyxo(skip_apply = true)]
        b: u8,
        c: u8,
    }
    assert_eq!(
        to_json(&Skipped { a: 1, b: 2, c: 3 }),
        json!({"a": 1, "b": 2, "renamed": 3})
    );
}

macro_rules! struct_with_field_type {
    ($name:ident, $ty:ty) => {
        #[apply(Option<u8> => #[serde(skip_serializing_if = "Option::is_none")])]
        #[derive(Serialize)]
        struct $name {
            a: $ty,
            b: Option<$ty>,
        }
    };
}

// The field types arrive wrapped in invisible groups; matching sees through.
struct_with_field_type!(FromMacro, Option<u8>);
struct_with_field_type!(FromMacroInner, u8);

#[test]
fn types_substituted_by_declarative_macros_match() {
    assert_eq!(to_json(&FromMacro { a: None, b: None }), json!({"b": null}));
    assert_eq!(to_json(&FromMacroInner { a: 1, b: None }), json!({"a": 1}));
}

mod reexport {
    pub use calyxo::*;
}

#[test]
fn accepted_argument_forms() {
    // No arguments: fields are unchanged, and the appended marker derive
    // still makes `calyxo` field attributes inert.
    #[apply]
    #[derive(Serialize)]
    struct NoArgs {
        #[calyxo(skip_apply)]
        a: Option<u8>,
    }
    #[apply()]
    #[derive(Serialize)]
    struct EmptyArgs {
        a: Option<u8>,
    }
    #[apply(crate = "::calyxo")]
    #[derive(Serialize)]
    struct OnlyOption {
        a: Option<u8>,
    }
    #[rustfmt::skip] // keeps the trailing comma under test
    #[apply(crate = "::calyxo",)]
    #[derive(Serialize)]
    struct OnlyOptionComma {
        a: Option<u8>,
    }
    // No comma between the option and the first rule; an unquoted path.
    #[apply(crate = ::calyxo Option => #[serde(skip_serializing_if = "Option::is_none")])]
    #[derive(Serialize)]
    struct NoComma {
        a: Option<u8>,
    }
    // The marker derive is reached through the given crate path.
    #[apply(crate = "crate::reexport", Option => #[serde(skip_serializing_if = "Option::is_none")])]
    #[derive(Serialize)]
    struct OtherPath {
        a: Option<u8>,
    }
    // Several attributes, none, one; a trailing comma.
    #[apply(
        Option => #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")],
        Vec =>,
        [u8; _] => #[serde(rename = "array")],
    )]
    #[derive(Serialize, Deserialize)]
    struct Rules<'a> {
        a: Option<u8>,
        b: Vec<u8>,
        c: [u8; 1],
        #[serde(borrow)]
        d: &'a str,
    }
    #[apply(&str => #[serde(rename = "text")], (u8, _) => #[serde(rename = "pair")])]
    #[derive(Serialize)]
    struct Patterns<'a> {
        a: &'a str,
        b: (u8, String),
        c: (u8,),
    }

    assert_eq!(to_json(&NoArgs { a: None }), json!({"a": null}));
    assert_eq!(to_json(&EmptyArgs { a: None }), json!({"a": null}));
    assert_eq!(to_json(&OnlyOption { a: None }), json!({"a": null}));
    assert_eq!(to_json(&OnlyOptionComma { a: None }), json!({"a": null}));
    assert_eq!(to_json(&NoComma { a: None }), json!({}));
    assert_eq!(to_json(&OtherPath { a: None }), json!({}));
    let rules = Rules {
        a: None,
        b: vec![1],
        c: [2],
        d: "x",
    };
    assert_eq!(to_json(&rules), json!({"b": [1], "array": [2], "d": "x"}));
    let patterns = Patterns {
        a: "x",
        b: (1, "y".into()),
        c: (2,),
    };
    assert_eq!(
        to_json(&patterns),
        json!({"text": "x", "pair": [1, "y"], "c": [2]})
    );
}

#[test]
fn skip_serializing_none_sees_the_applied_attributes() {
    // The rule's own `skip_serializing_if` keeps `skip_serializing_none`
    // from adding a second one to `a`; `b` gets the usual one.
    #[apply(Option<u8> => #[serde(skip_serializing_if = "Option::is_some")])]
    #[calyxo::skip_serializing_none]
    #[derive(Serialize)]
    struct Both {
        a: Option<u8>,
        b: Option<String>,
    }
    assert_eq!(to_json(&Both { a: None, b: None }), json!({"a": null}));
    assert_eq!(
        to_json(&Both {
            a: Some(1),
            b: None
        }),
        json!({})
    );
}

mod with_serde_as {
    use super::to_json;
    use calyxo::{apply, DisplayFromStr};
    use serde::{Deserialize, Serialize};
    use serde_json::json;

    // `serde_as` runs after `apply`, so it rewrites the annotation that the
    // rule added just like one written on the field. It is named by its path:
    // the marker derive that `apply` appends declares the helper attribute
    // `serde_as`, which a bare `#[serde_as]` would be ambiguous with.
    #[apply(Vec<u64> => #[serde_as(as = "Vec<DisplayFromStr>")])]
    #[calyxo::serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Ids {
        ids: Vec<u64>,
        bytes: Vec<u8>,
        #[serde_as(as = "DisplayFromStr")]
        port: u16,
    }

    #[test]
    fn applied_serde_as_annotations_are_rewritten() {
        let ids = Ids {
            ids: vec![1, 2],
            bytes: vec![3],
            port: 80,
        };
        let value = json!({"ids": ["1", "2"], "bytes": [3], "port": "80"});
        assert_eq!(to_json(&ids), value);
        assert_eq!(serde_json::from_value::<Ids>(value).unwrap(), ids);
    }
}
