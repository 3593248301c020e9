//! Collections written as one string, their elements' texts joined by a
//! separator.

use std::cell::Cell;
use std::collections::{BTreeSet, HashSet, VecDeque};
use std::fmt::{self, Display, Write as _};
use std::hash::{BuildHasher, Hash};
use std::marker::PhantomData;
use std::str::{self, FromStr};

use serde::de::{Error, Visitor};
use serde::{ser, Deserializer, Serializer};

use super::shape::Collect;
use crate::error_text::{excerpt, invalid_value_bytes, AtIndex};
use crate::framework::{DeserializeAs, SerializeAs};

/// The text that [`Separated`] puts between elements.
///
/// Implement it on a type of your own for a separator this crate does not
/// provide:
///
/// ```
/// use calyxo::{serde_as, Separated, Separator};
/// use serde::{Deserialize, Serialize};
///
/// struct Pipe;
///
/// impl Separator for Pipe {
///     const SEPARATOR: &'static str = " | ";
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Route {
///     #[serde_as(as = "Separated<Pipe>")]
///     hops: Vec<String>,
/// }
///
/// let route = Route { hops: vec!["a".into(), "b".into()] };
/// assert_eq!(serde_json::to_string(&route).unwrap(), r#"{"hops":"a | b"}"#);
/// assert_eq!(serde_json::from_str::<Route>(r#"{"hops":"a | b"}"#).unwrap(), route);
/// ```
pub trait Separator {
    /// The separator text. It should not be empty: with an empty separator,
    /// reading takes the whole string as one element, and writing more than
    /// one element is an error.
    ///
    /// ```
    /// use calyxo::{CommaSeparator, Separator};
    ///
    /// assert_eq!(CommaSeparator::SEPARATOR, ",");
    /// ```
    const SEPARATOR: &'static str;
}

/// The separator `","`, used by [`CommaSeparated`].
///
/// ```
/// use calyxo::{CommaSeparator, Separator};
///
/// assert_eq!(CommaSeparator::SEPARATOR, ",");
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct CommaSeparator;

impl Separator for CommaSeparator {
    const SEPARATOR: &'static str = ",";
}

/// The separator `" "` (one space), used by [`SpaceSeparated`].
///
/// ```
/// use calyxo::{Separator, SpaceSeparator};
///
/// assert_eq!(SpaceSeparator::SEPARATOR, " ");
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct SpaceSeparator;

impl Separator for SpaceSeparator {
    const SEPARATOR: &'static str = " ";
}

/// Writes a collection as one string, the `Display` texts of its elements
/// joined by the separator `S`, and reads it back by splitting the string
/// and parsing each part with `FromStr`.
///
/// For `Vec<T>`, `VecDeque<T>`, `BTreeSet<T>` and `HashSet<T, S>` (and
/// `IndexSet`, `SmallVec` with the `indexmap` and `smallvec` features) whose
/// elements implement `Display` and `FromStr`. The empty collection is the
/// empty string, and the empty string reads as the empty collection.
/// Nothing is escaped or trimmed, so writing refuses what would not read
/// back as the same elements: an element whose text holds the separator
/// (it would split in two), a lone element whose text is empty (it would
/// read as no elements), more than one element with an empty separator;
/// the serialization error names the element by its 0-based index
/// ("the element at index 0 ("a,b") holds the separator ","..."). Spaces
/// around a comma stay part of the element. A part that fails to parse
/// fails the whole field; the message names the part by its 0-based index
/// and its text, then gives the `FromStr` error (`element at index 1
/// (" 2"): invalid digit found in string`). The string is read where the
/// format keeps it, without a copy.
///
/// ```
/// use std::collections::BTreeSet;
/// use calyxo::{serde_as, CommaSeparated, SpaceSeparated};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Query {
///     #[serde_as(as = "CommaSeparated")]
///     ids: Vec<u32>,
///     #[serde_as(as = "SpaceSeparated")]
///     words: BTreeSet<String>,
/// }
///
/// let query = Query {
///     ids: vec![3, 1, 2],
///     words: BTreeSet::from(["b".to_string(), "a".to_string()]),
/// };
/// let json = r#"{"ids":"3,1,2","words":"a b"}"#;
/// assert_eq!(serde_json::to_string(&query).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Query>(json).unwrap(), query);
///
/// let err = serde_json::from_str::<Query>(r#"{"ids":"3,x","words":""}"#).unwrap_err();
/// assert!(err.to_string().starts_with(r#"element at index 1 ("x"): invalid digit found"#));
///
/// let words = BTreeSet::from(["a b".to_string()]);
/// let err = serde_json::to_string(&Query { ids: vec![], words }).unwrap_err();
/// assert!(err.to_string().starts_with(r#"the element at index 0 ("a b") holds the separator " ""#));
/// ```
pub struct Separated<S>(PhantomData<S>);

/// A collection as its elements' texts joined by `","`: see [`Separated`].
///
/// ```
/// use calyxo::{serde_as, CommaSeparated};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Tags {
///     #[serde_as(as = "CommaSeparated")]
///     tags: Vec<String>,
/// }
///
/// let tags: Tags = serde_json::from_str(r#"{"tags":"red,green"}"#).unwrap();
/// assert_eq!(tags.tags, ["red", "green"]);
/// assert_eq!(serde_json::to_string(&tags).unwrap(), r#"{"tags":"red,green"}"#);
/// ```
pub type CommaSeparated = Separated<CommaSeparator>;

/// A collection as its elements' texts joined by `" "`: see [`Separated`].
///
/// ```
/// use calyxo::{serde_as, SpaceSeparated};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Flags {
///     #[serde_as(as = "SpaceSeparated")]
///     flags: Vec<String>,
/// }
///
/// let flags: Flags = serde_json::from_str(r#"{"flags":"-v -q"}"#).unwrap();
/// assert_eq!(flags.flags, ["-v", "-q"]);
/// ```
pub type SpaceSeparated = Separated<SpaceSeparator>;

// One impl per collection rather than one over every `Collect`: a field
// that is no collection (a `String`) then meets no impl, and the compiler
// says that the adapter cannot handle its type instead of naming the
// internal trait.
macro_rules! separated_impls {
    ($([$($generics:tt)*] $collection:ty;)*) => {$(
        impl<$($generics)*, Sep> SerializeAs<$collection> for Separated<Sep>
        where
            T: Display,
            Sep: Separator,
        {
            fn serialize_as<S>(source: &$collection, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                serialize_joined::<_, _, Sep, S>(source, serializer)
            }
        }

        impl<'de, $($generics)*, Sep> DeserializeAs<'de, $collection> for Separated<Sep>
        where
            T: FromStr,
            T::Err: Display,
            Sep: Separator,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$collection, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserializer.deserialize_str(SeparatedVisitor::<$collection, Sep>(PhantomData))
            }
        }
    )*};
}

