//! Collections written as one string, their elements' texts joined by a
//! separator.

use std::fmt::{self, Display};
use std::marker::PhantomData;
use std::str::{self, FromStr};

use serde::de::{Error, Unexpected, Visitor};
use serde::{Deserializer, Serializer};

use super::shape::Collect;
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
    /// reading takes the whole string as one element.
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
/// empty string, and the empty string reads as the empty collection; an
/// element whose text is empty therefore does not survive on its own.
/// Nothing is escaped or trimmed: a separator inside an element's text
/// splits it in two when read back, and spaces around a comma stay part of
/// the element. A part that fails to parse fails the whole field; the
/// message names the part by its 0-based index and its text, then gives the
/// `FromStr` error (`element 1 (" 2"): invalid digit found in string`). The string is read where the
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
/// assert!(err.to_string().starts_with(r#"element 1 ("x"): invalid digit found in string"#));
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

impl<C, T, Sep> SerializeAs<C> for Separated<Sep>
where
    C: Collect<Item = T>,
    for<'a> &'a C: IntoIterator<Item = &'a T>,
    T: Display,
    Sep: Separator,
{
    fn serialize_as<S>(source: &C, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_str(&Joined::<C, Sep> {
            items: source,
            marker: PhantomData,
        })
    }
}

impl<'de, C, Sep> DeserializeAs<'de, C> for Separated<Sep>
where
    C: Collect,
    C::Item: FromStr,
    <C::Item as FromStr>::Err: Display,
    Sep: Separator,
{
    fn deserialize_as<D>(deserializer: D) -> Result<C, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(SeparatedVisitor::<C, Sep>(PhantomData))
    }
}

/// The elements' texts with the separator between them, written straight
/// into the formatter.
struct Joined<'a, C, Sep> {
    items: &'a C,
    marker: PhantomData<Sep>,
}

impl<'a, C, T, Sep> Display for Joined<'a, C, Sep>
where
    &'a C: IntoIterator<Item = &'a T>,
    T: Display + 'a,
    Sep: Separator,
{
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let mut items = self.items.into_iter();
        if let Some(first) = items.next() {
            first.fmt(formatter)?;
            for item in items {
                formatter.write_str(Sep::SEPARATOR)?;
                item.fmt(formatter)?;
            }
        }
        Ok(())
    }
}

/// Parses one element; an error names its 0-based index and its text.
fn parse_element<T, E>(index: usize, text: &str) -> Result<T, E>
where
    T: FromStr,
    T::Err: Display,
    E: Error,
{
    text.parse()
        .map_err(|err| E::custom(format_args!("element {} ({:?}): {}", index, text, err)))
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
            Err(_) => Err(E::invalid_value(Unexpected::Bytes(value), &self)),
        }
    }
}
