//! A buffered value of serde's data model, for adapters that must look at an
//! input value more than once (try several readings, or fall back after a
//! failed one) and for adapters that read a value before knowing its shape.
//!
//! [`Content`] is read through `deserialize_any`, so only self-describing
//! formats can produce one; a format such as bincode reports its own error.
//! Strings and bytes the format lends stay borrowed. [`ContentDeserializer`]
//! replays an owned value, [`ContentRefDeserializer`] a borrowed one, so that
//! one buffered value can be offered to several readers in turn.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{
    self, Deserialize, DeserializeSeed, Deserializer, EnumAccess, Expected, MapAccess, SeqAccess,
    Unexpected, VariantAccess, Visitor,
};

use crate::compose::cautious_capacity;

/// One value of serde's data model, as a self-describing format presented it.
#[derive(Debug, Clone, PartialEq)]
pub(crate) enum Content<'de> {
    Bool(bool),

    U8(u8),
    U16(u16),
    U32(u32),
    U64(u64),
    U128(u128),

    I8(i8),
    I16(i16),
    I32(i32),
    I64(i64),
    I128(i128),

    F32(f32),
    F64(f64),

    Char(char),
    String(String),
    Str(&'de str),
    ByteBuf(Vec<u8>),
    Bytes(&'de [u8]),

    None,
    Some(Box<Content<'de>>),

    Unit,
    Newtype(Box<Content<'de>>),
    Seq(Vec<Content<'de>>),
    Map(Vec<(Content<'de>, Content<'de>)>),
}

impl<'de> Content<'de> {
    /// Whether the value is a null of some kind (`None` or `()`).
    #[allow(dead_code)] // for the collection adapters
    pub(crate) fn is_unit_or_none(&self) -> bool {
        matches!(self, Content::Unit | Content::None)
    }

    /// The text of a string value.
    fn text(&self) -> Option<&str> {
        match *self {
            Content::Str(text) => Some(text),
            Content::String(ref text) => Some(text),
            _ => None,
        }
    }

    /// The value as serde's error messages describe it.
    fn unexpected(&self) -> Unexpected<'_> {
        match *self {
            Content::Bool(b) => Unexpected::Bool(b),
            Content::U8(n) => Unexpected::Unsigned(u64::from(n)),
            Content::U16(n) => Unexpected::Unsigned(u64::from(n)),
            Content::U32(n) => Unexpected::Unsigned(u64::from(n)),
            Content::U64(n) => Unexpected::Unsigned(n),
            Content::U128(_) => Unexpected::Other("128-bit integer"),
            Content::I8(n) => Unexpected::Signed(i64::from(n)),
            Content::I16(n) => Unexpected::Signed(i64::from(n)),
            Content::I32(n) => Unexpected::Signed(i64::from(n)),
            Content::I64(n) => Unexpected::Signed(n),
            Content::I128(_) => Unexpected::Other("128-bit integer"),
            Content::F32(f) => Unexpected::Float(f64::from(f)),
            Content::F64(f) => Unexpected::Float(f),
            Content::Char(c) => Unexpected::Char(c),
            Content::String(ref s) => Unexpected::Str(s),
            Content::Str(s) => Unexpected::Str(s),
            Content::ByteBuf(ref b) => Unexpected::Bytes(b),
            Content::Bytes(b) => Unexpected::Bytes(b),
            Content::None | Content::Some(_) => Unexpected::Option,
            Content::Unit => Unexpected::Unit,
            Content::Newtype(_) => Unexpected::NewtypeStruct,
            Content::Seq(_) => Unexpected::Seq,
            Content::Map(_) => Unexpected::Map,
        }
    }
}

// ---------------------------------------------------------------- reading a Content

impl<'de> Deserialize<'de> for Content<'de> {
    fn deserialize<D>(deserializer: D) -> Result<Self, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_any(ContentVisitor)
    }
}

struct ContentVisitor;

impl<'de> Visitor<'de> for ContentVisitor {
    type Value = Content<'de>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("any value")
    }

    fn visit_bool<E>(self, v: bool) -> Result<Self::Value, E> {
        Ok(Content::Bool(v))
    }
    fn visit_i8<E>(self, v: i8) -> Result<Self::Value, E> {
        Ok(Content::I8(v))
    }
    fn visit_i16<E>(self, v: i16) -> Result<Self::Value, E> {
        Ok(Content::I16(v))
    }
    fn visit_i32<E>(self, v: i32) -> Result<Self::Value, E> {
        Ok(Content::I32(v))
    }
    fn visit_i64<E>(self, v: i64) -> Result<Self::Value, E> {
        Ok(Content::I64(v))
    }
    fn visit_i128<E>(self, v: i128) -> Result<Self::Value, E> {
        Ok(Content::I128(v))
    }
    fn visit_u8<E>(self, v: u8) -> Result<Self::Value, E> {
        Ok(Content::U8(v))
    }
    fn visit_u16<E>(self, v: u16) -> Result<Self::Value, E> {
        Ok(Content::U16(v))
    }
    fn visit_u32<E>(self, v: u32) -> Result<Self::Value, E> {
        Ok(Content::U32(v))
    }
    fn visit_u64<E>(self, v: u64) -> Result<Self::Value, E> {
        Ok(Content::U64(v))
    }
    fn visit_u128<E>(self, v: u128) -> Result<Self::Value, E> {
        Ok(Content::U128(v))
    }
    fn visit_f32<E>(self, v: f32) -> Result<Self::Value, E> {
        Ok(Content::F32(v))
    }
    fn visit_f64<E>(self, v: f64) -> Result<Self::Value, E> {
        Ok(Content::F64(v))
    }
    fn visit_char<E>(self, v: char) -> Result<Self::Value, E> {
        Ok(Content::Char(v))
    }
    fn visit_str<E>(self, v: &str) -> Result<Self::Value, E> {
        Ok(Content::String(v.to_owned()))
    }
    fn visit_borrowed_str<E>(self, v: &'de str) -> Result<Self::Value, E> {
        Ok(Content::Str(v))
    }
    fn visit_string<E>(self, v: String) -> Result<Self::Value, E> {
        Ok(Content::String(v))
    }
    fn visit_bytes<E>(self, v: &[u8]) -> Result<Self::Value, E> {
        Ok(Content::ByteBuf(v.to_vec()))
    }
    fn visit_borrowed_bytes<E>(self, v: &'de [u8]) -> Result<Self::Value, E> {
        Ok(Content::Bytes(v))
    }
    fn visit_byte_buf<E>(self, v: Vec<u8>) -> Result<Self::Value, E> {
        Ok(Content::ByteBuf(v))
    }
    fn visit_unit<E>(self) -> Result<Self::Value, E> {
        Ok(Content::Unit)
    }
    fn visit_none<E>(self) -> Result<Self::Value, E> {
        Ok(Content::None)
    }

    fn visit_some<D>(self, deserializer: D) -> Result<Self::Value, D::Error>
    where
        D: Deserializer<'de>,
    {
        Content::deserialize(deserializer).map(|v| Content::Some(Box::new(v)))
    }

    fn visit_newtype_struct<D>(self, deserializer: D) -> Result<Self::Value, D::Error>
    where
        D: Deserializer<'de>,
    {
        Content::deserialize(deserializer).map(|v| Content::Newtype(Box::new(v)))
    }

    fn visit_seq<A>(self, mut seq: A) -> Result<Self::Value, A::Error>
    where
        A: SeqAccess<'de>,
    {
        let mut values = Vec::with_capacity(cautious_capacity::<Content<'de>>(seq.size_hint()));
        while let Some(value) = seq.next_element()? {
            values.push(value);
        }
        Ok(Content::Seq(values))
    }

    fn visit_map<A>(self, mut map: A) -> Result<Self::Value, A::Error>
    where
        A: MapAccess<'de>,
    {
        let mut entries = Vec::with_capacity(cautious_capacity::<(Content<'de>, Content<'de>)>(
            map.size_hint(),
        ));
        while let Some(entry) = map.next_entry()? {
            entries.push(entry);
        }
        Ok(Content::Map(entries))
    }

    fn visit_enum<A>(self, _data: A) -> Result<Self::Value, A::Error>
    where
        A: EnumAccess<'de>,
    {
        // Which variant kind follows is only known to the type being read,
        // so an enum in the format's own enum encoding cannot be replayed.
        Err(de::Error::custom(
            "an enum value in the format's own encoding cannot be buffered",
        ))
    }
}

// ---------------------------------------------------------------- shared pieces

/// How many elements or entries a reader took when it stopped before the end
/// of a buffered sequence or map.
struct ExpectedLength {
    count: usize,
    map: bool,
}

impl Expected for ExpectedLength {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let (one, many, container) = if self.map {
            ("entry", "entries", "map")
        } else {
            ("element", "elements", "sequence")
        };
        let unit = if self.count == 1 { one } else { many };
        write!(formatter, "{} {} in {}", self.count, unit, container)
    }
}

