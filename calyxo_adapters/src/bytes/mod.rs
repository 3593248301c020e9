//! Byte fields: serde's compact bytes, bytes that also read from text, and
//! the plumbing the text encodings (hex, base64) share — every adapter here
//! handles `Vec<u8>`, `Box<[u8]>`, `[u8; N]` and `Cow<[u8]>`.

use std::borrow::Cow;
use std::fmt;
use std::marker::PhantomData;

use serde::de::{self, Expected, SeqAccess, Unexpected, Visitor};
use serde::{Deserializer, Serializer};

use crate::compose::cautious_capacity;

#[cfg(feature = "base64")]
pub use self::base64_text::{Base64, Base64Url};
#[cfg(feature = "base64")]
pub use self::base64_text::{Base64Unpadded, Base64UrlPadded};
#[cfg(feature = "hex")]
pub use self::hex_text::{Hex, HexUpper};

// ---------------------------------------------------------------- targets

/// A field type that holds bytes read from the input.
pub(crate) trait ByteTarget<'de>: Sized {
    /// Whether the target owns its bytes anyway, so that a format should
    /// rather hand over a buffer than lend a slice.
    const OWNED: bool;

    fn from_slice<E: de::Error>(bytes: &[u8]) -> Result<Self, E>;

    fn from_vec<E: de::Error>(bytes: Vec<u8>) -> Result<Self, E>;

    fn from_borrowed<E: de::Error>(bytes: &'de [u8]) -> Result<Self, E> {
        Self::from_slice(bytes)
    }
}

impl<'de> ByteTarget<'de> for Vec<u8> {
    const OWNED: bool = true;

    fn from_slice<E: de::Error>(bytes: &[u8]) -> Result<Self, E> {
        Ok(bytes.to_vec())
    }

    fn from_vec<E: de::Error>(bytes: Vec<u8>) -> Result<Self, E> {
        Ok(bytes)
    }
}

impl<'de> ByteTarget<'de> for Box<[u8]> {
    const OWNED: bool = true;

    fn from_slice<E: de::Error>(bytes: &[u8]) -> Result<Self, E> {
        Ok(bytes.into())
    }

    fn from_vec<E: de::Error>(bytes: Vec<u8>) -> Result<Self, E> {
        Ok(bytes.into_boxed_slice())
    }
}

/// The expected length of a byte array, for `invalid_length` errors.
struct ArrayLength(usize);

impl Expected for ArrayLength {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "a byte array of length {}", self.0)
    }
}

impl<'de, const N: usize> ByteTarget<'de> for [u8; N] {
    const OWNED: bool = false;

    fn from_slice<E: de::Error>(bytes: &[u8]) -> Result<Self, E> {
        bytes
            .try_into()
            .map_err(|_| E::invalid_length(bytes.len(), &ArrayLength(N)))
    }

    fn from_vec<E: de::Error>(bytes: Vec<u8>) -> Result<Self, E> {
        Self::from_slice(&bytes)
    }
}

impl<'de: 'a, 'a> ByteTarget<'de> for Cow<'a, [u8]> {
    const OWNED: bool = false;

    fn from_slice<E: de::Error>(bytes: &[u8]) -> Result<Self, E> {
        Ok(Cow::Owned(bytes.to_vec()))
    }

    fn from_vec<E: de::Error>(bytes: Vec<u8>) -> Result<Self, E> {
        Ok(Cow::Owned(bytes))
    }

    fn from_borrowed<E: de::Error>(bytes: &'de [u8]) -> Result<Self, E> {
        Ok(Cow::Borrowed(bytes))
    }
}