separated_impls! {
    [T] Vec<T>;
    [T] VecDeque<T>;
    [T: Ord] BTreeSet<T>;
    [T: Eq + Hash, H: BuildHasher + Default] HashSet<T, H>;
}

#[cfg(feature = "indexmap")]
separated_impls! {
    [T: Eq + Hash, H: BuildHasher + Default] indexmap::IndexSet<T, H>;
}

#[cfg(feature = "smallvec")]
separated_impls! {
    [T, A: smallvec::Array<Item = T>] smallvec::SmallVec<A>;
}

/// Writes the elements' texts joined by the separator, or the error that
/// says why that text would not read back as the same elements.
fn serialize_joined<'a, I, T, Sep, S>(items: I, serializer: S) -> Result<S::Ok, S::Error>
where
    I: IntoIterator<Item = &'a T> + Copy,
    T: Display + 'a,
    Sep: Separator,
    S: Serializer,
{
    let mut chars = Sep::SEPARATOR.chars();
    let separator = match (chars.next(), chars.next()) {
        (Some(separator), None) => separator,
        // Other separators are rare: the text is built and checked whole.
        _ => {
            return match join::<_, _, Sep>(items) {
                Ok(text) => serializer.serialize_str(&text),
                Err(problem) => Err(ser::Error::custom(problem)),
            }
        }
    };
    // One character: the text reads back as the elements exactly when it
    // holds the separator only where one was put between elements, which
    // is counted as the text streams to the serializer. On a problem the
    // error replaces whatever the serializer made of the text.
    let found = Cell::new(None);
    let written = serializer.collect_str(&Checked {
        items,
        separator,
        found: &found,
    });
    match found.get() {
        None => written,
        Some(problem) => Err(ser::Error::custom(problem.describe::<_, _, Sep>(items))),
    }
}

/// Why joined text would not read back as its elements.
#[derive(Clone, Copy)]
enum Problem {
    /// Some element holds the separator.
    HoldsSeparator,
    /// The only element's text is empty.
    LoneEmpty,
}