fn check_consumed<E: de::Error>(consumed: usize, remaining: usize, map: bool) -> Result<(), E> {
    if remaining == 0 {
        Ok(())
    } else {
        Err(E::invalid_length(
            consumed + remaining,
            &ExpectedLength {
                count: consumed,
                map,
            },
        ))
    }
}

/// The 16 bytes of a 128-bit integer that a compact format wrote as a
/// binary.
///
/// serde's data model has 128-bit integers, but MessagePack has none:
/// rmp-serde writes one as a 16-byte binary, big-endian, and reads it back
/// only when asked for a 128-bit integer. Buffered, such a value is bytes; a
/// request for a 128-bit integer then reads them as the format would. Text
/// formats never write integers as bytes, so only compact replays do this.
fn wide_integer(content: &Content<'_>, human_readable: bool) -> Option<[u8; 16]> {
    if human_readable {
        return None;
    }
    let bytes: &[u8] = match *content {
        Content::Bytes(bytes) => bytes,
        Content::ByteBuf(ref bytes) => bytes,
        _ => return None,
    };
    let mut wide = [0u8; 16];
    if bytes.len() != wide.len() {
        return None;
    }
    wide.copy_from_slice(bytes);
    Some(wide)
}

// ---------------------------------------------------------------- replaying

