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

/// How many characters of an input an error message quotes.
pub(crate) const EXCERPT_CHARS: usize = 64;

/// The input as an error message quotes it: unchanged when short, else its
/// first [`EXCERPT_CHARS`] characters and `...`.
pub(crate) fn excerpt(text: &str) -> Cow<'_, str> {
    match text.char_indices().nth(EXCERPT_CHARS) {
        None => Cow::Borrowed(text),
        Some((end, _)) => Cow::Owned(format!("{}...", &text[..end])),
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
pub(crate) struct AtCharacter {
    number: usize,
}

impl AtCharacter {
    /// The character starting at `byte_offset` (a char boundary of `text`, or
    /// its end).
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
