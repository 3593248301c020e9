//! The two remaining alphabet × padding forms of base64, so that with
//! `Base64` and `Base64Url` each exists: the standard alphabet without
//! padding and the URL-safe alphabet with it.

use std::fmt;

use super::{decode, encode, STANDARD, STANDARD_VALUES, URL_SAFE, URL_SAFE_VALUES};
use crate::bytes::{Codec, DecodeError};

/// Serializes bytes as base64 text in the standard alphabet without padding
/// (`"aGk"`), and reads it padded or unpadded. Feature `base64`.
///
/// Otherwise the same as [`Base64`](crate::Base64), which pads; the
/// URL-safe `-` and `_` are errors here. [`Strict`](crate::Strict) around it
/// refuses padding.
///
/// ```
/// use calyxo::{serde_as, Base64Unpadded};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Key {
///     #[serde_as(as = "Base64Unpadded")]
///     public: Vec<u8>,
/// }
///
/// let key = Key { public: vec![0xfb, 0xff, 0x68] };
/// assert_eq!(serde_json::to_string(&Key { public: b"hi".to_vec() }).unwrap(), r#"{"public":"aGk"}"#);
/// assert_eq!(serde_json::to_string(&key).unwrap(), r#"{"public":"+/9o"}"#);
/// assert_eq!(serde_json::from_str::<Key>(r#"{"public":"aGk="}"#).unwrap().public, b"hi");
/// assert!(serde_json::from_str::<Key>(r#"{"public":"-_9o"}"#).is_err());
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Base64Unpadded;

/// Serializes bytes as base64 text in the URL-safe alphabet with padding
/// (`"aGk="`), and reads it padded or unpadded. Feature `base64`.
///
/// Otherwise the same as [`Base64Url`](crate::Base64Url), which does not
/// pad; the standard alphabet's `+` and `/` are errors here.
/// [`Strict`](crate::Strict) around it requires padding.
///
/// ```
/// use calyxo::{serde_as, Base64UrlPadded};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Token {
///     #[serde_as(as = "Base64UrlPadded")]
///     nonce: [u8; 4],
/// }
///
/// let token = Token { nonce: [0xfb, 0xff, 0x00, 0x01] };
/// assert_eq!(serde_json::to_string(&token).unwrap(), r#"{"nonce":"-_8AAQ=="}"#);
/// assert_eq!(serde_json::from_str::<Token>(r#"{"nonce":"-_8AAQ"}"#).unwrap(), token);
/// assert!(serde_json::from_str::<Token>(r#"{"nonce":"+/8AAQ=="}"#).is_err());
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Base64UrlPadded;

impl Codec for Base64Unpadded {
    const WHAT: &'static str = "base64 text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, STANDARD, false, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text, &STANDARD_VALUES, "in the standard base64 alphabet")
    }
}

impl Codec for Base64UrlPadded {
    const WHAT: &'static str = "base64 text";

    fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
        encode(bytes, URL_SAFE, true, out)
    }

    fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
        decode(text, &URL_SAFE_VALUES, "in the URL-safe base64 alphabet")
    }
}

byte_adapter_impls!(
    Base64Unpadded,
    crate::bytes::serialize_text::<Base64Unpadded, _>,
    crate::bytes::deserialize_text::<Base64Unpadded, _, _>,
    owned_cow
);
byte_adapter_impls!(
    Base64UrlPadded,
    crate::bytes::serialize_text::<Base64UrlPadded, _>,
    crate::bytes::deserialize_text::<Base64UrlPadded, _, _>,
    owned_cow
);