/// A buffered value a [`Replayer`] can replay: an owned [`Content`], which
/// the replay consumes (strings and bytes it owns are handed over), or a
/// borrowed one, which can be replayed again afterwards.
pub(crate) trait Replay<'de>: Sized {
    /// The elements of a sequence, in order.
    type Elements: ExactSizeIterator<Item = Self>;
    /// The entries of a map, in order.
    type Entries: ExactSizeIterator<Item = (Self, Self)>;

    /// The value, to look at.
    fn content(&self) -> &Content<'de>;

    /// The value as serde's error messages describe it.
    fn unexpected(&self) -> Unexpected<'_>;

    /// The text of a string value.
    fn text(&self) -> Option<&str>;

    /// Takes the value apart into what a replay hands on.
    fn unpack(self) -> Unpacked<Self, Self::Elements, Self::Entries>;

    /// Visits a value without parts (neither an option, a newtype, a
    /// sequence nor a map).
    fn visit_leaf<V, E>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
        E: de::Error;
}

/// A buffered value taken apart by [`Replay::unpack`].
pub(crate) enum Unpacked<X, S, M> {
    Some(X),
    Newtype(X),
    Seq(S),
    Map(M),
    Leaf(X),
}

impl<'de, X: Replay<'de>, S, M> Unpacked<X, S, M> {
    fn unexpected(&self) -> Unexpected<'_> {
        match *self {
            Unpacked::Some(_) => Unexpected::Option,
            Unpacked::Newtype(_) => Unexpected::NewtypeStruct,
            Unpacked::Seq(_) => Unexpected::Seq,
            Unpacked::Map(_) => Unexpected::Map,
            Unpacked::Leaf(ref value) => value.unexpected(),
        }
    }
}

