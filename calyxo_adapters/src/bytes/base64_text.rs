//! Bytes as base64 text, in the standard and the URL-safe alphabet.

use std::fmt;

use super::{write_ascii, Codec, DecodeError, Problem};

mod padding_forms;
pub use self::padding_forms::{Base64Unpadded, Base64UrlPadded};

/// Serializes bytes as base64 text in the standard alphabet with padding
/// (`"aGk="`), and reads it padded or unpadded. Feature `base64`.
///
/// Works on `Vec<u8>`, `Box<[u8]>`, `[u8; N]` and `Cow<'a, [u8]>`; a `Cow`
/// is always owned after decoding, so any `Cow`, `Cow<'static, [u8]>` in an
/// owned struct included, reads. Malformed text is an error naming the
/// 0-based position of the first bad character: a character outside the
/// alphabet (URL-safe `-` and `_` included), padding in the wrong place or
/// too short, a final group of one character, or a final character with
/// bits set past the end of the data (so each byte string has exactly one
/// spelling). An array of the wrong length is an error that states both
/// lengths. The text is a string in every format, compact ones included.
/// [`Strict`](crate::Strict) around a base64 adapter reads only its padding.
///
/// ```
/// use calyxo::{serde_as, Base64};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Blob {
///     #[serde_as(as = "Base64")]
///     data: Vec<u8>,
/// }
///
/// let blob = Blob { data: b"hi?".to_vec() };
/// assert_eq!(serde_json::to_string(&Blob { data: b"hi".to_vec() }).unwrap(), r#"{"data":"aGk="}"#);
/// assert_eq!(serde_json::to_string(&blob).unwrap(), r#"{"data":"aGk/"}"#);
/// assert_eq!(serde_json::from_str::<Blob>(r#"{"data":"aGk"}"#).unwrap().data, b"hi");
///
/// let err = serde_json::from_str::<Blob>(r#"{"data":"aG_/"}"#).unwrap_err();
/// assert!(err.to_string().starts_with(
///     "invalid base64 text: '_' at position 2 is not in the standard base64 alphabet"
/// ));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Base64;

/// Serializes bytes as base64 text in the URL-safe alphabet without padding
/// (`"aGk"`), and reads it padded or unpadded. Feature `base64`.
///
/// Otherwise the same as [`Base64`]; the standard alphabet's `+` and `/`
/// are errors here.
///
/// ```
/// use calyxo::{serde_as, Base64Url};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Token {
///     #[serde_as(as = "Base64Url")]
///     nonce: [u8; 4],
/// }
///
/// let token = Token { nonce: [0xfb, 0xff, 0x00, 0x01] };
/// assert_eq!(serde_json::to_string(&token).unwrap(), r#"{"nonce":"-_8AAQ"}"#);
/// assert_eq!(serde_json::from_str::<Token>(r#"{"nonce":"-_8AAQ=="}"#).unwrap(), token);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Base64Url;

const STANDARD: &[u8; 64] = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const URL_SAFE: &[u8; 64] = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const INVALID: u8 = 0xff;

/// The value of each character of an alphabet, `INVALID` elsewhere.
const fn reverse(alphabet: &[u8; 64]) -> [u8; 256] {
    let mut table = [INVALID; 256];
    let mut i = 0;
    while i < 64 {
        table[alphabet[i] as usize] = i as u8;
        i += 1;
    }
    table
}

const STANDARD_VALUES: [u8; 256] = reverse(STANDARD);
const URL_SAFE_VALUES: [u8; 256] = reverse(URL_SAFE);

