//! How error messages quote input and give positions, the same way in every
//! adapter:
//!
//! - a quoted input is at most [`EXCERPT_CHARS`] characters, followed by
//!   `...` when the input was longer, so that an error on a large junk value
//!   stays short;
//! - a position in a text counts characters from 1 and reads
//!   "at character N" (as rustc and serde_json count columns);
//! - a position in a sequence or map is the element's 0-based index and reads
//!   "at index N" (as Rust indexes).

use std::borrow::Cow;
use std::fmt;

use serde::de::{self, Expected, Unexpected};

/// How many characters of an input an error message quotes.
pub(crate) const EXCERPT_CHARS: usize = 64;

/// The input as an error message quotes it: unchanged when short, else its
/// first [`EXCERPT_CHARS`] characters and `...`.
pub(crate) fn excerpt(text: &str) -> Cow<'_, str> {
    shortened(text, EXCERPT_CHARS)
}

/// `text` cut to its first `chars` characters and `...`, when longer.
pub(crate) fn shortened(text: &str, chars: usize) -> Cow<'_, str> {
    match text.char_indices().nth(chars) {
        None => Cow::Borrowed(text),
        Some((end, _)) => Cow::Owned(format!("{}...", &text[..end])),
    }
}

/// The first [`EXCERPT_CHARS`] characters of `text`, for a description
/// that must borrow from the input (serde's `Unexpected`).
pub(crate) fn prefix(text: &str) -> &str {
    match text.char_indices().nth(EXCERPT_CHARS) {
        None => text,
        Some((end, _)) => &text[..end],
    }
}

/// The excerpt of bytes, as [`excerpt`] for text.
pub(crate) fn excerpt_bytes(bytes: &[u8]) -> (&[u8], bool) {
    if bytes.len() > EXCERPT_CHARS {
        (&bytes[..EXCERPT_CHARS], true)
    } else {
        (bytes, false)
    }
}

/// "at character N" for the character that starts at `byte_offset` in
/// `text`, counting characters from 1.
// Only the hex and base64 codecs give text positions in every build.
#[cfg_attr(not(any(feature = "hex", feature = "base64")), allow(dead_code))]
pub(crate) struct AtCharacter {
    number: usize,
}

#[cfg_attr(not(any(feature = "hex", feature = "base64")), allow(dead_code))]
impl AtCharacter {
    /// The character starting at `byte_offset` (a char boundary of `text`, or
    /// its end).
    #[allow(dead_code)] // for positions found by byte offset, as parsers find them
    pub(crate) fn of(text: &str, byte_offset: usize) -> AtCharacter {
        let before = text.get(..byte_offset).unwrap_or(text);
        AtCharacter {
            number: before.chars().count() + 1,
        }
    }

    /// The character with this 0-based character index.
    pub(crate) fn from_index(index: usize) -> AtCharacter {
        AtCharacter { number: index + 1 }
    }
}

impl fmt::Display for AtCharacter {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "at character {}", self.number)
    }
}

/// "at index N" for the element with this 0-based index.
pub(crate) struct AtIndex(pub(crate) usize);

impl fmt::Display for AtIndex {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "at index {}", self.0)
    }
}

/// serde's "invalid value" error for a text, quoting its excerpt.
pub(crate) fn invalid_value_text<E: de::Error>(text: &str, expected: &dyn Expected) -> E {
    E::invalid_value(unexpected_text(text, &mut String::new()), expected)
}

/// serde's "invalid type" error for a text, quoting its excerpt.
pub(crate) fn invalid_type_text<E: de::Error>(text: &str, expected: &dyn Expected) -> E {
    E::invalid_type(unexpected_text(text, &mut String::new()), expected)
}

/// serde's "invalid value" error for bytes, quoting their excerpt.
pub(crate) fn invalid_value_bytes<E: de::Error>(bytes: &[u8], expected: &dyn Expected) -> E {
    let (shown, cut) = excerpt_bytes(bytes);
    if cut {
        let described = format!("bytes {:?}...", shown);
        E::invalid_value(Unexpected::Other(&described), expected)
    } else {
        E::invalid_value(Unexpected::Bytes(bytes), expected)
    }
}

/// A text as serde's errors describe it (`string "..."`), cut to its
/// excerpt; `buffer` holds the description of a long text.
fn unexpected_text<'a>(text: &'a str, buffer: &'a mut String) -> Unexpected<'a> {
    match excerpt(text) {
        Cow::Borrowed(text) => Unexpected::Str(text),
        Cow::Owned(_) => {
            let shown = &text[..text
                .char_indices()
                .nth(EXCERPT_CHARS)
                .map_or(text.len(), |(end, _)| end)];
            *buffer = format!("string {:?}...", shown);
            Unexpected::Other(buffer)
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn excerpts_cut_at_a_character_boundary() {
        let cases: &[(&str, &str)] = &[
            ("", ""),
            ("short", "short"),
            (&"a".repeat(64), &"a".repeat(64)),
        ];
        for (text, want) in cases {
            assert_eq!(excerpt(text), *want);
        }
        let long = "é".repeat(100);
        assert_eq!(excerpt(&long), format!("{}...", "é".repeat(64)));
        assert_eq!(excerpt_bytes(&[0u8; 65]), (&[0u8; 64][..], true));

        let long = "x".repeat(1000);
        let err: serde::de::value::Error = invalid_value_text(&long, &"a flag");
        assert_eq!(
            err.to_string(),
            format!(
                "invalid value: string {:?}..., expected a flag",
                "x".repeat(64)
            )
        );
        let err: serde::de::value::Error = invalid_type_text("ok", &"a flag");
        assert_eq!(
            err.to_string(),
            "invalid type: string \"ok\", expected a flag"
        );
    }

    #[test]
    fn positions_count_characters_from_one() {
        assert_eq!(AtCharacter::of("aé-x", 0).to_string(), "at character 1");
        assert_eq!(AtCharacter::of("aé-x", 3).to_string(), "at character 3");
        assert_eq!(AtCharacter::of("ab", 2).to_string(), "at character 3");
        assert_eq!(AtCharacter::from_index(0).to_string(), "at character 1");
        assert_eq!(AtIndex(0).to_string(), "at index 0");
    }
}
