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

// ---------------------------------------------------------------- owned replay

/// A deserializer that replays an owned [`Content`].
pub(crate) struct ContentDeserializer<'de, E> {
    content: Content<'de>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, E: de::Error> ContentDeserializer<'de, E> {
    /// Replays `content`; `human_readable` is what `is_human_readable`
    /// reports, normally the flag of the deserializer the content came from.
    pub(crate) fn new(content: Content<'de>, human_readable: bool) -> Self {
        ContentDeserializer {
            content,
            human_readable,
            marker: PhantomData,
        }
    }
}

struct OwnedSeq<'de, E> {
    iter: std::vec::IntoIter<Content<'de>>,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, E: de::Error> OwnedSeq<'de, E> {
    fn new(values: Vec<Content<'de>>, human_readable: bool) -> Self {
        OwnedSeq {
            iter: values.into_iter(),
            consumed: 0,
            human_readable,
            marker: PhantomData,
        }
    }

    fn finish(self) -> Result<(), E> {
        check_consumed(self.consumed, self.iter.len(), false)
    }
}

impl<'de, E: de::Error> SeqAccess<'de> for OwnedSeq<'de, E> {
    type Error = E;

    fn next_element_seed<T>(&mut self, seed: T) -> Result<Option<T::Value>, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some(value) => {
                self.consumed += 1;
                seed.deserialize(ContentDeserializer::new(value, self.human_readable))
                    .map(Some)
            }
            None => Ok(None),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct OwnedMap<'de, E> {
    iter: std::vec::IntoIter<(Content<'de>, Content<'de>)>,
    value: Option<Content<'de>>,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, E: de::Error> OwnedMap<'de, E> {
    fn new(entries: Vec<(Content<'de>, Content<'de>)>, human_readable: bool) -> Self {
        OwnedMap {
            iter: entries.into_iter(),
            value: None,
            consumed: 0,
            human_readable,
            marker: PhantomData,
        }
    }

    fn finish(self) -> Result<(), E> {
        check_consumed(self.consumed, self.iter.len(), true)
    }
}

impl<'de, E: de::Error> MapAccess<'de> for OwnedMap<'de, E> {
    type Error = E;

    fn next_key_seed<K>(&mut self, seed: K) -> Result<Option<K::Value>, E>
    where
        K: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some((key, value)) => {
                self.consumed += 1;
                self.value = Some(value);
                seed.deserialize(MapKey(ContentDeserializer::new(key, self.human_readable)))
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
            Some(value) => seed.deserialize(ContentDeserializer::new(value, self.human_readable)),
            None => Err(E::custom("a map value was requested before its key")),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct OwnedEnum<'de, E> {
    variant: Content<'de>,
    value: Option<Content<'de>>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, E: de::Error> EnumAccess<'de> for OwnedEnum<'de, E> {
    type Error = E;
    type Variant = OwnedVariant<'de, E>;

    fn variant_seed<V>(self, seed: V) -> Result<(V::Value, Self::Variant), E>
    where
        V: DeserializeSeed<'de>,
    {
        let variant =
            seed.deserialize(ContentDeserializer::new(self.variant, self.human_readable))?;
        Ok((
            variant,
            OwnedVariant {
                value: self.value,
                human_readable: self.human_readable,
                marker: PhantomData,
            },
        ))
    }
}

struct OwnedVariant<'de, E> {
    value: Option<Content<'de>>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'de, E: de::Error> VariantAccess<'de> for OwnedVariant<'de, E> {
    type Error = E;

    fn unit_variant(self) -> Result<(), E> {
        match self.value {
            None | Some(Content::Unit) => Ok(()),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"unit variant")),
        }
    }

    fn newtype_variant_seed<T>(self, seed: T) -> Result<T::Value, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.value {
            Some(value) => seed.deserialize(ContentDeserializer::new(value, self.human_readable)),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"newtype variant")),
        }
    }

    fn tuple_variant<V>(self, _len: usize, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value {
            Some(Content::Seq(values)) => visit_owned_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"tuple variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"tuple variant")),
        }
    }

    fn struct_variant<V>(self, _fields: &'static [&'static str], visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value {
            Some(Content::Map(entries)) => visit_owned_map(entries, self.human_readable, visitor),
            Some(Content::Seq(values)) => visit_owned_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"struct variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"struct variant")),
        }
    }
}

fn visit_owned_seq<'de, V, E>(
    values: Vec<Content<'de>>,
    human_readable: bool,
    visitor: V,
) -> Result<V::Value, E>
where
    V: Visitor<'de>,
    E: de::Error,
{
    let mut seq = OwnedSeq::new(values, human_readable);
    let value = visitor.visit_seq(&mut seq)?;
    seq.finish()?;
    Ok(value)
}