impl Problem {
    fn describe<'a, I, T, Sep>(self, items: I) -> String
    where
        I: IntoIterator<Item = &'a T>,
        T: Display + 'a,
        Sep: Separator,
    {
        match self {
            Problem::HoldsSeparator => items
                .into_iter()
                .map(|item| item.to_string())
                .enumerate()
                .find(|(_, text)| text.contains(Sep::SEPARATOR))
                .map(|(index, text)| holds_separator(index, &text, Sep::SEPARATOR))
                .unwrap_or_else(|| String::from("an element holds the separator")),
            Problem::LoneEmpty => String::from(LONE_EMPTY),
        }
    }
}

const LONE_EMPTY: &str =
    "a lone empty element cannot be written: the empty text reads back as no elements";

fn holds_separator(index: usize, text: &str, separator: &str) -> String {
    format!(
        "the element {} ({:?}) holds the separator {:?}: it would read back as several elements",
        AtIndex(index),
        excerpt(text),
        separator
    )
}

/// The elements joined by a one-character separator, checked as they are
/// written.
struct Checked<'f, I> {
    items: I,
    separator: char,
    found: &'f Cell<Option<Problem>>,
}

impl<'a, 'f, I, T> Display for Checked<'f, I>
where
    I: IntoIterator<Item = &'a T> + Copy,
    T: Display + 'a,
{
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let count = Cell::new(0usize);
        let mut scan = Scan {
            out: formatter,
            separator: self.separator,
            buffer: [0; SCAN_BUFFER],
            used: 0,
            separators: 0,
            len: 0,
        };
        // One formatter over the scanning writer for all elements: one per
        // element would cost as much as the element.
        write!(
            scan,
            "{}",
            Elements {
                items: self.items,
                separator: self.separator,
                count: &count,
            }
        )?;
        scan.flush()?;
        let count = count.get();
        if scan.separators != count.saturating_sub(1) {
            self.found.set(Some(Problem::HoldsSeparator));
        } else if count == 1 && scan.len == 0 {
            self.found.set(Some(Problem::LoneEmpty));
        }
        Ok(())
    }
}

struct Elements<'c, I> {
    items: I,
    separator: char,
    count: &'c Cell<usize>,
}

impl<'a, 'c, I, T> Display for Elements<'c, I>
where
    I: IntoIterator<Item = &'a T> + Copy,
    T: Display + 'a,
{
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let mut count = 0usize;
        for item in self.items {
            if count > 0 {
                formatter.write_char(self.separator)?;
            }
            item.fmt(formatter)?;
            count += 1;
        }
        self.count.set(count);
        Ok(())
    }
}

/// How much text [`Scan`] gathers before passing it on.
const SCAN_BUFFER: usize = 256;

/// Passes the text on in pieces of up to [`SCAN_BUFFER`] bytes, counting
/// the separators in it and its length. Fewer and larger writes are also
/// cheaper for the serializer than the elements' many small ones (serde_json
/// escapes each write on its own).
struct Scan<'o, 'b> {
    out: &'o mut fmt::Formatter<'b>,
    separator: char,
    buffer: [u8; SCAN_BUFFER],
    used: usize,
    separators: usize,
    len: usize,
}

/// How many times `separator` occurs in `text`, which is whole characters.
fn occurrences(text: &[u8], separator: char) -> usize {
    if separator.is_ascii() {
        let separator = separator as u8;
        text.iter().filter(|&&b| b == separator).count()
    } else {
        std::str::from_utf8(text).map_or(0, |text| text.matches(separator).count())
    }
}

impl<'o, 'b> Scan<'o, 'b> {
    fn flush(&mut self) -> fmt::Result {
        let gathered = &self.buffer[..self.used];
        self.separators += occurrences(gathered, self.separator);
        self.len += gathered.len();
        // Whole strings were gathered, so this is text.
        let text = std::str::from_utf8(gathered).map_err(|_| fmt::Error)?;
        self.used = 0;
        self.out.write_str(text)
    }
}

impl<'o, 'b> fmt::Write for Scan<'o, 'b> {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        let end = self.used + text.len();
        if end > SCAN_BUFFER {
            self.flush()?;
            if text.len() > SCAN_BUFFER {
                self.separators += occurrences(text.as_bytes(), self.separator);
                self.len += text.len();
                return self.out.write_str(text);
            }
            return self.write_str(text);
        }
        self.buffer[self.used..end].copy_from_slice(text.as_bytes());
        self.used = end;
        Ok(())
    }

    fn write_char(&mut self, c: char) -> fmt::Result {
        // The separator between every two elements: one byte, mostly.
        match (c.is_ascii(), self.buffer.get_mut(self.used)) {
            (true, Some(slot)) => {
                *slot = c as u8;
                self.used += 1;
                Ok(())
            }
            _ => self.write_str(c.encode_utf8(&mut [0; 4])),
        }
    }
}

