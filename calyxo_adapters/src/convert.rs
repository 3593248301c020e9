//! Adapters that convert: through another type (`Via`, `TryVia`), booleans
//! as numbers (`BoolAsInt`, `BoolAsIntLenient`), and a choice of adapter by
//! the format (`HumanOrCompact`).

use std::convert::TryFrom;
use std::fmt::{self, Display};
use std::marker::PhantomData;

use serde::de::{self, Unexpected, Visitor};
use serde::{ser, Deserialize, Deserializer, Serialize, Serializer};

use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a value converted into `T` (through `Into<T>`, on a clone) in
/// `T`'s own form, and deserializes a `T` converted back through `From<T>`.
///
/// For a field type `F` this needs `F: Clone + Into<T>` to write and
/// `F: From<T>` to read. The clone is what a hand-written conversion would
/// make: `Into` takes its value by move.
///
/// ```
/// use calyxo::{serde_as, Via};
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Clone, Debug, PartialEq)]
/// struct Celsius(f64);
///
/// impl From<Celsius> for f64 {
///     fn from(c: Celsius) -> f64 { c.0 }
/// }
/// impl From<f64> for Celsius {
///     fn from(v: f64) -> Celsius { Celsius(v) }
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Reading {
///     #[serde_as(as = "Vec<Via<f64>>")]
///     temps: Vec<Celsius>,
/// }
///
/// let reading = Reading { temps: vec![Celsius(21.5), Celsius(-3.0)] };
/// let json = r#"{"temps":[21.5,-3.0]}"#;
/// assert_eq!(serde_json::to_string(&reading).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Reading>(json).unwrap(), reading);
/// ```
pub struct Via<T>(PhantomData<T>);

impl<F, T> SerializeAs<F> for Via<T>
where
    F: Clone + Into<T>,
    T: Serialize,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        let value: T = source.clone().into();
        value.serialize(serializer)
    }
}

impl<'de, F, T> DeserializeAs<'de, F> for Via<T>
where
    F: From<T>,
    T: Deserialize<'de>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        T::deserialize(deserializer).map(F::from)
    }
}

/// Like [`Via`], with fallible conversions: serializes a value converted into
/// `T` through `TryInto<T>` and deserializes a `T` converted back through
/// `TryFrom<T>`.
///
/// A failed conversion is a serialization or deserialization error whose
/// message is the conversion error's `Display` text.
///
/// ```
/// use std::convert::TryFrom;
/// use calyxo::{serde_as, TryVia};
/// use serde::{Deserialize, Serialize};
///
/// /// A percentage, 0 to 100.
/// #[derive(Clone, Copy, Debug, PartialEq)]
/// struct Percent(u8);
///
/// impl TryFrom<u32> for Percent {
///     type Error = String;
///     fn try_from(v: u32) -> Result<Percent, String> {
///         if v <= 100 { Ok(Percent(v as u8)) } else { Err(format!("{} is over 100", v)) }
///     }
/// }
/// impl TryFrom<Percent> for u32 {
///     type Error = std::convert::Infallible;
///     fn try_from(p: Percent) -> Result<u32, Self::Error> { Ok(u32::from(p.0)) }
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Progress {
///     #[serde_as(as = "TryVia<u32>")]
///     done: Percent,
/// }
///
/// assert_eq!(serde_json::to_string(&Progress { done: Percent(40) }).unwrap(), r#"{"done":40}"#);
/// let err = serde_json::from_str::<Progress>(r#"{"done":140}"#).unwrap_err();
/// assert_eq!(err.to_string(), "140 is over 100 at line 1 column 12");
/// ```
pub struct TryVia<T>(PhantomData<T>);

impl<F, T> SerializeAs<F> for TryVia<T>
where
    F: Clone + TryInto<T>,
    F::Error: Display,
    T: Serialize,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source.clone().try_into() {
            Ok(value) => value.serialize(serializer),
            Err(err) => Err(ser::Error::custom(err)),
        }
    }
}

impl<'de, F, T> DeserializeAs<'de, F> for TryVia<T>
where
    F: TryFrom<T>,
    F::Error: Display,
    T: Deserialize<'de>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        let value = T::deserialize(deserializer)?;
        F::try_from(value).map_err(de::Error::custom)
    }
}