/// Visits a value without parts; strings and bytes are lent to the visitor
/// (or handed over with their `'de` borrow).
fn visit_scalar<'de, V, E>(content: &Content<'de>, visitor: V) -> Result<V::Value, E>
where
    V: Visitor<'de>,
    E: de::Error,
{
    match *content {
        Content::Bool(v) => visitor.visit_bool(v),
        Content::U8(v) => visitor.visit_u8(v),
        Content::U16(v) => visitor.visit_u16(v),
        Content::U32(v) => visitor.visit_u32(v),
        Content::U64(v) => visitor.visit_u64(v),
        Content::U128(v) => visitor.visit_u128(v),
        Content::I8(v) => visitor.visit_i8(v),
        Content::I16(v) => visitor.visit_i16(v),
        Content::I32(v) => visitor.visit_i32(v),
        Content::I64(v) => visitor.visit_i64(v),
        Content::I128(v) => visitor.visit_i128(v),
        Content::F32(v) => visitor.visit_f32(v),
        Content::F64(v) => visitor.visit_f64(v),
        Content::Char(v) => visitor.visit_char(v),
        Content::String(ref v) => visitor.visit_str(v),
        Content::Str(v) => visitor.visit_borrowed_str(v),
        Content::ByteBuf(ref v) => visitor.visit_bytes(v),
        Content::Bytes(v) => visitor.visit_borrowed_bytes(v),
        Content::None => visitor.visit_none(),
        Content::Unit => visitor.visit_unit(),
        // Values with parts are unpacked before they get here.
        Content::Some(_) | Content::Newtype(_) | Content::Seq(_) | Content::Map(_) => {
            Err(E::invalid_type(content.unexpected(), &visitor))
        }
    }
}

impl<'de> Replay<'de> for Content<'de> {
    type Elements = std::vec::IntoIter<Content<'de>>;
    type Entries = std::vec::IntoIter<(Content<'de>, Content<'de>)>;

    #[inline]
    fn content(&self) -> &Content<'de> {
        self
    }

    #[inline]
    fn unexpected(&self) -> Unexpected<'_> {
        Content::unexpected(self)
    }

    #[inline]
    fn text(&self) -> Option<&str> {
        Content::text(self)
    }

    #[inline]
    fn unpack(self) -> Unpacked<Self, Self::Elements, Self::Entries> {
        match self {
            Content::Some(v) => Unpacked::Some(*v),
            Content::Newtype(v) => Unpacked::Newtype(*v),
            Content::Seq(v) => Unpacked::Seq(v.into_iter()),
            Content::Map(v) => Unpacked::Map(v.into_iter()),
            other => Unpacked::Leaf(other),
        }
    }

    fn visit_leaf<V, E>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
        E: de::Error,
    {
        match self {
            Content::String(v) => visitor.visit_string(v),
            Content::ByteBuf(v) => visitor.visit_byte_buf(v),
            other => visit_scalar(&other, visitor),
        }
    }
}

/// The entries of a borrowed buffered map, as pairs of borrows.
pub(crate) struct RefEntries<'a, 'de>(std::slice::Iter<'a, (Content<'de>, Content<'de>)>);

impl<'a, 'de> Iterator for RefEntries<'a, 'de> {
    type Item = (&'a Content<'de>, &'a Content<'de>);

    #[inline]
    fn next(&mut self) -> Option<Self::Item> {
        self.0.next().map(|(key, value)| (key, value))
    }

    #[inline]
    fn size_hint(&self) -> (usize, Option<usize>) {
        self.0.size_hint()
    }
}

impl<'a, 'de> ExactSizeIterator for RefEntries<'a, 'de> {}

impl<'a, 'de> Replay<'de> for &'a Content<'de> {
    type Elements = std::slice::Iter<'a, Content<'de>>;
    type Entries = RefEntries<'a, 'de>;

    #[inline]
    fn content(&self) -> &Content<'de> {
        self
    }

    #[inline]
    fn unexpected(&self) -> Unexpected<'_> {
        Content::unexpected(self)
    }

    #[inline]
    fn text(&self) -> Option<&str> {
        Content::text(self)
    }

    #[inline]
    fn unpack(self) -> Unpacked<Self, Self::Elements, Self::Entries> {
        match *self {
            Content::Some(ref v) => Unpacked::Some(v),
            Content::Newtype(ref v) => Unpacked::Newtype(v),
            Content::Seq(ref v) => Unpacked::Seq(v.iter()),
            Content::Map(ref v) => Unpacked::Map(RefEntries(v.iter())),
            _ => Unpacked::Leaf(self),
        }
    }

    fn visit_leaf<V, E>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
        E: de::Error,
    {
        visit_scalar(self, visitor)
    }
}