/// Writes the `SerializeAs`/`DeserializeAs` impls of a byte adapter (a slice
/// is written too) from
/// a function that writes a byte slice and one that reads any byte target.
///
/// `borrowed_cow` gives a `Cow<'a, [u8]>` that borrows from the input, which
/// needs the input to outlive `'a`; `owned_cow` (for adapters that decode
/// text, and so always own) reads a `Cow` of any lifetime, `Cow<'static,
/// [u8]>` in an owned struct included.
macro_rules! byte_adapter_impls {
    ($adapter:ty, $serialize:expr, $deserialize:expr, borrowed_cow) => {
        byte_adapter_impls!($adapter, $serialize, $deserialize);

        impl<'de: 'a, 'a> $crate::DeserializeAs<'de, ::std::borrow::Cow<'a, [u8]>> for $adapter {
            fn deserialize_as<D: ::serde::Deserializer<'de>>(
                deserializer: D,
            ) -> Result<::std::borrow::Cow<'a, [u8]>, D::Error> {
                $deserialize(deserializer)
            }
        }
    };
    ($adapter:ty, $serialize:expr, $deserialize:expr, owned_cow) => {
        byte_adapter_impls!($adapter, $serialize, $deserialize);

        impl<'de, 'a> $crate::DeserializeAs<'de, ::std::borrow::Cow<'a, [u8]>> for $adapter {
            fn deserialize_as<D: ::serde::Deserializer<'de>>(
                deserializer: D,
            ) -> Result<::std::borrow::Cow<'a, [u8]>, D::Error> {
                let bytes: ::std::vec::Vec<u8> = $deserialize(deserializer)?;
                Ok(::std::borrow::Cow::Owned(bytes))
            }
        }
    };
    ($adapter:ty, $serialize:expr, $deserialize:expr) => {
        impl $crate::SerializeAs<[u8]> for $adapter {
            fn serialize_as<S: ::serde::Serializer>(
                source: &[u8],
                serializer: S,
            ) -> Result<S::Ok, S::Error> {
                $serialize(source, serializer)
            }
        }

        impl $crate::SerializeAs<::std::vec::Vec<u8>> for $adapter {
            fn serialize_as<S: ::serde::Serializer>(
                source: &::std::vec::Vec<u8>,
                serializer: S,
            ) -> Result<S::Ok, S::Error> {
                $serialize(source, serializer)
            }
        }

        impl $crate::SerializeAs<::std::boxed::Box<[u8]>> for $adapter {
            fn serialize_as<S: ::serde::Serializer>(
                source: &::std::boxed::Box<[u8]>,
                serializer: S,
            ) -> Result<S::Ok, S::Error> {
                $serialize(source, serializer)
            }
        }

        impl<const N: usize> $crate::SerializeAs<[u8; N]> for $adapter {
            fn serialize_as<S: ::serde::Serializer>(
                source: &[u8; N],
                serializer: S,
            ) -> Result<S::Ok, S::Error> {
                $serialize(source, serializer)
            }
        }

        impl<'a> $crate::SerializeAs<::std::borrow::Cow<'a, [u8]>> for $adapter {
            fn serialize_as<S: ::serde::Serializer>(
                source: &::std::borrow::Cow<'a, [u8]>,
                serializer: S,
            ) -> Result<S::Ok, S::Error> {
                $serialize(source, serializer)
            }
        }

        impl<'de> $crate::DeserializeAs<'de, ::std::vec::Vec<u8>> for $adapter {
            fn deserialize_as<D: ::serde::Deserializer<'de>>(
                deserializer: D,
            ) -> Result<::std::vec::Vec<u8>, D::Error> {
                $deserialize(deserializer)
            }
        }

        impl<'de> $crate::DeserializeAs<'de, ::std::boxed::Box<[u8]>> for $adapter {
            fn deserialize_as<D: ::serde::Deserializer<'de>>(
                deserializer: D,
            ) -> Result<::std::boxed::Box<[u8]>, D::Error> {
                $deserialize(deserializer)
            }
        }

        impl<'de, const N: usize> $crate::DeserializeAs<'de, [u8; N]> for $adapter {
            fn deserialize_as<D: ::serde::Deserializer<'de>>(
                deserializer: D,
            ) -> Result<[u8; N], D::Error> {
                $deserialize(deserializer)
            }
        }
    };
}