/// Serializes a `bool` as the integer `0` or `1`, and reads exactly those two
/// integers back; any other value is an error.
///
/// See [`BoolAsIntLenient`] for a reader that also takes booleans and any
/// integer.
///
/// ```
/// use calyxo::{serde_as, BoolAsInt};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Flags {
///     #[serde_as(as = "BoolAsInt")]
///     on: bool,
///     #[serde_as(as = "Vec<BoolAsInt>")]
///     bits: Vec<bool>,
/// }
///
/// let flags = Flags { on: true, bits: vec![false, true] };
/// let json = r#"{"on":1,"bits":[0,1]}"#;
/// assert_eq!(serde_json::to_string(&flags).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Flags>(json).unwrap(), flags);
/// assert!(serde_json::from_str::<Flags>(r#"{"on":2,"bits":[]}"#).is_err());
/// assert!(serde_json::from_str::<Flags>(r#"{"on":true,"bits":[]}"#).is_err());
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct BoolAsInt;

impl SerializeAs<bool> for BoolAsInt {
    fn serialize_as<S>(source: &bool, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.serialize_u8(u8::from(*source))
    }
}

impl<'de> DeserializeAs<'de, bool> for BoolAsInt {
    fn deserialize_as<D>(deserializer: D) -> Result<bool, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_u8(BitVisitor)
    }
}

/// Accepts the integers 0 and 1 only.
struct BitVisitor;

impl<'de> Visitor<'de> for BitVisitor {
    type Value = bool;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("0 or 1")
    }

    fn visit_u64<E: de::Error>(self, value: u64) -> Result<bool, E> {
        match value {
            0 => Ok(false),
            1 => Ok(true),
            _ => Err(E::invalid_value(Unexpected::Unsigned(value), &self)),
        }
    }

    fn visit_i64<E: de::Error>(self, value: i64) -> Result<bool, E> {
        match value {
            0 => Ok(false),
            1 => Ok(true),
            _ => Err(E::invalid_value(Unexpected::Signed(value), &self)),
        }
    }

    fn visit_u128<E: de::Error>(self, value: u128) -> Result<bool, E> {
        match u64::try_from(value) {
            Ok(value) => self.visit_u64(value),
            Err(_) => Err(E::invalid_value(
                Unexpected::Other("a 128-bit integer"),
                &self,
            )),
        }
    }

    fn visit_i128<E: de::Error>(self, value: i128) -> Result<bool, E> {
        match i64::try_from(value) {
            Ok(value) => self.visit_i64(value),
            Err(_) => Err(E::invalid_value(
                Unexpected::Other("a 128-bit integer"),
                &self,
            )),
        }
    }
}

/// Serializes a `bool` as `0` or `1`, like [`BoolAsInt`], and reads
/// leniently: a boolean, or any integer (`0` is false, every other value
/// true).
///
/// The lenient forms are read from self-describing formats only, which
/// serde lets an adapter tell by [`Deserializer::is_human_readable`]: from a
/// human-readable format (JSON) the value may be of any of these forms; from
/// a compact one (bincode, which cannot say what comes next) exactly the
/// written form, a `u8`, is read, where any value other than 0 counts as
/// true. A compact self-describing format such as MessagePack is read as
/// compact, and its reader may still hand over a boolean or a wider integer,
/// which are then accepted as well.
///
/// As a map key (`BTreeMap<BoolAsIntLenient, Same>`), where a text format
/// such as JSON writes every key as a string, the key's text is read too:
/// `"true"`, `"false"`, or an integer in decimal digits with an optional
/// leading `-` (`"0"`, `"-00"` are false, every other integer true); any
/// other text is an error. A string in value position is not accepted.
/// [`Strict<BoolAsIntLenient>`](crate::Strict) reads as [`BoolAsInt`].
///
/// ```
/// use calyxo::{serde_as, BoolAsIntLenient};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Flags {
///     #[serde_as(as = "Vec<BoolAsIntLenient>")]
///     bits: Vec<bool>,
/// }
///
/// let flags: Flags = serde_json::from_str(r#"{"bits":[0,1,true,false,-7,300]}"#).unwrap();
/// assert_eq!(flags.bits, [false, true, true, false, true, true]);
/// assert_eq!(serde_json::to_string(&flags).unwrap(), r#"{"bits":[0,1,1,0,1,1]}"#);
/// assert!(serde_json::from_str::<Flags>(r#"{"bits":["1"]}"#).is_err());
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct BoolAsIntLenient;

