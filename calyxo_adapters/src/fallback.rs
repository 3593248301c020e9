//! Adapters that read a value in more than one way: a default when the value
//! does not read, a default for null, and the first of several readings that
//! works.

use std::fmt::Write as _;
use std::marker::PhantomData;

use serde::de::{self, value, Deserialize, IntoDeserializer, Visitor};
use serde::{Deserializer, Serializer};

use crate::content::{
    key_deserializer, key_ref_deserializer, Content, ContentDeserializer, ContentRefDeserializer,
};
use crate::framework::{DeserializeAs, SerializeAs};

/// Reads a value through the adapter `A` and falls back to the field type's
/// `Default` when it does not read: a wrong type, text that does not parse,
/// a number out of range. Writes through `A`.
///
/// The input value is buffered whole before `A` reads it, so a value that
/// fails is still consumed completely and the rest of the document reads
/// normally. Errors of the format itself (malformed JSON, truncated input)
/// are not swallowed. Buffering needs a self-describing format: from a
/// format such as bincode, reading returns that format's own error about
/// `deserialize_any`.
///
/// The buffered value is what the format presents when asked for "any
/// value". As a map key (`BTreeMap<OrDefault, Same>`) a key written as a
/// string still reads as an integer where one is asked for, as in JSON's own
/// maps. 128-bit integers that MessagePack (rmp-serde) writes as 16-byte
/// binaries read back; serde_json, however, presents an integer beyond the
/// 64-bit range as a float, so such a value does not read as `i128`/`u128`
/// through a buffering adapter (here it falls back to the default).
///
/// `A` defaults to [`Same`](crate::Same), the value's own implementation.
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, OrDefault};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Settings {
///     #[serde_as(as = "OrDefault")]
///     retries: u8,
///     #[serde_as(as = "Vec<OrDefault<DisplayFromStr>>")]
///     ports: Vec<u16>,
///     name: String,
/// }
///
/// let json = r#"{"retries":"many","ports":["80","http","99999"],"name":"x"}"#;
/// let settings: Settings = serde_json::from_str(json).unwrap();
/// assert_eq!(settings, Settings { retries: 0, ports: vec![80, 0, 0], name: "x".into() });
/// assert_eq!(
///     serde_json::to_string(&settings).unwrap(),
///     r#"{"retries":0,"ports":["80","0","0"],"name":"x"}"#
/// );
/// ```
pub struct OrDefault<A = crate::Same>(PhantomData<A>);

/// Implements `SerializeAs` for adapters that change only how a value is
/// read: `$adapter<A>` writes as `A` does.
macro_rules! serialize_through {
    ($adapter:ident) => {
        impl<F, A> SerializeAs<F> for $adapter<A>
        where
            A: SerializeAs<F>,
            F: ?Sized,
        {
            fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                A::serialize_as(source, serializer)
            }
        }
    };
}

serialize_through!(OrDefault);

impl<'de, F, A> DeserializeAs<'de, F> for OrDefault<A>
where
    A: DeserializeAs<'de, F>,
    F: Default,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        let human_readable = deserializer.is_human_readable();
        let content = Content::deserialize(deserializer)?;
        Ok(A::deserialize_as(ContentDeserializer::<D::Error>::new(
            content,
            human_readable,
        ))
        .unwrap_or_default())
    }

    fn deserialize_key_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        // A key of a text format is buffered as the string it is written as;
        // replayed as a key, it still reads as an integer where one is asked
        // for.
        let human_readable = deserializer.is_human_readable();
        let content = Content::deserialize(deserializer)?;
        Ok(
            A::deserialize_key_as(key_deserializer::<D::Error>(content, human_readable))
                .unwrap_or_default(),
        )
    }
}

