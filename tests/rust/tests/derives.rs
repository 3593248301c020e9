//! `SerializeDisplay` and `DeserializeFromStr` through the compiler, with
//! serde_json as the data format.

use std::borrow::Cow;
use std::fmt;
use std::str::FromStr;

use calyxo::{DeserializeFromStr, SerializeDisplay};
use serde::de::value::{BytesDeserializer, Error as ValueError};
use serde::{Deserialize, Serialize};

#[derive(Debug)]
struct ParseFailure(String);

impl fmt::Display for ParseFailure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "cannot parse {:?}", self.0)
    }
}

fn failure<T>(s: &str) -> Result<T, ParseFailure> {
    Err(ParseFailure(s.to_owned()))
}

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct Point {
    x: i32,
    y: i32,
}

impl fmt::Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{},{}", self.x, self.y)
    }
}

impl FromStr for Point {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        let (x, y) = match s.split_once(',') {
            Some(parts) => parts,
            None => return failure(s),
        };
        match (x.parse(), y.parse()) {
            (Ok(x), Ok(y)) => Ok(Point { x, y }),
            _ => failure(s),
        }
    }
}

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
enum Color {
    Red,
    Green,
}

impl fmt::Display for Color {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            Color::Red => "red",
            Color::Green => "green",
        })
    }
}

impl FromStr for Color {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        match s {
            "red" => Ok(Color::Red),
            "green" => Ok(Color::Green),
            _ => failure(s),
        }
    }
}

// The bound `T: Copy` is carried into the impl generics.
#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct Id<T: Copy>(T);

impl<T: Copy + fmt::Display> fmt::Display for Id<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "#{}", self.0)
    }
}

impl<T: Copy + FromStr> FromStr for Id<T> {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        match s.strip_prefix('#').map(str::parse) {
            Some(Ok(v)) => Ok(Id(v)),
            _ => failure(s),
        }
    }
}

// A lifetime and a const parameter whose default the impls leave out.
#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct Padded<'a, const N: usize = 4>(Cow<'a, str>);

impl<'a, const N: usize> fmt::Display for Padded<'a, N> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:>width$}", self.0, width = N)
    }
}

impl<'a, const N: usize> FromStr for Padded<'a, N> {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        Ok(Padded(Cow::Owned(s.trim_start().to_owned())))
    }
}

// rustfmt writes a tuple struct's where clause without a trailing comma and
// a braced struct's with one: both forms of the clause get the predicates.
#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct Where<T>(T)
where
    T: Copy;

#[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct WhereComma<T>
where
    T: Copy,
{
    value: T,
}

impl<T: Copy + fmt::Display> fmt::Display for Where<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: Copy + FromStr> FromStr for Where<T> {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        s.parse().map(Where).or_else(|_| failure(s))
    }
}

impl<T: Copy + fmt::Display> fmt::Display for WhereComma<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.value.fmt(f)
    }
}

impl<T: Copy + FromStr> FromStr for WhereComma<T> {
    type Err = ParseFailure;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        match s.parse() {
            Ok(value) => Ok(WhereComma { value }),
            Err(_) => failure(s),
        }
    }
}

fn round_trip<T>(value: T, json: &str)
where
    T: Serialize + for<'de> Deserialize<'de> + PartialEq + fmt::Debug,
{
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    assert_eq!(serde_json::from_str::<T>(json).unwrap(), value);
}