fn visit_owned_map<'de, V, E>(
    entries: Vec<(Content<'de>, Content<'de>)>,
    human_readable: bool,
    visitor: V,
) -> Result<V::Value, E>
where
    V: Visitor<'de>,
    E: de::Error,
{
    let mut map = OwnedMap::new(entries, human_readable);
    let value = visitor.visit_map(&mut map)?;
    map.finish()?;
    Ok(value)
}

impl<'de, E: de::Error> Deserializer<'de> for ContentDeserializer<'de, E> {
    type Error = E;

    fn deserialize_any<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        let human_readable = self.human_readable;
        match self.content {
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
            Content::String(v) => visitor.visit_string(v),
            Content::Str(v) => visitor.visit_borrowed_str(v),
            Content::ByteBuf(v) => visitor.visit_byte_buf(v),
            Content::Bytes(v) => visitor.visit_borrowed_bytes(v),
            Content::None => visitor.visit_none(),
            Content::Some(v) => visitor.visit_some(ContentDeserializer::new(*v, human_readable)),
            Content::Unit => visitor.visit_unit(),
            Content::Newtype(v) => {
                visitor.visit_newtype_struct(ContentDeserializer::new(*v, human_readable))
            }
            Content::Seq(v) => visit_owned_seq(v, human_readable, visitor),
            Content::Map(v) => visit_owned_map(v, human_readable, visitor),
        }
    }

    fn deserialize_option<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.content {
            Content::None | Content::Unit => visitor.visit_none(),
            Content::Some(v) => {
                visitor.visit_some(ContentDeserializer::new(*v, self.human_readable))
            }
            _ => visitor.visit_some(self),
        }
    }

    fn deserialize_unit<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        // Compact formats (MessagePack) write a unit struct as an empty array.
        match self.content {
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
        match self.content {
            Content::Newtype(v) => {
                visitor.visit_newtype_struct(ContentDeserializer::new(*v, self.human_readable))
            }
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
        let (variant, value) = match self.content {
            Content::Map(entries) => {
                let mut entries = entries.into_iter();
                match (entries.next(), entries.next()) {
                    (Some((variant, value)), None) => (variant, Some(value)),
                    _ => {
                        return Err(E::invalid_value(
                            Unexpected::Map,
                            &"a map with a single key",
                        ))
                    }
                }
            }
            content @ (Content::Str(_) | Content::String(_)) => (content, None),
            ref other => {
                return Err(E::invalid_type(other.unexpected(), &"a string or a map"));
            }
        };
        visitor.visit_enum(OwnedEnum {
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
        match wide_integer(&self.content, self.human_readable) {
            Some(bytes) => visitor.visit_i128(i128::from_be_bytes(bytes)),
            None => self.deserialize_any(visitor),
        }
    }

    fn deserialize_u128<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match wide_integer(&self.content, self.human_readable) {
            Some(bytes) => visitor.visit_u128(u128::from_be_bytes(bytes)),
            None => self.deserialize_any(visitor),
        }
    }

    serde::forward_to_deserialize_any! {
        bool i8 i16 i32 i64 u8 u16 u32 u64 f32 f64 char str string
        bytes byte_buf seq tuple tuple_struct map struct identifier
    }
}

// ---------------------------------------------------------------- borrowed replay

/// A deserializer that replays a borrowed [`Content`], so that the same
/// buffered value can be read several times.
pub(crate) struct ContentRefDeserializer<'a, 'de, E> {
    content: &'a Content<'de>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'a, 'de, E: de::Error> ContentRefDeserializer<'a, 'de, E> {
    /// Replays `content`; `human_readable` is what `is_human_readable`
    /// reports.
    pub(crate) fn new(content: &'a Content<'de>, human_readable: bool) -> Self {
        ContentRefDeserializer {
            content,
            human_readable,
            marker: PhantomData,
        }
    }

    fn nested(&self, content: &'a Content<'de>) -> Self {
        ContentRefDeserializer::new(content, self.human_readable)
    }
}

struct RefSeq<'a, 'de, E> {
    iter: std::slice::Iter<'a, Content<'de>>,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'a, 'de, E: de::Error> SeqAccess<'de> for RefSeq<'a, 'de, E> {
    type Error = E;

    fn next_element_seed<T>(&mut self, seed: T) -> Result<Option<T::Value>, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some(value) => {
                self.consumed += 1;
                seed.deserialize(ContentRefDeserializer::new(value, self.human_readable))
                    .map(Some)
            }
            None => Ok(None),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct RefMap<'a, 'de, E> {
    iter: std::slice::Iter<'a, (Content<'de>, Content<'de>)>,
    value: Option<&'a Content<'de>>,
    consumed: usize,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'a, 'de, E: de::Error> MapAccess<'de> for RefMap<'a, 'de, E> {
    type Error = E;

    fn next_key_seed<K>(&mut self, seed: K) -> Result<Option<K::Value>, E>
    where
        K: DeserializeSeed<'de>,
    {
        match self.iter.next() {
            Some((key, value)) => {
                self.consumed += 1;
                self.value = Some(value);
                seed.deserialize(MapKey(ContentRefDeserializer::new(
                    key,
                    self.human_readable,
                )))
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
            Some(value) => {
                seed.deserialize(ContentRefDeserializer::new(value, self.human_readable))
            }
            None => Err(E::custom("a map value was requested before its key")),
        }
    }

    fn size_hint(&self) -> Option<usize> {
        Some(self.iter.len())
    }
}

struct RefEnum<'a, 'de, E> {
    variant: &'a Content<'de>,
    value: Option<&'a Content<'de>>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'a, 'de, E: de::Error> EnumAccess<'de> for RefEnum<'a, 'de, E> {
    type Error = E;
    type Variant = RefVariant<'a, 'de, E>;

    fn variant_seed<V>(self, seed: V) -> Result<(V::Value, Self::Variant), E>
    where
        V: DeserializeSeed<'de>,
    {
        let variant = seed.deserialize(ContentRefDeserializer::new(
            self.variant,
            self.human_readable,
        ))?;
        Ok((
            variant,
            RefVariant {
                value: self.value,
                human_readable: self.human_readable,
                marker: PhantomData,
            },
        ))
    }
}

struct RefVariant<'a, 'de, E> {
    value: Option<&'a Content<'de>>,
    human_readable: bool,
    marker: PhantomData<E>,
}

impl<'a, 'de, E: de::Error> VariantAccess<'de> for RefVariant<'a, 'de, E> {
    type Error = E;

    fn unit_variant(self) -> Result<(), E> {
        match self.value {
            None | Some(Content::Unit) => Ok(()),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"unit variant")),
        }
    }

    fn newtype_variant_seed<T>(self, seed: T) -> Result<T::Value, E>
    where
        T: DeserializeSeed<'de>,
    {
        match self.value {
            Some(value) => {
                seed.deserialize(ContentRefDeserializer::new(value, self.human_readable))
            }
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"newtype variant")),
        }
    }

    fn tuple_variant<V>(self, _len: usize, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value {
            Some(Content::Seq(values)) => visit_ref_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"tuple variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"tuple variant")),
        }
    }

    fn struct_variant<V>(self, _fields: &'static [&'static str], visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match self.value {
            Some(Content::Map(entries)) => visit_ref_map(entries, self.human_readable, visitor),
            Some(Content::Seq(values)) => visit_ref_seq(values, self.human_readable, visitor),
            Some(other) => Err(E::invalid_type(other.unexpected(), &"struct variant")),
            None => Err(E::invalid_type(Unexpected::UnitVariant, &"struct variant")),
        }
    }
}