/// The elements' texts with the separator between them, or why that text
/// would not read back as the same elements.
///
/// The text is checked as it is built: reading splits at every occurrence
/// of the separator, so the text reads back as the elements exactly when
/// each split lands at the end of an element.
fn join<'a, I, T, Sep>(items: I) -> Result<String, String>
where
    I: IntoIterator<Item = &'a T>,
    T: Display + 'a,
    Sep: Separator,
{
    let separator = Sep::SEPARATOR;
    let mut text = String::new();
    // Where each element's text ends, needed only where a separator of
    // several characters could be made of one element's end and the next
    // separator (`"x"` then `"xx"`): elsewhere an element that does not
    // hold the separator is enough.
    let mut ends = Vec::new();
    let overlaps = separator.chars().nth(1).is_some();
    let mut count = 0usize;
    for item in items {
        if count > 0 {
            if separator.is_empty() {
                return Err(String::from(
                    "an empty separator cannot join more than one element: \
                     the text would read back as one",
                ));
            }
            text.push_str(separator);
        }
        let start = text.len();
        // Writing into a String fails only if `Display` does.
        if write!(text, "{}", item).is_err() {
            return Err(format!(
                "the element {} could not be written as text",
                AtIndex(count)
            ));
        }
        let element = &text[start..];
        if !separator.is_empty() && element.contains(separator) {
            return Err(holds_separator(count, element, separator));
        }
        if overlaps {
            ends.push(text.len());
        }
        count += 1;
    }
    if count == 1 && text.is_empty() {
        return Err(String::from(LONE_EMPTY));
    }
    if overlaps {
        let mut split_ends = text
            .match_indices(separator)
            .map(|(at, _)| at)
            .chain(std::iter::once(text.len()));
        for (index, &end) in ends.iter().enumerate() {
            if split_ends.next() != Some(end) {
                return Err(format!(
                    "the element {} and the separator {:?} after it would read back \
                     as other elements",
                    AtIndex(index),
                    separator
                ));
            }
        }
    }
    Ok(text)
}

/// Parses one element; an error names its 0-based index and its text.
fn parse_element<T, E>(index: usize, text: &str) -> Result<T, E>
where
    T: FromStr,
    T::Err: Display,
    E: Error,
{
    text.parse().map_err(|err| {
        E::custom(format_args!(
            "element {} ({:?}): {}",
            AtIndex(index),
            excerpt(text),
            err
        ))
    })
}

/// Parses each of `parts` into `out`.
fn add_parts<'a, C, E>(out: &mut C, parts: impl Iterator<Item = &'a str>) -> Result<(), E>
where
    C: Collect,
    C::Item: FromStr,
    <C::Item as FromStr>::Err: Display,
    E: Error,
{
    for (index, part) in parts.enumerate() {
        out.add(parse_element(index, part)?);
    }
    Ok(())
}

struct SeparatedVisitor<C, Sep>(PhantomData<(C, Sep)>);

impl<'de, C, Sep> Visitor<'de> for SeparatedVisitor<C, Sep>
where
    C: Collect,
    C::Item: FromStr,
    <C::Item as FromStr>::Err: Display,
    Sep: Separator,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(
            formatter,
            "a string of elements separated by {:?}",
            Sep::SEPARATOR
        )
    }

    fn visit_str<E: Error>(self, value: &str) -> Result<C, E> {
        let mut out = C::with_capacity(0);
        if value.is_empty() {
            return Ok(out);
        }
        // One pass, growing the collection as it goes: counting the parts
        // first costs a second search through the string. A one-character
        // separator splits on the `char`, whose search is much faster than
        // the general substring search a longer one needs.
        let mut chars = Sep::SEPARATOR.chars();
        match (chars.next(), chars.next()) {
            (None, _) => {
                out.add(parse_element(0, value)?);
            }
            (Some(separator), None) => add_parts(&mut out, value.split(separator))?,
            _ => add_parts(&mut out, value.split(Sep::SEPARATOR))?,
        }
        Ok(out)
    }

    fn visit_bytes<E: Error>(self, value: &[u8]) -> Result<C, E> {
        match str::from_utf8(value) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(invalid_value_bytes(value, &self)),
        }
    }
}
