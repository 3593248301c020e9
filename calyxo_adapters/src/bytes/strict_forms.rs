//! The byte adapters under `Strict`: `BytesOrText` reads bytes only, and
//! the text encodings read only the case or padding they write.

use serde::Deserializer;

use super::{Bytes, BytesOrText};
use crate::framework::DeserializeAs;
use crate::strict::StrictForm;

impl<'de, T> StrictForm<'de, T> for BytesOrText
where
    Bytes: DeserializeAs<'de, T>,
{
    fn deserialize_strict<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        Bytes::deserialize_as(deserializer)
    }
}

#[cfg(any(feature = "hex", feature = "base64"))]
mod text {
    use std::fmt;
    use std::marker::PhantomData;

    use crate::bytes::{Codec, DecodeError, Problem};

    /// What a text encoding writes beyond its alphabet: a case, a padding.
    pub(super) trait Written: Codec {
        /// The problem with well-formed text that the encoding would not
        /// have written.
        fn check(text: &[u8]) -> Result<(), DecodeError>;
    }

    /// The codec `C`, refusing text it would not have written.
    pub(super) struct OnlyWritten<C>(PhantomData<C>);

    impl<C: Written> Codec for OnlyWritten<C> {
        const WHAT: &'static str = C::WHAT;

        fn encode(bytes: &[u8], out: &mut fmt::Formatter<'_>) -> fmt::Result {
            C::encode(bytes, out)
        }

        fn decode(text: &[u8]) -> Result<Vec<u8>, DecodeError> {
            // Malformed text is reported as the codec reports it.
            let bytes = C::decode(text)?;
            C::check(text)?;
            Ok(bytes)
        }
    }

    pub(super) fn refuse(index: usize, problem: Problem) -> Result<(), DecodeError> {
        Err(DecodeError { index, problem })
    }

    /// `Strict` impls for a text encoding, on every byte field type.
    macro_rules! strict_text {
        ($($adapter:ty),*) => {$(
            impl<'de, T: ByteTarget<'de>> StrictForm<'de, T> for $adapter
            where
                $adapter: DeserializeAs<'de, T>,
            {
                fn deserialize_strict<D>(deserializer: D) -> Result<T, D::Error>
                where
                    D: Deserializer<'de>,
                {
                    deserialize_text::<OnlyWritten<$adapter>, D, T>(deserializer)
                }
            }
        )*};
    }
    pub(super) use strict_text;
}

#[cfg(feature = "hex")]
mod hex {
    use super::text::{refuse, strict_text, OnlyWritten, Written};
    use super::*;
    use crate::bytes::{deserialize_text, Hex, HexUpper};
    use crate::bytes::{ByteTarget, DecodeError, Problem};

    impl Written for Hex {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            match text.iter().position(u8::is_ascii_uppercase) {
                Some(index) => refuse(index, Problem::Character("a lowercase hex digit")),
                None => Ok(()),
            }
        }
    }

    impl Written for HexUpper {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            match text.iter().position(u8::is_ascii_lowercase) {
                Some(index) => refuse(index, Problem::Character("an uppercase hex digit")),
                None => Ok(()),
            }
        }
    }

    strict_text!(Hex, HexUpper);
}

#[cfg(feature = "base64")]
mod base64 {
    use super::text::{refuse, strict_text, OnlyWritten, Written};
    use super::*;
    use crate::bytes::{deserialize_text, ByteTarget, DecodeError, Problem};
    use crate::bytes::{Base64, Base64Unpadded, Base64Url, Base64UrlPadded};

    /// Padded text comes in whole groups of four characters.
    fn padded(text: &[u8]) -> Result<(), DecodeError> {
        if text.len() % 4 == 0 {
            Ok(())
        } else {
            refuse(text.len(), Problem::MissingPadding)
        }
    }

    fn unpadded(text: &[u8]) -> Result<(), DecodeError> {
        match text.iter().position(|&c| c == b'=') {
            Some(index) => refuse(index, Problem::MisplacedPadding),
            None => Ok(()),
        }
    }

    impl Written for Base64 {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            padded(text)
        }
    }

    impl Written for Base64UrlPadded {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            padded(text)
        }
    }

    impl Written for Base64Url {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            unpadded(text)
        }
    }

    impl Written for Base64Unpadded {
        fn check(text: &[u8]) -> Result<(), DecodeError> {
            unpadded(text)
        }
    }

    strict_text!(Base64, Base64Url, Base64Unpadded, Base64UrlPadded);
}