/// A deserializer that replays a buffered value, owned or borrowed.
pub(crate) struct Replayer<X, E> {
    value: X,
    human_readable: bool,
    marker: PhantomData<E>,
}

/// A deserializer that replays an owned [`Content`].
pub(crate) type ContentDeserializer<'de, E> = Replayer<Content<'de>, E>;

/// A deserializer that replays a borrowed [`Content`], so that the same
/// buffered value can be read several times.
pub(crate) type ContentRefDeserializer<'a, 'de, E> = Replayer<&'a Content<'de>, E>;

impl<X, E> Replayer<X, E> {
    /// Replays `value`; `human_readable` is what `is_human_readable`
    /// reports, normally the flag of the deserializer the content came from.
    pub(crate) fn new(value: X, human_readable: bool) -> Self {
        Replayer {
            value,
            human_readable,
            marker: PhantomData,
        }
    }
}

struct ReplaySeq<I, E> {
    iter: I,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, I, E> SeqAccess<'de> for ReplaySeq<I, E>
where
    I: ExactSizeIterator,
    I::Item: Replay<'de>,
    E: de::Error,
{
    type Error = E;

    fn next_element_seed<T>(&mut self, seed: T) -> Result<Option<T::Value>, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some(value) => {
                self.consumed += 1;
                seed.deserialize(Replayer::new(value, self.human_readable))
                    .map(Some)
            }
            None => Ok(None),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct ReplayMap<I, X, E> {
    iter: I,
    value: Option<X>,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, I, X, E> MapAccess<'de> for ReplayMap<I, X, E>
where
    I: ExactSizeIterator<Item = (X, X)>,
    X: Replay<'de>,
    E: de::Error,
{
    type Error = E;

    fn next_key_seed<K>(&mut self, seed: K) -> Result<Option<K::Value>, E>
    where
        K: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some((key, value)) => {
                self.consumed += 1;
                self.value = Some(value);
                seed.deserialize(MapKey(Replayer::new(key, self.human_readable)))
                    .map(Some)
            }
            None => Ok(None),
        }
    }

    fn next_value_seed<V>(&mut self, seed: V) -> Result<V::Value, E>
    where
        V: DeserializeSeed<'de>,
    {
        match self.value.take() {
            Some(value) => seed.deserialize(Replayer::new(value, self.human_readable)),
            None => Err(E::custom("a map value was requested before its key")),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct ReplayEnum<X, E> {
    variant: X,
    value: Option<X>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, X: Replay<'de>, E: de::Error> EnumAccess<'de> for ReplayEnum<X, E> {
    type Error = E;
    type Variant = ReplayVariant<X, E>;

    fn variant_seed<V>(self, seed: V) -> Result<(V::Value, Self::Variant), E>
    where
        V: DeserializeSeed<'de>,
    {
        let variant = seed.deserialize(Replayer::new(self.variant, self.human_readable))?;
        Ok((
            variant,
            ReplayVariant {
                value: self.value,
                human_readable: self.human_readable,
                marker: PhantomData,
            },
        ))
    }
}

struct ReplayVariant<X, E> {
    value: Option<X>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, X: Replay<'de>, E: de::Error> VariantAccess<'de> for ReplayVariant<X, E> {
    type Error = E;

    fn unit_variant(self) -> Result<(), E> {
        match self.value {
            None => Ok(()),
            Some(value) => match *value.content() {
                Content::Unit => Ok(()),
                ref other => Err(E::invalid_type(other.unexpected(), &"unit variant")),
            },
        }
    }

    fn newtype_variant_seed<T>(self, seed: T) -> Result<T::Value, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.value {
            Some(value) => seed.deserialize(Replayer::new(value, self.human_readable)),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"newtype variant")),
        }
    }

    fn tuple_variant<V>(self, _len: usize, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value.map(Replay::unpack) {
            Some(Unpacked::Seq(values)) => visit_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"tuple variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"tuple variant")),
        }
    }

    fn struct_variant<V>(self, _fields: &'static [&'static str], visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value.map(Replay::unpack) {
            Some(Unpacked::Map(entries)) => visit_map(entries, self.human_readable, visitor),
            Some(Unpacked::Seq(values)) => visit_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"struct variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"struct variant")),
        }
    }
}

fn visit_seq<'de, I, V, E>(values: I, human_readable: bool, visitor: V) -> Result<V::Value, E>
where
    I: ExactSizeIterator,
    I::Item: Replay<'de>,
    V: Visitor<'de>,
    E: de::Error,
{
    let mut seq = ReplaySeq {
        iter: values,
        consumed: 0,
        human_readable,
        marker: PhantomData,
    };
    let value = visitor.visit_seq(&mut seq)?;
    check_consumed(seq.consumed, seq.iter.len(), false)?;
    Ok(value)
}

fn visit_map<'de, I, X, V, E>(entries: I, human_readable: bool, visitor: V) -> Result<V::Value, E>
where
    I: ExactSizeIterator<Item = (X, X)>,
    X: Replay<'de>,
    V: Visitor<'de>,
    E: de::Error,
{
    let mut map = ReplayMap {
        iter: entries,
        value: None,
        consumed: 0,
        human_readable,
        marker: PhantomData,
    };
    let value = visitor.visit_map(&mut map)?;
    check_consumed(map.consumed, map.iter.len(), true)?;
    Ok(value)
}

impl<'de, X: Replay<'de>, E: de::Error> Deserializer<'de> for Replayer<X, E> {
    type Error = E;

    fn deserialize_any<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        let human_readable = self.human_readable;
        match self.value.unpack() {
            Unpacked::Some(v) => visitor.visit_some(Replayer::new(v, human_readable)),
            Unpacked::Newtype(v) => visitor.visit_newtype_struct(Replayer::new(v, human_readable)),
            Unpacked::Seq(v) => visit_seq(v, human_readable, visitor),
            Unpacked::Map(v) => visit_map(v, human_readable, visitor),
            Unpacked::Leaf(v) => v.visit_leaf(visitor),
        }
    }