/// Reads a null as the field type's `Default` and anything else through the
/// adapter `A`; writes through `A`.
///
/// Nothing is buffered: the value streams to `A` once it is known not to be
/// null. Formats differ in how a null can be recognised, so the adapter asks
/// [`is_human_readable`](serde::Deserializer::is_human_readable): a
/// human-readable format (JSON, YAML, ...) is asked for an optional value,
/// which is how such formats tell null apart. A compact format (bincode,
/// MessagePack through rmp-serde) has no null in what this adapter writes, so
/// the value is read as `A` wrote it — a bincode option tag would otherwise
/// be misread.
///
/// `A` defaults to [`Same`](crate::Same).
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, NullAsDefault};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Page {
///     #[serde_as(as = "NullAsDefault")]
///     tags: Vec<String>,
///     #[serde_as(as = "NullAsDefault<DisplayFromStr>")]
///     size: u32,
/// }
///
/// let page: Page = serde_json::from_str(r#"{"tags":null,"size":null}"#).unwrap();
/// assert_eq!(page, Page { tags: vec![], size: 0 });
/// let page: Page = serde_json::from_str(r#"{"tags":["a"],"size":"20"}"#).unwrap();
/// assert_eq!(serde_json::to_string(&page).unwrap(), r#"{"tags":["a"],"size":"20"}"#);
/// // Anything but null still has to read as the adapter says.
/// assert!(serde_json::from_str::<Page>(r#"{"tags":[],"size":20}"#).is_err());
/// ```
pub struct NullAsDefault<A = crate::Same>(PhantomData<A>);

serialize_through!(NullAsDefault);

impl<'de, F, A> DeserializeAs<'de, F> for NullAsDefault<A>
where
    A: DeserializeAs<'de, F>,
    F: Default,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        if deserializer.is_human_readable() {
            deserializer.deserialize_option(NullVisitor::<F, A>(PhantomData))
        } else {
            A::deserialize_as(deserializer)
        }
    }
}

macro_rules! forward_visits {
    ($($method:ident($ty:ty))*) => {$(
        fn $method<E: de::Error>(self, v: $ty) -> Result<F, E> {
            A::deserialize_as(v.into_deserializer())
        }
    )*};
}

struct NullVisitor<F, A>(PhantomData<(F, A)>);

impl<'de, F, A> Visitor<'de> for NullVisitor<F, A>
where
    A: DeserializeAs<'de, F>,
    F: Default,
{
    type Value = F;

    fn expecting(&self, formatter: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        formatter.write_str("null or a value")
    }

    fn visit_none<E: de::Error>(self) -> Result<F, E> {
        Ok(F::default())
    }

    fn visit_unit<E: de::Error>(self) -> Result<F, E> {
        Ok(F::default())
    }

    fn visit_some<D>(self, deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        A::deserialize_as(deserializer)
    }

    // A format may answer the request for an optional value with the value
    // itself (serde_test does, for a value without a `Some` token); hand it
    // to `A` as it came.
    forward_visits! {
        visit_bool(bool) visit_char(char)
        visit_i8(i8) visit_i16(i16) visit_i32(i32) visit_i64(i64) visit_i128(i128)
        visit_u8(u8) visit_u16(u16) visit_u32(u32) visit_u64(u64) visit_u128(u128)
        visit_f32(f32) visit_f64(f64) visit_string(String)
    }

    fn visit_str<E: de::Error>(self, v: &str) -> Result<F, E> {
        A::deserialize_as(value::StrDeserializer::new(v))
    }

    fn visit_borrowed_str<E: de::Error>(self, v: &'de str) -> Result<F, E> {
        A::deserialize_as(value::BorrowedStrDeserializer::new(v))
    }

    fn visit_bytes<E: de::Error>(self, v: &[u8]) -> Result<F, E> {
        A::deserialize_as(value::BytesDeserializer::new(v))
    }

    fn visit_borrowed_bytes<E: de::Error>(self, v: &'de [u8]) -> Result<F, E> {
        A::deserialize_as(value::BorrowedBytesDeserializer::new(v))
    }

    fn visit_byte_buf<E: de::Error>(self, v: Vec<u8>) -> Result<F, E> {
        A::deserialize_as(value::BytesDeserializer::new(&v))
    }

    fn visit_newtype_struct<D>(self, deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        A::deserialize_as(deserializer)
    }

    fn visit_seq<S: de::SeqAccess<'de>>(self, seq: S) -> Result<F, S::Error> {
        A::deserialize_as(value::SeqAccessDeserializer::new(seq))
    }

    fn visit_map<M: de::MapAccess<'de>>(self, map: M) -> Result<F, M::Error> {
        A::deserialize_as(value::MapAccessDeserializer::new(map))
    }

    fn visit_enum<En: de::EnumAccess<'de>>(self, data: En) -> Result<F, En::Error> {
        A::deserialize_as(value::EnumAccessDeserializer::new(data))
    }
}

