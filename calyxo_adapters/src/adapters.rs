//! The leaf adapters: text through `Display`/`FromStr`, optional text, and
//! copy-on-write data borrowed from the input.

use std::borrow::Cow;
use std::fmt::{self, Display};
use std::marker::PhantomData;
use std::str::{self, FromStr};

use serde::de::{self, SeqAccess, Unexpected, Visitor};
use serde::{Deserializer, Serializer};

use crate::compose::cautious_capacity;
use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a value as the string its `Display` implementation writes and
/// deserializes it from a string through `FromStr`.
///
/// A parse failure becomes a deserialization error whose message is the
/// `Display` text of the `FromStr` error. Bytes are accepted too when they
/// are valid UTF-8.
///
/// ```
/// use std::net::Ipv4Addr;
/// use calyxo::DisplayFromStr;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Host {
///     #[serde(with = "calyxo::As::<DisplayFromStr>")]
///     addr: Ipv4Addr,
///     #[serde(with = "calyxo::As::<DisplayFromStr>")]
///     port: u16,
/// }
///
/// let host = Host { addr: Ipv4Addr::LOCALHOST, port: 8080 };
/// let json = r#"{"addr":"127.0.0.1","port":"8080"}"#;
/// assert_eq!(serde_json::to_string(&host).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Host>(json).unwrap(), host);
///
/// let err = serde_json::from_str::<Host>(r#"{"addr":"127.0.0.1","port":"http"}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid digit found in string"));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct DisplayFromStr;

impl<T> SerializeAs<T> for DisplayFromStr
where
    T: Display + ?Sized,
{
    fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_str(source)
    }
}

impl<'de, T> DeserializeAs<'de, T> for DisplayFromStr
where
    T: FromStr,
    T::Err: Display,
{
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(FromStrVisitor(PhantomData))
    }
}

struct FromStrVisitor<T>(PhantomData<T>);

impl<'de, T> Visitor<'de> for FromStrVisitor<T>
where
    T: FromStr,
    T::Err: Display,
{
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a string")
    }

    fn visit_str<E: de::Error>(self, value: &str) -> Result<T, E> {
        value.parse().map_err(E::custom)
    }

    fn visit_bytes<E: de::Error>(self, value: &[u8]) -> Result<T, E> {
        let utf8 = str::from_utf8(value).map_err(E::custom)?;
        self.visit_str(utf8)
    }
}

/// Serializes an `Option<T>` as a string: `None` as the empty string and
/// `Some(v)` as `v`'s `Display` text; deserializes `""` as `None` and any
/// other string through `T`'s `FromStr`.
///
/// A value whose `Display` text is empty therefore reads back as `None`.
///
/// With [`skip_serializing_none`](crate::skip_serializing_none), a `None`
/// field is left out of the output, and reading that output back fails with
/// "missing field": the adapter is not spelled `Option`, so nothing makes the
/// field optional. Add `#[serde(default)]` to the field (an example is in
/// `skip_serializing_none`'s documentation).
///
/// ```
/// use calyxo::NoneAsEmptyString;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Limit {
///     #[serde(with = "calyxo::As::<NoneAsEmptyString>")]
///     max: Option<u32>,
/// }
///
/// assert_eq!(serde_json::to_string(&Limit { max: None }).unwrap(), r#"{"max":""}"#);
/// assert_eq!(serde_json::to_string(&Limit { max: Some(3) }).unwrap(), r#"{"max":"3"}"#);
/// assert_eq!(serde_json::from_str::<Limit>(r#"{"max":""}"#).unwrap(), Limit { max: None });
/// assert_eq!(serde_json::from_str::<Limit>(r#"{"max":"3"}"#).unwrap(), Limit { max: Some(3) });
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct NoneAsEmptyString;

impl<T> SerializeAs<Option<T>> for NoneAsEmptyString
where
    T: Display,
{
    fn serialize_as<S>(source: &Option<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source {
            Some(value) => serializer.collect_str(value),
            None => serializer.serialize_str(""),
        }
    }
}

impl<'de, T> DeserializeAs<'de, Option<T>> for NoneAsEmptyString
where
    T: FromStr,
    T::Err: Display,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Option<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(EmptyAsNoneVisitor(PhantomData))
    }
}

struct EmptyAsNoneVisitor<T>(PhantomData<T>);

impl<'de, T> Visitor<'de> for EmptyAsNoneVisitor<T>
where
    T: FromStr,
    T::Err: Display,
{
    type Value = Option<T>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a string")
    }

    fn visit_str<E: de::Error>(self, value: &str) -> Result<Option<T>, E> {
        if value.is_empty() {
            Ok(None)
        } else {
            value.parse().map(Some).map_err(E::custom)
        }
    }

    fn visit_bytes<E: de::Error>(self, value: &[u8]) -> Result<Option<T>, E> {
        let utf8 = str::from_utf8(value).map_err(E::custom)?;
        self.visit_str(utf8)
    }
}