// The text encodings use the macro above, so they come after it.
#[cfg(feature = "base64")]
mod base64_text;
#[cfg(feature = "hex")]
mod hex_text;
mod strict_forms;

// ---------------------------------------------------------------- Bytes and BytesOrText

/// Serializes bytes as serde's bytes — compact in binary formats, where
/// a `Vec<u8>` of its own would be written element by element — and reads
/// them from bytes, a byte buffer or a sequence of numbers.
///
/// Works on `Vec<u8>`, `Box<[u8]>`, `[u8; N]` and `Cow<'a, [u8]>`. A `Cow`
/// borrows from the input whenever the format lends the bytes (bincode and
/// MessagePack from a slice do), so it needs the input to outlive `'a`: put
/// it in a struct with a lifetime and mark the field `#[serde(borrow)]`.
/// A `Cow<'static, [u8]>` in an owned struct does not compile with this
/// adapter (the input would have to be `'static`); for owned bytes use
/// `Vec<u8>` or `Box<[u8]>`. An array of the wrong length is an error
/// that states both lengths. A human-readable format (JSON) is read through
/// `deserialize_any`, so that a string is told apart from a sequence and
/// rejected (see [`BytesOrText`] to accept it); other formats are asked for
/// bytes.
///
/// ```
/// use calyxo::{serde_as, Bytes};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Packet {
///     #[serde_as(as = "Bytes")]
///     payload: Vec<u8>,
///     #[serde_as(as = "Bytes")]
///     id: [u8; 2],
/// }
///
/// let packet = Packet { payload: vec![1, 2, 3], id: [9, 9] };
/// // bincode: a length and the bytes, not one element at a time.
/// let bytes = bincode::serialize(&packet).unwrap();
/// assert_eq!(bincode::deserialize::<Packet>(&bytes).unwrap(), packet);
/// // JSON has no bytes: a sequence of numbers.
/// let json = r#"{"payload":[1,2,3],"id":[9,9]}"#;
/// assert_eq!(serde_json::to_string(&packet).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Packet>(json).unwrap(), packet);
///
/// let err = serde_json::from_str::<Packet>(r#"{"payload":[],"id":[1,2,3]}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid length 3, expected a byte array of length 2"));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Bytes;

/// Like [`Bytes`], and also reads a string as its UTF-8 bytes.
///
/// Writes serde's bytes, exactly as [`Bytes`] does. A `Cow<'a, [u8]>`
/// borrows a string the format lends (a JSON string without escapes) just as
/// it borrows bytes; as for [`Bytes`], it needs `#[serde(borrow)]` in a struct
/// with a lifetime, and owned bytes are a `Vec<u8>` or `Box<[u8]>`.
/// [`Strict<BytesOrText>`](crate::Strict) reads as [`Bytes`].
///
/// ```
/// use std::borrow::Cow;
/// use calyxo::{serde_as, BytesOrText};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Message<'a> {
///     #[serde_as(as = "BytesOrText")]
///     body: Vec<u8>,
///     #[serde(borrow)]
///     #[serde_as(as = "BytesOrText")]
///     tag: Cow<'a, [u8]>,
/// }
///
/// let message: Message = serde_json::from_str(r#"{"body":"hi","tag":"t"}"#).unwrap();
/// assert_eq!(message.body, b"hi");
/// assert!(matches!(message.tag, Cow::Borrowed(b"t")));
/// let message: Message = serde_json::from_str(r#"{"body":[104,105],"tag":[116]}"#).unwrap();
/// assert_eq!(message.body, b"hi");
/// assert_eq!(serde_json::to_string(&message).unwrap(), r#"{"body":[104,105],"tag":[116]}"#);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct BytesOrText;

fn serialize_bytes<S: Serializer>(bytes: &[u8], serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_bytes(bytes)
}

