//! Bytes as hex text.

use std::fmt;

use super::{write_ascii, Codec, DecodeError, Problem};

/// Serializes bytes as lowercase hex text (`"0aff"`) and reads hex text in
/// either case. Feature `hex`.
///
/// Works on `Vec<u8>`, `Box<[u8]>`, `[u8; N]` and `Cow<'a, [u8]>`; a `Cow`
/// is always owned after decoding, so any `Cow`, `Cow<'static, [u8]>` in an
/// owned struct included, reads. Malformed text — a character that is not
/// a hex digit, an odd number of digits — is an error naming the 0-based
/// position of the first bad character; an array of the wrong length is an
/// error that states both lengths. The text is a string in every format,
/// compact ones included. [`Strict<Hex>`](crate::Strict) reads lowercase
/// text only.
///
/// ```
/// use calyxo::{serde_as, Hex};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Key {
///     #[serde_as(as = "Hex")]
///     id: [u8; 2],
///     #[serde_as(as = "Option<Hex>")]
///     salt: Option<Vec<u8>>,
/// }
///
/// let key = Key { id: [0x0a, 0xff], salt: Some(vec![1]) };
/// let json = r#"{"id":"0aff","salt":"01"}"#;
/// assert_eq!(serde_json::to_string(&key).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Key>(r#"{"id":"0AFF","salt":"01"}"#).unwrap(), key);
///
/// let err = serde_json::from_str::<Key>(r#"{"id":"0afg","salt":null}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid hex text: 'g' at position 3 is not a hex digit"));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Hex;

/// Serializes bytes as uppercase hex text (`"0AFF"`) and reads hex text in
/// either case. Feature `hex`.
///
/// Otherwise the same as [`Hex`]; [`Strict<HexUpper>`](crate::Strict) reads
/// uppercase text only.
///
/// ```
/// use calyxo::{serde_as, HexUpper};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Color {
///     #[serde_as(as = "HexUpper")]
///     rgb: Vec<u8>,
/// }
///
/// let color = Color { rgb: vec![0xab, 0x00, 0x1f] };
/// assert_eq!(serde_json::to_string(&color).unwrap(), r#"{"rgb":"AB001F"}"#);
/// assert_eq!(serde_json::from_str::<Color>(r#"{"rgb":"ab001F"}"#).unwrap(), color);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct HexUpper;

const LOWER: &[u8; 16] = b"0123456789abcdef";
const UPPER: &[u8; 16] = b"0123456789ABCDEF";

fn encode(bytes: &[u8], digits: &[u8; 16], out: &mut fmt::Formatter<'_>) -> fmt::Result {
    let mut buffer = [0u8; 128];
    for chunk in bytes.chunks(buffer.len() / 2) {
        for (pair, byte) in buffer.chunks_exact_mut(2).zip(chunk) {
            pair[0] = digits[usize::from(byte >> 4)];
            pair[1] = digits[usize::from(byte & 0x0f)];
        }
        write_ascii(out, &buffer[..chunk.len() * 2])?;
    }
    Ok(())
}

fn digit(c: u8) -> Option<u8> {
    match c {
        b'0'..=b'9' => Some(c - b'0'),
        b'a'..=b'f' => Some(c - b'a' + 10),
        b'A'..=b'F' => Some(c - b'A' + 10),
        _ => None,
    }
}

fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
    let mut bytes = Vec::with_capacity(text.len() / 2);
    let mut high = None;
    for (index, &c) in text.iter().enumerate() {
        let value = digit(c).ok_or(DecodeError {
            index,
            problem: Problem::Character("a hex digit"),
        })?;
        match high.take() {
            None => high = Some(value),
            Some(high) => bytes.push(high << 4 | value),
        }
    }
    if high.is_some() {
        return Err(DecodeError {
            index: text.len() - 1,
            problem: Problem::OddLength,
        });
    }
    Ok(bytes)
}

impl Codec for Hex {
    const WHAT: &'static str = "hex text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, LOWER, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text)
    }
}

impl Codec for HexUpper {
    const WHAT: &'static str = "hex text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, UPPER, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text)
    }
}

byte_adapter_impls!(
    Hex,
    super::serialize_text::<Hex, _>,
    super::deserialize_text::<Hex, _, _>,
    owned_cow
);
byte_adapter_impls!(
    HexUpper,
    super::serialize_text::<HexUpper, _>,
    super::deserialize_text::<HexUpper, _, _>,
    owned_cow
);