    fn deserialize_option<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match *self.value.content() {
            Content::None | Content::Unit => visitor.visit_none(),
            // Replays the inner value through `visit_some`.
            Content::Some(_) => self.deserialize_any(visitor),
            _ => visitor.visit_some(self),
        }
    }

    fn deserialize_unit<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        // Compact formats (MessagePack) write a unit struct as an empty array.
        match *self.value.content() {
            Content::None | Content::Unit => visitor.visit_unit(),
            Content::Seq(ref values) if values.is_empty() => visitor.visit_unit(),
            _ => self.deserialize_any(visitor),
        }
    }

    fn deserialize_unit_struct<V>(self, _name: &'static str, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        self.deserialize_unit(visitor)
    }

    fn deserialize_newtype_struct<V>(self, _name: &'static str, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match *self.value.content() {
            // Replays the inner value through `visit_newtype_struct`.
            Content::Newtype(_) => self.deserialize_any(visitor),
            _ => visitor.visit_newtype_struct(self),
        }
    }

    fn deserialize_enum<V>(
        self,
        _name: &'static str,
        _variants: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        let (variant, value) = match self.value.unpack() {
            Unpacked::Map(mut entries) => match (entries.next(), entries.next()) {
                (Some((variant, value)), None) => (variant, Some(value)),
                _ => {
                    return Err(E::invalid_value(
                        Unexpected::Map,
                        &"a map with a single key",
                    ))
                }
            },
            Unpacked::Leaf(variant)
                if matches!(variant.content(), Content::Str(_) | Content::String(_)) =>
            {
                (variant, None)
            }
            other => {
                return Err(E::invalid_type(other.unexpected(), &"a string or a map"));
            }
        };
        visitor.visit_enum(ReplayEnum {
            variant,
            value,
            human_readable: self.human_readable,
            marker: PhantomData,
        })
    }

    fn deserialize_ignored_any<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        drop(self);
        visitor.visit_unit()
    }

    fn is_human_readable(&self) -> bool {
        self.human_readable
    }

    fn deserialize_i128<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match wide_integer(self.value.content(), self.human_readable) {
            Some(bytes) => visitor.visit_i128(i128::from_be_bytes(bytes)),
            None => self.deserialize_any(visitor),
        }
    }

    fn deserialize_u128<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match wide_integer(self.value.content(), self.human_readable) {
            Some(bytes) => visitor.visit_u128(u128::from_be_bytes(bytes)),
            None => self.deserialize_any(visitor),
        }
    }

    serde::forward_to_deserialize_any! {
        bool i8 i16 i32 i64 u8 u16 u32 u64 f32 f64 char str string
        bytes byte_buf seq tuple tuple_struct map struct identifier
    }
}