fn read_bytes<'de, D, T>(deserializer: D, text: bool) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: ByteTarget<'de>,
{
    let visitor = BytesVisitor::<T> {
        text,
        marker: PhantomData,
    };
    if deserializer.is_human_readable() {
        deserializer.deserialize_any(visitor)
    } else if T::OWNED {
        deserializer.deserialize_byte_buf(visitor)
    } else {
        deserializer.deserialize_bytes(visitor)
    }
}

fn deserialize_bytes<'de, D, T>(deserializer: D) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: ByteTarget<'de>,
{
    read_bytes(deserializer, false)
}

fn deserialize_bytes_or_text<'de, D, T>(deserializer: D) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: ByteTarget<'de>,
{
    read_bytes(deserializer, true)
}

byte_adapter_impls!(Bytes, serialize_bytes, deserialize_bytes, borrowed_cow);
byte_adapter_impls!(
    BytesOrText,
    serialize_bytes,
    deserialize_bytes_or_text,
    borrowed_cow
);

struct BytesVisitor<T> {
    text: bool,
    marker: PhantomData<T>,
}

impl<'de, T: ByteTarget<'de>> Visitor<'de> for BytesVisitor<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        if self.text {
            formatter.write_str("bytes, a sequence of bytes or a string")
        } else {
            formatter.write_str("bytes or a sequence of bytes")
        }
    }

    fn visit_bytes<E: de::Error>(self, v: &[u8]) -> Result<T, E> {
        T::from_slice(v)
    }

    fn visit_borrowed_bytes<E: de::Error>(self, v: &'de [u8]) -> Result<T, E> {
        T::from_borrowed(v)
    }

    fn visit_byte_buf<E: de::Error>(self, v: Vec<u8>) -> Result<T, E> {
        T::from_vec(v)
    }

    fn visit_str<E: de::Error>(self, v: &str) -> Result<T, E> {
        self.check_text(v)?;
        T::from_slice(v.as_bytes())
    }

    fn visit_borrowed_str<E: de::Error>(self, v: &'de str) -> Result<T, E> {
        self.check_text(v)?;
        T::from_borrowed(v.as_bytes())
    }

    fn visit_string<E: de::Error>(self, v: String) -> Result<T, E> {
        self.check_text(&v)?;
        T::from_vec(v.into_bytes())
    }

    fn visit_seq<A: SeqAccess<'de>>(self, mut seq: A) -> Result<T, A::Error> {
        let mut bytes = Vec::with_capacity(cautious_capacity::<u8>(seq.size_hint()));
        while let Some(byte) = seq.next_element::<u8>()? {
            bytes.push(byte);
        }
        T::from_vec(bytes)
    }
}

impl<T> BytesVisitor<T> {
    fn check_text<'de, E: de::Error>(&self, text: &str) -> Result<(), E>
    where
        T: ByteTarget<'de>,
    {
        if self.text {
            Ok(())
        } else {
            Err(E::invalid_type(Unexpected::Str(text), self))
        }
    }
}

// ---------------------------------------------------------------- text encodings

/// A text encoding of bytes: hex, base64.
#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) trait Codec {
    /// What the text is, for error messages ("hex text").
    const WHAT: &'static str;

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result;

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError>;
}

/// Where and why text failed to decode; `index` is a byte index into the
/// text, at the start of the offending character.
#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) struct DecodeError {
    pub(crate) index: usize,
    pub(crate) problem: Problem,
}

#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) enum Problem {
    /// A character outside the alphabet, which is named here.
    Character(&'static str),
    /// Hex text of odd length: the last digit has no pair.
    #[cfg(feature = "hex")]
    OddLength,
    /// A final base64 group of a single character.
    #[cfg(feature = "base64")]
    Truncated,
    /// Padding where none may be.
    #[cfg(feature = "base64")]
    MisplacedPadding,
    /// Padding that stops short of a full group.
    #[cfg(feature = "base64")]
    MissingPadding,
    /// A final character whose unused bits are not zero.
    #[cfg(feature = "base64")]
    TrailingBits,
}