impl SerializeAs<bool> for BoolAsIntLenient {
    fn serialize_as<S>(source: &bool, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.serialize_u8(u8::from(*source))
    }
}

impl<'de> DeserializeAs<'de, bool> for BoolAsIntLenient {
    fn deserialize_as<D>(deserializer: D) -> Result<bool, D::Error>
    where
        D: Deserializer<'de>,
    {
        if deserializer.is_human_readable() {
            deserializer.deserialize_any(LenientBoolVisitor { key: false })
        } else {
            deserializer.deserialize_u8(LenientBoolVisitor { key: false })
        }
    }

    fn deserialize_key_as<D>(deserializer: D) -> Result<bool, D::Error>
    where
        D: Deserializer<'de>,
    {
        if deserializer.is_human_readable() {
            deserializer.deserialize_any(LenientBoolVisitor { key: true })
        } else {
            deserializer.deserialize_u8(LenientBoolVisitor { key: true })
        }
    }
}

/// Accepts a boolean or any integer, zero being false; for a map key
/// (`key`), also their text: a text format writes every key as a string.
struct LenientBoolVisitor {
    key: bool,
}

impl<'de> Visitor<'de> for LenientBoolVisitor {
    type Value = bool;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(if self.key {
            "a boolean, an integer, or their text"
        } else {
            "a boolean or an integer"
        })
    }

    fn visit_bool<E: de::Error>(self, value: bool) -> Result<bool, E> {
        Ok(value)
    }

    fn visit_u64<E: de::Error>(self, value: u64) -> Result<bool, E> {
        Ok(value != 0)
    }

    fn visit_i64<E: de::Error>(self, value: i64) -> Result<bool, E> {
        Ok(value != 0)
    }

    fn visit_u128<E: de::Error>(self, value: u128) -> Result<bool, E> {
        Ok(value != 0)
    }

    fn visit_i128<E: de::Error>(self, value: i128) -> Result<bool, E> {
        Ok(value != 0)
    }

    fn visit_str<E: de::Error>(self, text: &str) -> Result<bool, E> {
        if !self.key {
            return Err(E::invalid_type(Unexpected::Str(text), &self));
        }
        match text {
            "true" => return Ok(true),
            "false" => return Ok(false),
            _ => {}
        }
        let digits = text.strip_prefix('-').unwrap_or(text);
        if digits.is_empty() || !digits.bytes().all(|b| b.is_ascii_digit()) {
            return Err(E::invalid_value(Unexpected::Str(text), &self));
        }
        // Any integer, however long: zero is false.
        Ok(digits.bytes().any(|b| b != b'0'))
    }
}

/// Uses the adapter `H` for human-readable formats and `C` for compact ones,
/// as the format's [`Serializer::is_human_readable`] and
/// [`Deserializer::is_human_readable`] say (JSON is human-readable; bincode
/// and MessagePack are not).
///
/// Both adapters must handle the field's type.
///
/// ```
/// use std::net::Ipv4Addr;
/// use calyxo::{serde_as, DisplayFromStr, HumanOrCompact, Same};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Job {
///     // A string in JSON, the plain number in bincode.
///     #[serde_as(as = "HumanOrCompact<DisplayFromStr, Same>")]
///     id: u64,
/// }
///
/// let job = Job { id: 7 };
/// assert_eq!(serde_json::to_string(&job).unwrap(), r#"{"id":"7"}"#);
/// let bytes = bincode::serialize(&job).unwrap();
/// assert_eq!(bytes, 7u64.to_le_bytes());
/// assert_eq!(bincode::deserialize::<Job>(&bytes).unwrap(), job);
/// ```
pub struct HumanOrCompact<H, C>(PhantomData<(H, C)>);

impl<F, H, C> SerializeAs<F> for HumanOrCompact<H, C>
where
    F: ?Sized,
    H: SerializeAs<F>,
    C: SerializeAs<F>,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        if serializer.is_human_readable() {
            H::serialize_as(source, serializer)
        } else {
            C::serialize_as(source, serializer)
        }
    }
}

impl<'de, F, H, C> DeserializeAs<'de, F> for HumanOrCompact<H, C>
where
    H: DeserializeAs<'de, F>,
    C: DeserializeAs<'de, F>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        if deserializer.is_human_readable() {
            H::deserialize_as(deserializer)
        } else {
            C::deserialize_as(deserializer)
        }
    }
}