/// Reads a value through the first of several adapters that accepts it, and
/// writes it through the first adapter.
///
/// The alternatives are a tuple of two to six adapters, tried in order:
/// `FirstOf<(A1, A2)>` up to `FirstOf<(A1, A2, A3, A4, A5, A6)>`. The input
/// value is buffered once and each alternative reads the buffered copy; when
/// none of them accepts it, the error says so and quotes each alternative's
/// own error. Buffering needs a self-describing format: from a format such as
/// bincode, reading returns that format's own error about `deserialize_any`.
///
/// As a map key, each alternative reads the buffered key as a key: integer
/// text reads as an integer where one is asked for. 128-bit integers that
/// MessagePack (rmp-serde) writes as 16-byte binaries read back; serde_json
/// presents an integer beyond the 64-bit range as a float, so such a value
/// does not read as `i128`/`u128` through this adapter.
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, FirstOf, Same};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Limit {
///     // A number, or a number in a string.
///     #[serde_as(as = "FirstOf<(Same, DisplayFromStr)>")]
///     max: u32,
/// }
///
/// assert_eq!(serde_json::from_str::<Limit>(r#"{"max":7}"#).unwrap(), Limit { max: 7 });
/// assert_eq!(serde_json::from_str::<Limit>(r#"{"max":"7"}"#).unwrap(), Limit { max: 7 });
/// assert_eq!(serde_json::to_string(&Limit { max: 7 }).unwrap(), r#"{"max":7}"#);
///
/// let err = serde_json::from_str::<Limit>(r#"{"max":true}"#).unwrap_err().to_string();
/// assert!(err.starts_with("no alternative matched: (1) invalid type: boolean `true`"), "{}", err);
/// ```
pub struct FirstOf<T>(PhantomData<T>);

/// Collects the error of each alternative that failed, for the final error.
struct Failures {
    message: String,
    count: usize,
}

impl Failures {
    fn new() -> Self {
        Failures {
            message: String::from("no alternative matched:"),
            count: 0,
        }
    }

    fn add(&mut self, error: &dyn std::fmt::Display) {
        self.count += 1;
        let separator = if self.count == 1 { "" } else { ";" };
        // Writing into a String cannot fail.
        let _ = write!(self.message, "{} ({}) {}", separator, self.count, error);
    }
}

macro_rules! first_of_impls {
    ($(($first:ident $(, $rest:ident)+))+) => {$(
        impl<F, $first, $($rest,)+> SerializeAs<F> for FirstOf<($first, $($rest,)+)>
        where
            $first: SerializeAs<F>,
            F: ?Sized,
        {
            fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                $first::serialize_as(source, serializer)
            }
        }

        impl<'de, F, $first, $($rest,)+> DeserializeAs<'de, F> for FirstOf<($first, $($rest,)+)>
        where
            $first: DeserializeAs<'de, F>,
            $($rest: DeserializeAs<'de, F>,)+
        {
            fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
            where
                D: Deserializer<'de>,
            {
                let human_readable = deserializer.is_human_readable();
                let content = Content::deserialize(deserializer)?;
                let mut failures = Failures::new();
                match $first::deserialize_as(
                    ContentRefDeserializer::<D::Error>::new(&content, human_readable),
                ) {
                    Ok(value) => return Ok(value),
                    Err(error) => failures.add(&error),
                }
                $(
                    match $rest::deserialize_as(
                        ContentRefDeserializer::<D::Error>::new(&content, human_readable),
                    ) {
                        Ok(value) => return Ok(value),
                        Err(error) => failures.add(&error),
                    }
                )+
                Err(de::Error::custom(failures.message))
            }

            fn deserialize_key_as<D>(deserializer: D) -> Result<F, D::Error>
            where
                D: Deserializer<'de>,
            {
                // As for a value, but each alternative reads the buffered
                // key as a key (integer text reads as an integer).
                let human_readable = deserializer.is_human_readable();
                let content = Content::deserialize(deserializer)?;
                let mut failures = Failures::new();
                match $first::deserialize_key_as(
                    key_ref_deserializer::<D::Error>(&content, human_readable),
                ) {
                    Ok(value) => return Ok(value),
                    Err(error) => failures.add(&error),
                }
                $(
                    match $rest::deserialize_key_as(
                        key_ref_deserializer::<D::Error>(&content, human_readable),
                    ) {
                        Ok(value) => return Ok(value),
                        Err(error) => failures.add(&error),
                    }
                )+
                Err(de::Error::custom(failures.message))
            }
        }
    )+};
}

first_of_impls! {
    (A1, A2)
    (A1, A2, A3)
    (A1, A2, A3, A4)
    (A1, A2, A3, A4, A5)
    (A1, A2, A3, A4, A5, A6)
}