#[cfg(any(feature = "hex", feature = "base64"))]
impl DecodeError {
    /// The error message, with the position counted in characters of `text`.
    fn message(&self, text: &[u8]) -> String {
        let before = &text[..self.index.min(text.len())];
        let position = match std::str::from_utf8(before) {
            Ok(prefix) => prefix.chars().count(),
            Err(_) => self.index,
        };
        let character = || {
            match std::str::from_utf8(&text[self.index..]) {
                Ok(rest) => rest.chars().next().map(|c| format!("{:?}", c)),
                Err(err) => std::str::from_utf8(&text[self.index..self.index + err.valid_up_to()])
                    .ok()
                    .and_then(|rest| rest.chars().next())
                    .map(|c| format!("{:?}", c)),
            }
            .unwrap_or_else(|| format!("byte 0x{:02x}", text[self.index]))
        };
        match self.problem {
            Problem::Character(alphabet) => {
                format!(
                    "{} at position {} is not {}",
                    character(),
                    position,
                    alphabet
                )
            }
            #[cfg(feature = "hex")]
            Problem::OddLength => format!(
                "odd length {}: the digit at position {} has no pair",
                position + 1,
                position
            ),
            #[cfg(feature = "base64")]
            Problem::Truncated => format!(
                "the final group is the single character at position {}",
                position
            ),
            #[cfg(feature = "base64")]
            Problem::MisplacedPadding => format!("misplaced padding at position {}", position),
            #[cfg(feature = "base64")]
            Problem::MissingPadding => {
                format!("incomplete padding: expected '=' at position {}", position)
            }
            #[cfg(feature = "base64")]
            Problem::TrailingBits => format!(
                "{} at position {} has bits set past the end of the data",
                character(),
                position
            ),
        }
    }
}

/// Writes bytes through a codec as a `Display` value, so that a serializer
/// that writes text (`collect_str`) needs no intermediate string.
#[cfg(any(feature = "hex", feature = "base64"))]
struct Encoded<'a, C>(&'a [u8], PhantomData<C>);

#[cfg(any(feature = "hex", feature = "base64"))]
impl<'a, C: Codec> fmt::Display for Encoded<'a, C> {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        C::encode(self.0, formatter)
    }
}

#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) fn serialize_text<C: Codec, S: Serializer>(
    bytes: &[u8],
    serializer: S,
) -> Result<S::Ok, S::Error> {
    serializer.collect_str(&Encoded::<C>(bytes, PhantomData))
}

#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) fn deserialize_text<'de, C, D, T>(deserializer: D) -> Result<T, D::Error>
where
    C: Codec,
    D: Deserializer<'de>,
    T: ByteTarget<'de>,
{
    deserializer.deserialize_str(TextVisitor::<C, T>(PhantomData))
}

#[cfg(any(feature = "hex", feature = "base64"))]
struct TextVisitor<C, T>(PhantomData<(C, T)>);

#[cfg(any(feature = "hex", feature = "base64"))]
impl<'de, C: Codec, T: ByteTarget<'de>> Visitor<'de> for TextVisitor<C, T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "a string of {}", C::WHAT)
    }

    fn visit_str<E: de::Error>(self, v: &str) -> Result<T, E> {
        self.visit_bytes(v.as_bytes())
    }

    fn visit_bytes<E: de::Error>(self, v: &[u8]) -> Result<T, E> {
        match C::decode(v) {
            Ok(bytes) => T::from_vec(bytes),
            Err(err) => Err(E::custom(format_args!(
                "invalid {}: {}",
                C::WHAT,
                err.message(v)
            ))),
        }
    }
}

/// Writes ASCII produced into a small stack buffer, one chunk at a time.
#[cfg(any(feature = "hex", feature = "base64"))]
pub(crate) fn write_ascii(out: &mut fmt::Formatter<'_>, chunk: &[u8]) -> fmt::Result {
    match std::str::from_utf8(chunk) {
        Ok(text) => out.write_str(text),
        Err(_) => Err(fmt::Error),
    }
}