// ---------------------------------------------------------------- map keys

/// Text formats write every map key as a string, and read integer keys back
/// by parsing them; a buffered key does the same, so that a map with integer
/// keys reads from a buffered JSON object as it does from JSON itself.
pub(crate) struct MapKey<D>(D);

/// Replays one buffered map key, read as a key of a text format's map.
pub(crate) fn key_deserializer<'de, E: de::Error>(
    content: Content<'de>,
    human_readable: bool,
) -> impl Deserializer<'de, Error = E> {
    MapKey(ContentDeserializer::new(content, human_readable))
}

/// Replays one borrowed buffered map key, read as a key of a text format's
/// map, so that the same key can be offered to several readers.
pub(crate) fn key_ref_deserializer<'a, 'de, E: de::Error>(
    content: &'a Content<'de>,
    human_readable: bool,
) -> MapKey<ContentRefDeserializer<'a, 'de, E>> {
    MapKey(ContentRefDeserializer::new(content, human_readable))
}

trait KeyText {
    fn key_text(&self) -> Option<&str>;
}

impl<'de, X: Replay<'de>, E> KeyText for Replayer<X, E> {
    fn key_text(&self) -> Option<&str> {
        self.value.text()
    }
}

macro_rules! parse_key {
    ($($method:ident $visit:ident $ty:ty)*) => {$(
        fn $method<V>(self, visitor: V) -> Result<V::Value, D::Error>
        where
            V: Visitor<'de>,
        {
            let parsed = self.0.key_text().map(|text| (text.parse::<$ty>(), text));
            match parsed {
                Some((Ok(value), _)) => visitor.$visit(value),
                Some((Err(_), text)) => Err(de::Error::invalid_value(Unexpected::Str(text), &visitor)),
                None => self.0.$method(visitor),
            }
        }
    )*};
}

/// Hands a request on to the key's deserializer unchanged.
macro_rules! forward_to_key {
    ($($method:ident($($arg:ident: $ty:ty),*))*) => {$(
        fn $method<V>(self, $($arg: $ty,)* visitor: V) -> Result<V::Value, D::Error>
        where
            V: Visitor<'de>,
        {
            self.0.$method($($arg,)* visitor)
        }
    )*};
}

impl<'de, D> Deserializer<'de> for MapKey<D>
where
    D: Deserializer<'de> + KeyText,
{
    type Error = D::Error;

    parse_key! {
        deserialize_i8 visit_i8 i8
        deserialize_i16 visit_i16 i16
        deserialize_i32 visit_i32 i32
        deserialize_i64 visit_i64 i64
        deserialize_i128 visit_i128 i128
        deserialize_u8 visit_u8 u8
        deserialize_u16 visit_u16 u16
        deserialize_u32 visit_u32 u32
        deserialize_u64 visit_u64 u64
        deserialize_u128 visit_u128 u128
    }

    forward_to_key! {
        deserialize_any()
        deserialize_bool()
        deserialize_f32()
        deserialize_f64()
        deserialize_char()
        deserialize_str()
        deserialize_string()
        deserialize_bytes()
        deserialize_byte_buf()
        deserialize_option()
        deserialize_unit()
        deserialize_unit_struct(name: &'static str)
        deserialize_seq()
        deserialize_tuple(len: usize)
        deserialize_tuple_struct(name: &'static str, len: usize)
        deserialize_map()
        deserialize_struct(name: &'static str, fields: &'static [&'static str])
        deserialize_enum(name: &'static str, variants: &'static [&'static str])
        deserialize_identifier()
        deserialize_ignored_any()
    }

    fn deserialize_newtype_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        // A newtype key wraps the key itself: keep parsing inside it.
        visitor.visit_newtype_struct(self)
    }

    fn is_human_readable(&self) -> bool {
        self.0.is_human_readable()
    }
}
