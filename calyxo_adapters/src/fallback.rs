//! Adapters that read a value in more than one way: a default when the value
//! does not read, a default for null, and the first of several readings that
//! works.

use std::fmt::Write as _;
use std::marker::PhantomData;

use serde::de::{self, value, Deserialize, Visitor};
use serde::{Deserializer, Serializer};

use crate::content::{Content, ContentDeserializer, ContentRefDeserializer};
use crate::error_text::shortened;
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
/// value", and it is replayed so that `A` reads from it whatever `A` reads
/// from the format directly (the same rule holds for [`FirstOf`],
/// [`SkipInvalid`](crate::SkipInvalid) and
/// [`SkipInvalidEntries`](crate::SkipInvalidEntries)):
///
/// - In a human-readable format, text asked for as a number or a boolean is
///   parsed as that type (XML and serde_urlencoded hold every value as
///   text, JSON every map key; a boolean also reads from `1` and `0`, as
///   XML writes them), and a number, boolean or character asked for as text
///   is offered as its text (csv presents `3` as a number, YAML reads a
///   plain `3` as text when asked). Reading is therefore more lenient than
///   the format's own: `OrDefault<u8>` reads JSON's `"3"` as 3. csv
///   presents text that looks like a number as that number, so it comes
///   back in the number's own spelling (`007` as `7`).
/// - An XML element that holds only text (serde-xml-rs presents it as a map
///   with the one key `$value`) reads as that text.
/// - 128-bit integers that MessagePack (rmp-serde) writes as 16-byte
///   binaries read back; serde_json presents an integer beyond the 64-bit
///   range as a float, so such a value does not read as `i128`/`u128`
///   (here it falls back to the default).
/// - What a format decodes only when asked for a particular type cannot be
///   recovered: RON's bytes are buffered as their base64 text.
/// - A value nested more than 128 levels deep is an error, as in
///   serde_json, so that no input overflows the stack; the error is the
///   format's, not a fallback to the default.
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
}

/// Reads a null as the field type's `Default` and anything else through the
/// adapter `A`; writes through `A`.
///
/// Nothing is buffered: a sequence or map streams to `A` once it is known
/// not to be null. Formats differ in how a null can be recognised, so the
/// adapter asks [`is_human_readable`](serde::Deserializer::is_human_readable):
/// a human-readable format (JSON, YAML, RON, TOML) is asked what the value
/// is, and a null or unit (`null`, `~`, RON's `()` and `None`) reads as the
/// default. A scalar is then offered to `A` as a buffered value is (see
/// [`OrDefault`]: text asked for as a number is parsed, a number asked for
/// as text is its text), so that `A` may ask for the type it wants. A
/// compact format (bincode, MessagePack through rmp-serde) has no null in
/// what this adapter writes, so the value is read as `A` wrote it — a
/// bincode option tag would otherwise be misread.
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
/// assert!(serde_json::from_str::<Page>(r#"{"tags":{},"size":"20"}"#).is_err());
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
            deserializer.deserialize_any(NullVisitor::<F, A>(PhantomData))
        } else {
            A::deserialize_as(deserializer)
        }
    }
}

/// Hands a scalar to `A` as a replayed buffered value, which offers it in
/// the form `A` asks for.
macro_rules! replay_visits {
    ($($method:ident($ty:ty) => $variant:ident)*) => {$(
        fn $method<E: de::Error>(self, v: $ty) -> Result<F, E> {
            A::deserialize_as(ContentDeserializer::<E>::new(Content::$variant(v), true))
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

    replay_visits! {
        visit_bool(bool) => Bool
        visit_char(char) => Char
        visit_i8(i8) => I8
        visit_i16(i16) => I16
        visit_i32(i32) => I32
        visit_i64(i64) => I64
        visit_i128(i128) => I128
        visit_u8(u8) => U8
        visit_u16(u16) => U16
        visit_u32(u32) => U32
        visit_u64(u64) => U64
        visit_u128(u128) => U128
        visit_f32(f32) => F32
        visit_f64(f64) => F64
        visit_string(String) => String
        visit_borrowed_str(&'de str) => Str
        visit_byte_buf(Vec<u8>) => ByteBuf
        visit_borrowed_bytes(&'de [u8]) => Bytes
    }

    fn visit_str<E: de::Error>(self, v: &str) -> Result<F, E> {
        self.visit_string(v.to_owned())
    }

    fn visit_bytes<E: de::Error>(self, v: &[u8]) -> Result<F, E> {
        self.visit_byte_buf(v.to_vec())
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
/// Each alternative reads from the buffer whatever it reads from the format
/// directly: the buffered value is replayed as for [`OrDefault`], whose
/// documentation gives the rule (text and numbers offered in the form asked
/// for in human-readable formats, nesting up to 128 levels).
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

/// How much of each alternative's error the final error quotes: room for
/// the message and a short excerpt of the input.
const ALTERNATIVE_ERROR_CHARS: usize = 160;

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
        // An alternative's error may quote the whole input (serde's own
        // "invalid type" errors do): each is cut short.
        let error = error.to_string();
        // Writing into a String cannot fail.
        let _ = write!(
            self.message,
            "{} ({}) {}",
            separator,
            self.count,
            shortened(&error, ALTERNATIVE_ERROR_CHARS)
        );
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