/// Deserializes a `Cow<'a, str>` or `Cow<'a, [u8]>` that borrows from the
/// input whenever the format can lend it, and owns a copy otherwise.
///
/// serde's own `Cow` implementation always copies; this adapter asks the
/// deserializer for borrowed data. The field needs `#[serde(borrow)]` (which
/// `serde_as` adds by itself) so that the derived impl ties the input's
/// lifetime to the field's. Byte cows also accept strings and sequences of
/// bytes. Serialization writes a string or bytes.
///
/// ```
/// use std::borrow::Cow;
/// use calyxo::BorrowCow;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize)]
/// struct Name<'a> {
///     #[serde(borrow, with = "calyxo::As::<BorrowCow>")]
///     name: Cow<'a, str>,
/// }
///
/// let plain: Name = serde_json::from_str(r#"{"name":"ferris"}"#).unwrap();
/// assert!(matches!(plain.name, Cow::Borrowed("ferris")));
///
/// // An escape forces a copy: the text is not in the input as it is.
/// let escaped: Name = serde_json::from_str(r#"{"name":"fer\nris"}"#).unwrap();
/// assert!(matches!(escaped.name, Cow::Owned(_)));
///
/// assert_eq!(serde_json::to_string(&plain).unwrap(), r#"{"name":"ferris"}"#);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct BorrowCow;

impl<'a> SerializeAs<Cow<'a, str>> for BorrowCow {
    fn serialize_as<S>(source: &Cow<'a, str>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.serialize_str(source)
    }
}

impl<'a> SerializeAs<Cow<'a, [u8]>> for BorrowCow {
    fn serialize_as<S>(source: &Cow<'a, [u8]>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.serialize_bytes(source)
    }
}

impl<'de: 'a, 'a> DeserializeAs<'de, Cow<'a, str>> for BorrowCow {
    fn deserialize_as<D>(deserializer: D) -> Result<Cow<'a, str>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(CowStrVisitor)
    }
}

impl<'de: 'a, 'a> DeserializeAs<'de, Cow<'a, [u8]>> for BorrowCow {
    fn deserialize_as<D>(deserializer: D) -> Result<Cow<'a, [u8]>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_bytes(CowBytesVisitor)
    }
}

struct CowStrVisitor;

impl<'de> Visitor<'de> for CowStrVisitor {
    type Value = Cow<'de, str>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a string")
    }

    fn visit_borrowed_str<E: de::Error>(self, value: &'de str) -> Result<Self::Value, E> {
        Ok(Cow::Borrowed(value))
    }

    fn visit_str<E: de::Error>(self, value: &str) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value.to_owned()))
    }

    fn visit_string<E: de::Error>(self, value: String) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value))
    }

    fn visit_borrowed_bytes<E: de::Error>(self, value: &'de [u8]) -> Result<Self::Value, E> {
        str::from_utf8(value)
            .map(Cow::Borrowed)
            .map_err(|_| E::invalid_value(Unexpected::Bytes(value), &self))
    }

    fn visit_bytes<E: de::Error>(self, value: &[u8]) -> Result<Self::Value, E> {
        str::from_utf8(value)
            .map(|text| Cow::Owned(text.to_owned()))
            .map_err(|_| E::invalid_value(Unexpected::Bytes(value), &self))
    }

    fn visit_byte_buf<E: de::Error>(self, value: Vec<u8>) -> Result<Self::Value, E> {
        String::from_utf8(value)
            .map(Cow::Owned)
            .map_err(|err| E::invalid_value(Unexpected::Bytes(err.as_bytes()), &self))
    }
}

struct CowBytesVisitor;

impl<'de> Visitor<'de> for CowBytesVisitor {
    type Value = Cow<'de, [u8]>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("bytes, a string or a sequence of bytes")
    }

    fn visit_borrowed_bytes<E: de::Error>(self, value: &'de [u8]) -> Result<Self::Value, E> {
        Ok(Cow::Borrowed(value))
    }

    fn visit_bytes<E: de::Error>(self, value: &[u8]) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value.to_vec()))
    }

    fn visit_byte_buf<E: de::Error>(self, value: Vec<u8>) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value))
    }

    fn visit_borrowed_str<E: de::Error>(self, value: &'de str) -> Result<Self::Value, E> {
        Ok(Cow::Borrowed(value.as_bytes()))
    }

    fn visit_str<E: de::Error>(self, value: &str) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value.as_bytes().to_vec()))
    }

    fn visit_string<E: de::Error>(self, value: String) -> Result<Self::Value, E> {
        Ok(Cow::Owned(value.into_bytes()))
    }

    fn visit_seq<A: SeqAccess<'de>>(self, mut seq: A) -> Result<Self::Value, A::Error> {
        let mut bytes = Vec::with_capacity(cautious_capacity::<u8>(seq.size_hint()));
        while let Some(byte) = seq.next_element::<u8>()? {
            bytes.push(byte);
        }
        Ok(Cow::Owned(bytes))
    }
}