fn encode(
    bytes: &[u8],
    alphabet: &[u8; 64],
    pad: bool,
    out: &mut fmt::Formatter<'_>,
) -> fmt::Result {
    // 48 input bytes make 64 characters; a whole number of groups per chunk.
    let mut buffer = [0u8; 64];
    for chunk in bytes.chunks(48) {
        let mut len = 0;
        for group in chunk.chunks(3) {
            let b0 = group[0];
            let b1 = group.get(1).copied().unwrap_or(0);
            let b2 = group.get(2).copied().unwrap_or(0);
            let chars = [
                alphabet[usize::from(b0 >> 2)],
                alphabet[usize::from((b0 & 0x03) << 4 | b1 >> 4)],
                alphabet[usize::from((b1 & 0x0f) << 2 | b2 >> 6)],
                alphabet[usize::from(b2 & 0x3f)],
            ];
            let used = group.len() + 1;
            buffer[len..len + used].copy_from_slice(&chars[..used]);
            len += used;
            if pad {
                for _ in used..4 {
                    buffer[len] = b'=';
                    len += 1;
                }
            }
        }
        write_ascii(out, &buffer[..len])?;
    }
    Ok(())
}

fn decode(text: &[u8], values: &[u8; 256], alphabet: &'static str) -> Result<Vec<u8>, DecodeError> {
    let error = |index, problem| Err(DecodeError { index, problem });
    let data_end = text.iter().position(|&c| c == b'=').unwrap_or(text.len());
    let data = &text[..data_end];
    if let Some(index) = data.iter().position(|&c| values[usize::from(c)] == INVALID) {
        return error(index, Problem::Character(alphabet));
    }
    let rest = data_end % 4;
    let padding = text.len() - data_end;
    if padding > 0 {
        // Padding completes the final group to four characters, no more.
        let wanted = (4 - rest) % 4;
        // Data after padding, or padding after a complete group.
        if wanted == 0 || rest == 1 || text[data_end..].iter().any(|&c| c != b'=') {
            return error(data_end, Problem::MisplacedPadding);
        }
        if padding > wanted {
            return error(data_end + wanted, Problem::MisplacedPadding);
        }
        if padding < wanted {
            return error(text.len(), Problem::MissingPadding);
        }
    }
    if rest == 1 {
        return error(data_end - 1, Problem::Truncated);
    }

    let mut bytes = Vec::with_capacity(data.len() / 4 * 3 + 2);
    let mut groups = data.chunks_exact(4);
    for group in &mut groups {
        let n = u32::from(values[usize::from(group[0])]) << 18
            | u32::from(values[usize::from(group[1])]) << 12
            | u32::from(values[usize::from(group[2])]) << 6
            | u32::from(values[usize::from(group[3])]);
        bytes.extend_from_slice(&n.to_be_bytes()[1..]);
    }
    let last = groups.remainder();
    if !last.is_empty() {
        let mut n = 0u32;
        for (i, &c) in last.iter().enumerate() {
            n |= u32::from(values[usize::from(c)]) << (18 - 6 * i);
        }
        // Two characters carry one byte and four spare bits, three carry
        // two bytes and two spare bits.
        let unused_mask = if last.len() == 2 { 0x0f } else { 0x03 };
        if values[usize::from(last[last.len() - 1])] & unused_mask != 0 {
            return error(data_end - 1, Problem::TrailingBits);
        }
        bytes.extend_from_slice(&n.to_be_bytes()[1..last.len()]);
    }
    Ok(bytes)
}

impl Codec for Base64 {
    const WHAT: &'static str = "base64 text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, STANDARD, true, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text, &STANDARD_VALUES, "in the standard base64 alphabet")
    }
}

impl Codec for Base64Url {
    const WHAT: &'static str = "base64 text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, URL_SAFE, false, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text, &URL_SAFE_VALUES, "in the URL-safe base64 alphabet")
    }
}

byte_adapter_impls!(
    Base64,
    super::serialize_text::<Base64, _>,
    super::deserialize_text::<Base64, _, _>,
    owned_cow
);
byte_adapter_impls!(
    Base64Url,
    super::serialize_text::<Base64Url, _>,
    super::deserialize_text::<Base64Url, _, _>,
    owned_cow
);