fn visit_ref_seq<'a, 'de, V, E>(
    values: &'a [Content<'de>],
    human_readable: bool,
    visitor: V,
) -> Result<V::Value, E>
where
    V: Visitor<'de>,
    E: de::Error,
{
    let mut seq = RefSeq {
        iter: values.iter(),
        consumed: 0,
        human_readable,
        marker: PhantomData,
    };
    let value = visitor.visit_seq(&mut seq)?;
    check_consumed(seq.consumed, seq.iter.len(), false)?;
    Ok(value)
}

fn visit_ref_map<'a, 'de, V, E>(
    entries: &'a [(Content<'de>, Content<'de>)],
    human_readable: bool,
    visitor: V,
) -> Result<V::Value, E>
where
    V: Visitor<'de>,
    E: de::Error,
{
    let mut map = RefMap {
        iter: entries.iter(),
        value: None,
        consumed: 0,
        human_readable,
        marker: PhantomData,
    };
    let value = visitor.visit_map(&mut map)?;
    check_consumed(map.consumed, map.iter.len(), true)?;
    Ok(value)
}

impl<'a, 'de, E: de::Error> Deserializer<'de> for ContentRefDeserializer<'a, 'de, E> {
    type Error = E;

    fn deserialize_any<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        let human_readable = self.human_readable;
        match *self.content {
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
            Content::Some(ref v) => visitor.visit_some(self.nested(v)),
            Content::Unit => visitor.visit_unit(),
            Content::Newtype(ref v) => visitor.visit_newtype_struct(self.nested(v)),
            Content::Seq(ref v) => visit_ref_seq(v, human_readable, visitor),
            Content::Map(ref v) => visit_ref_map(v, human_readable, visitor),
        }
    }

    fn deserialize_option<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match *self.content {
            Content::None | Content::Unit => visitor.visit_none(),
            Content::Some(ref v) => visitor.visit_some(self.nested(v)),
            _ => visitor.visit_some(self),
        }
    }

    fn deserialize_unit<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        // Compact formats (MessagePack) write a unit struct as an empty array.
        match *self.content {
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
        match *self.content {
            Content::Newtype(ref v) => visitor.visit_newtype_struct(self.nested(v)),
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
        let (variant, value) = match *self.content {
            Content::Map(ref entries) => match entries.as_slice() {
                [(variant, value)] => (variant, Some(value)),
                _ => {
                    return Err(E::invalid_value(
                        Unexpected::Map,
                        &"a map with a single key",
                    ))
                }
            },
            ref content @ (Content::Str(_) | Content::String(_)) => (content, None),
            ref other => {
                return Err(E::invalid_type(other.unexpected(), &"a string or a map"));
            }
        };
        visitor.visit_enum(RefEnum {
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
        visitor.visit_unit()
    }

    fn is_human_readable(&self) -> bool {
        self.human_readable
    }

    fn deserialize_i128<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match wide_integer(self.content, self.human_readable) {
            Some(bytes) => visitor.visit_i128(i128::from_be_bytes(bytes)),
            None => self.deserialize_any(visitor),
        }
    }

    fn deserialize_u128<V>(self, visitor: V) -> Result<V::Value, E>
    where
        V: Visitor<'de>,
    {
        match wide_integer(self.content, self.human_readable) {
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

impl<'de, E> KeyText for ContentDeserializer<'de, E> {
    fn key_text(&self) -> Option<&str> {
        match self.content {
            Content::Str(text) => Some(text),
            Content::String(ref text) => Some(text),
            _ => None,
        }
    }
}

impl<'a, 'de, E> KeyText for ContentRefDeserializer<'a, 'de, E> {
    fn key_text(&self) -> Option<&str> {
        match *self.content {
            Content::Str(text) => Some(text),
            Content::String(ref text) => Some(text),
            _ => None,
        }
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

    fn deserialize_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_any(visitor)
    }
    fn deserialize_bool<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_bool(visitor)
    }
    fn deserialize_f32<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_f32(visitor)
    }
    fn deserialize_f64<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_f64(visitor)
    }
    fn deserialize_char<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_char(visitor)
    }
    fn deserialize_str<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_str(visitor)
    }
    fn deserialize_string<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_string(visitor)
    }
    fn deserialize_bytes<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_bytes(visitor)
    }
    fn deserialize_byte_buf<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_byte_buf(visitor)
    }
    fn deserialize_option<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_option(visitor)
    }
    fn deserialize_unit<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_unit(visitor)
    }
    fn deserialize_unit_struct<V: Visitor<'de>>(
        self,
        name: &'static str,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        self.0.deserialize_unit_struct(name, visitor)
    }
    fn deserialize_newtype_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        // A newtype key wraps the key itself: keep parsing inside it.
        visitor.visit_newtype_struct(self)
    }
    fn deserialize_seq<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_seq(visitor)
    }
    fn deserialize_tuple<V: Visitor<'de>>(
        self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        self.0.deserialize_tuple(len, visitor)
    }
    fn deserialize_tuple_struct<V: Visitor<'de>>(
        self,
        name: &'static str,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        self.0.deserialize_tuple_struct(name, len, visitor)
    }
    fn deserialize_map<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_map(visitor)
    }
    fn deserialize_struct<V: Visitor<'de>>(
        self,
        name: &'static str,
        fields: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        self.0.deserialize_struct(name, fields, visitor)
    }
    fn deserialize_enum<V: Visitor<'de>>(
        self,
        name: &'static str,
        variants: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        self.0.deserialize_enum(name, variants, visitor)
    }
    fn deserialize_identifier<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_identifier(visitor)
    }
    fn deserialize_ignored_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.0.deserialize_ignored_any(visitor)
    }
    fn is_human_readable(&self) -> bool {
        self.0.is_human_readable()
    }
}
