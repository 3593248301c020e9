//! The compiler adapter hands tokens to the macros and back without
//! changing them: raw identifiers, the invisible groups of `macro_rules`
//! fragments, literal texts and the spacing of generated code all survive a
//! rewrite.

use std::fmt;
use std::marker::PhantomData;
use std::str::FromStr;

use calyxo::{apply, serde_as, skip_serializing_none, DeserializeFromStr, SerializeDisplay};
use serde::{Deserialize, Serialize};
use serde_json::json;

fn to_json<T: Serialize>(value: &T) -> serde_json::Value {
    serde_json::to_value(value).unwrap()
}

// `$len * 2` is 4 only while `$len` stays inside its invisible group; loose
// tokens would read `1 + 1 * 2`. The `$ty` of `r#match` must still be seen
// as an `Option`, the lifetime fragment read as a lifetime, and `#[$meta]`
// read as the attribute it holds.
macro_rules! skipping_struct {
    ($name:ident, $lt:lifetime, $field:ident, $ty:ty, $len:expr, $(#[$meta:meta])*) => {
        #[skip_serializing_none]
        #[derive(Serialize)]
        struct $name<$lt> {
            text: Option<&$lt str>,
            $(#[$meta])*
            always: Option<u8>,
            $field: $ty,
            r#type: Option<u8>,
            #[serde(rename = "q\"uote\\d")]
            bytes: [u8; $len * 2],
            #[serde(rename = r"raw\n")]
            hex: [u8; 0x2],
        }
    };
}
skipping_struct!(Skipping, 'a, r#match, Option<u8>, 1 + 1, #[serialize_always] #[serde(rename = "kept")]);

#[test]
fn skip_serializing_none_keeps_fragments_raw_identifiers_and_literals() {
    let value = Skipping {
        text: None,
        always: None,
        r#match: None,
        r#type: Some(1),
        bytes: [0; 4],
        hex: [7, 8],
    };
    assert_eq!(
        to_json(&value),
        json!({"kept": null, "type": 1, "q\"uote\\d": [0, 0, 0, 0], "raw\\n": [7, 8]})
    );
    let value = Skipping {
        text: Some("t"),
        always: Some(5),
        r#match: Some(2),
        r#type: None,
        bytes: [1; 4],
        hex: [0, 0],
    };
    assert_eq!(
        to_json(&value),
        json!({"text": "t", "kept": 5, "match": 2, "q\"uote\\d": [1, 1, 1, 1], "raw\\n": [0, 0]})
    );
}

mod reexport {
    pub use calyxo::*;
}

// The rule's type pattern arrives as an invisible group as well, and the
// crate path names the companion library through `$crate`.
macro_rules! applying_struct {
    ($name:ident, $lt:lifetime, $pattern:ty, $ty:ty, $len:expr) => {
        #[apply(
            crate = $crate::reexport,
            $pattern => #[serde(rename = "matched")],
            [u8; _] => #[serde(rename = "array")],
            &$lt str => #[serde(rename = "text")],
        )]
        #[derive(Serialize)]
        struct $name<$lt> {
            r#str: &$lt str,
            r#loop: $ty,
            r#in: [u8; $len * 2],
            other: u8,
        }
    };
}
applying_struct!(Applying, 'a, Vec<u8>, Vec<u8>, 1 + 1);

#[test]
fn apply_keeps_fragments_and_raw_identifiers() {
    let value = Applying {
        r#str: "s",
        r#loop: vec![1],
        r#in: [2; 4],
        other: 3,
    };
    assert_eq!(
        to_json(&value),
        json!({"text": "s", "matched": [1], "array": [2, 2, 2, 2], "other": 3})
    );
}

macro_rules! serde_as_struct {
    ($name:ident, $ty:ty) => {
        #[serde_as]
        #[derive(Serialize, Deserialize, Debug, PartialEq)]
        struct $name {
            #[serde_as(as = "Vec<calyxo::DisplayFromStr>")]
            r#ref: $ty,
        }
    };
}
serde_as_struct!(Converted, Vec<u8>);

#[test]
fn serde_as_keeps_fragments_and_raw_identifiers() {
    let value = Converted { r#ref: vec![1, 20] };
    assert_eq!(to_json(&value), json!({"ref": ["1", "20"]}));
    assert_eq!(
        serde_json::from_value::<Converted>(json!({"ref": ["3"]})).unwrap(),
        Converted { r#ref: vec![3] }
    );
}

// Crate paths given as `path` and `expr` fragments, and a lifetime fragment
// in the generics that the derives print back with `'de` in front.
macro_rules! derived_struct {
    ($name:ident, $lt:lifetime, $krate:path, $krate_text:expr) => {
        #[derive(SerializeDisplay)]
        #[calyxo(crate = $krate)]
        struct $name<$lt>(&$lt str);

        impl<$lt> fmt::Display for $name<$lt> {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                write!(f, "<{}>", self.0)
            }
        }

        #[derive(DeserializeFromStr, Debug, PartialEq)]
        #[calyxo(crate = $krate_text)]
        struct Owned<$lt>(String, PhantomData<&$lt ()>);

        impl<$lt> FromStr for Owned<$lt> {
            type Err = std::convert::Infallible;
            fn from_str(s: &str) -> Result<Self, Self::Err> {
                Ok(Owned(s.to_uppercase(), PhantomData))
            }
        }
    };
}
derived_struct!(Borrowed, 'a, ::calyxo, "::calyxo");

#[test]
fn derives_read_fragments() {
    assert_eq!(to_json(&Borrowed("x")), json!("<x>"));
    assert_eq!(
        serde_json::from_value::<Owned>(json!("ab")).unwrap(),
        Owned("AB".into(), PhantomData)
    );
}

// A `meta` fragment inside an attribute list arrives as an invisible group;
// the option readers and the attribute queries read through it.
macro_rules! meta_fragments {
    ($rename:meta, $skip:meta) => {
        #[serde_as]
        #[skip_serializing_none]
        #[derive(Serialize, Deserialize)]
        struct MetaFragments {
            #[serde_as(as = "Option<calyxo::DisplayFromStr>")]
            #[serde($rename)]
            a: Option<u8>,
            #[serde($skip)]
            b: Option<u8>,
        }
    };
}

meta_fragments!(rename = "x", skip_serializing_if = "Option::is_some");

#[test]
fn meta_fragments_are_read_through() {
    let v = MetaFragments {
        a: Some(1),
        b: None,
    };
    assert_eq!(to_json(&v), json!({"x": "1", "b": null}));
    let v = MetaFragments {
        a: None,
        b: Some(2),
    };
    assert_eq!(to_json(&v), json!({}));
}

// The derives read only the attributes, name, generics and where clause;
// the adapter does not send the fields or variants. Every shape the body
// can take (and the generics and where clauses around it, with the groups
// of `Fn(..) -> T` bounds and `{..}` const defaults) must still derive.
mod derive_shapes {
    use super::*;

    /// Display and FromStr through the string `$tag`.
    macro_rules! through_tag {
        ([$($g:tt)*] $ty:ty [$($w:tt)*], $tag:expr, $make:expr) => {
            impl<$($g)*> fmt::Display for $ty where $($w)* {
                fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                    f.write_str($tag)
                }
            }
            impl<$($g)*> FromStr for $ty where $($w)* {
                type Err = String;
                fn from_str(s: &str) -> Result<Self, String> {
                    if s == $tag {
                        Ok($make)
                    } else {
                        Err(format!("not {}", $tag))
                    }
                }
            }
        };
    }

    #[derive(SerializeDisplay, DeserializeFromStr)]
    #[calyxo(crate = "::calyxo")]
    pub(crate) struct Tuple<T, F: Fn() -> T = fn() -> T>(pub T, PhantomData<F>)
    where
        F: Fn() -> T,
        T: Default;
    through_tag!([T, F] Tuple<T, F> [F: Fn() -> T, T: Default], "tuple", Tuple(T::default(), PhantomData));

    #[derive(SerializeDisplay, DeserializeFromStr)]
    struct ConstDefault<const N: usize = { 1 + 2 }>([u8; N]);
    through_tag!([const N: usize] ConstDefault<N> [], "const", ConstDefault([N as u8; N]));

    #[derive(SerializeDisplay, DeserializeFromStr)]
    enum Choice<T>
    where
        T: Copy,
    {
        A(T),
        B { x: u8 },
    }
    through_tag!([T] Choice<T> [T: Copy], "choice", Choice::B { x: 1 });

    #[derive(SerializeDisplay, DeserializeFromStr, Clone, Copy)]
    union Bits {
        int: u32,
        float: f32,
    }
    through_tag!([] Bits [], "bits", Bits { int: 7 });

    #[derive(SerializeDisplay, DeserializeFromStr)]
    struct Unit;
    through_tag!([] Unit [], "unit", Unit);

    #[derive(SerializeDisplay, DeserializeFromStr)]
    struct Named<'a, T: Fn(&'a str) -> u8>
    where
        T: Copy,
    {
        f: PhantomData<T>,
        s: &'a str,
    }
    through_tag!(['a, T] Named<'a, T> [T: Fn(&'a str) -> u8 + Copy], "named", Named { f: PhantomData, s: "" });

    /// Serialises `value` to `tag`, rejects another string and reads `tag`
    /// back.
    fn round_trip<T: Serialize + for<'de> Deserialize<'de>>(value: T, tag: &str) -> T {
        assert_eq!(to_json(&value), json!(tag));
        assert!(serde_json::from_value::<T>(json!("other")).is_err());
        serde_json::from_value::<T>(json!(tag)).unwrap()
    }

    #[test]
    fn derives_see_generics_and_where_clauses_around_any_body() {
        let t: Tuple<u8> = round_trip(Tuple(3u8, PhantomData), "tuple");
        assert_eq!(t.0, 0);
        let c: ConstDefault = round_trip(ConstDefault([0; 3]), "const");
        assert_eq!(c.0, [3, 3, 3]);
        match round_trip(Choice::A(1u8), "choice") {
            Choice::B { x } => assert_eq!(x, 1),
            Choice::A(_) => panic!("not read through FromStr"),
        }
        // SAFETY: `int` is the field written.
        assert_eq!(unsafe { round_trip(Bits { float: 1.0 }, "bits").int }, 7);
        round_trip(Unit, "unit");
        let n: Named<fn(&str) -> u8> = round_trip(
            Named {
                f: PhantomData,
                s: "x",
            },
            "named",
        );
        assert_eq!(n.s, "");
    }
}