#[test]
fn round_trips() {
    round_trip(Point { x: 1, y: -2 }, r#""1,-2""#);
    round_trip(Color::Green, r#""green""#);
    round_trip(Id(7u8), r##""#7""##);
    let default_width: Padded = Padded(Cow::Borrowed("ab"));
    round_trip(default_width, r#""  ab""#);
    let narrow: Padded<'_, 1> = Padded(Cow::Borrowed("ab"));
    round_trip(narrow, r#""ab""#);
    round_trip(Where(3u16), r#""3""#);
    round_trip(WhereComma { value: 4i64 }, r#""4""#);
}

#[test]
fn inside_a_serde_derive() {
    #[derive(Debug, PartialEq, Serialize, Deserialize)]
    struct Doc {
        at: Point,
        colors: Vec<Color>,
    }
    round_trip(
        Doc {
            at: Point { x: 0, y: 5 },
            colors: vec![Color::Red, Color::Green],
        },
        r#"{"at":"0,5","colors":["red","green"]}"#,
    );
}

#[test]
fn errors_reach_the_deserializer() {
    let cases: &[(&str, &str)] = &[
        (r#""1;2""#, r#"cannot parse "1;2" at line 1 column 5"#),
        (
            "12",
            "invalid type: integer `12`, expected a string at line 1 column 2",
        ),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Point>(json).unwrap_err();
        assert_eq!(err.to_string(), *message, "input {}", json);
    }
}

#[test]
fn bytes_are_read_as_utf8() {
    let ok = Color::deserialize(BytesDeserializer::<ValueError>::new(b"red"));
    assert_eq!(ok.unwrap(), Color::Red);

    let bad_text = Color::deserialize(BytesDeserializer::<ValueError>::new(b"blue"));
    assert_eq!(bad_text.unwrap_err().to_string(), r#"cannot parse "blue""#);

    // Built at run time: a literal would trip the invalid_from_utf8 lint.
    let invalid: Vec<u8> = [b'r', b'e', 0xff, b'd'].to_vec();
    let expected = std::str::from_utf8(&invalid).unwrap_err().to_string();
    let bad_bytes = Color::deserialize(BytesDeserializer::<ValueError>::new(&invalid));
    assert_eq!(bad_bytes.unwrap_err().to_string(), expected);
}

mod paths {
    use super::{failure, ParseFailure};
    use std::fmt;
    use std::str::FromStr;

    mod m {
        pub use calyxo as c;
    }

    #[derive(Debug, PartialEq, calyxo::SerializeDisplay, calyxo::DeserializeFromStr)]
    #[calyxo(crate = "m::c")]
    pub(crate) struct ThroughModule(pub(crate) u8);

    #[derive(Debug, PartialEq, calyxo::SerializeDisplay, calyxo::DeserializeFromStr)]
    #[calyxo(crate = "::other")]
    pub(crate) struct ThroughRenamedCrate(pub(crate) u8);

    macro_rules! byte_impls {
        ($($ty:ident),*) => {$(
            impl fmt::Display for $ty {
                fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                    self.0.fmt(f)
                }
            }
            impl FromStr for $ty {
                type Err = ParseFailure;
                fn from_str(s: &str) -> Result<Self, Self::Err> {
                    s.parse().map($ty).or_else(|_| failure(s))
                }
            }
        )*};
    }
    byte_impls!(ThroughModule, ThroughRenamedCrate);
}

extern crate calyxo as other;

#[test]
fn crate_path_option() {
    round_trip(paths::ThroughModule(9), r#""9""#);
    round_trip(paths::ThroughRenamedCrate(10), r#""10""#);
}

// The generated code reaches everything through the crate path, so local
// items named like the standard ones do not disturb it.
#[allow(dead_code)]
mod shadowing {
    use calyxo::{DeserializeFromStr, SerializeDisplay};

    pub struct Result;
    pub struct Option;
    pub struct Ok;
    pub trait Display {}
    pub trait FromStr {}

    #[derive(Debug, PartialEq, SerializeDisplay, DeserializeFromStr)]
    pub struct Shadowed(pub u8);

    impl std::fmt::Display for Shadowed {
        fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
            std::fmt::Display::fmt(&self.0, f)
        }
    }

    impl std::str::FromStr for Shadowed {
        type Err = std::num::ParseIntError;
        fn from_str(s: &str) -> std::result::Result<Self, Self::Err> {
            s.parse().map(Shadowed)
        }
    }
}

#[test]
fn shadowed_std_names() {
    round_trip(shadowing::Shadowed(11), r#""11""#);
    let err = serde_json::from_str::<shadowing::Shadowed>(r#""x""#).unwrap_err();
    assert_eq!(
        err.to_string(),
        "invalid digit found in string at line 1 column 3"
    );
}
