//! One value or a sequence of them.

use std::fmt;
use std::marker::PhantomData;

use serde::de::value::{EnumAccessDeserializer, MapAccessDeserializer};
use serde::de::{Deserialize, EnumAccess, Error, MapAccess, SeqAccess, Visitor};
use serde::{Deserializer, Serializer};

use super::shape::Sequence;
use super::{collect_elements, Duplicates, ElementsVisitor};
use crate::compose::serialize_elements;
use crate::content::{Content, ContentDeserializer};
use crate::framework::{DeserializeAs, Same, SerializeAs};

/// Reads a sequence, or a single value as a one-element collection; writes a
/// sequence.
///
/// For `Vec<T>` and `VecDeque<T>` (and `SmallVec` with the `smallvec`
/// feature); each element goes through the adapter `A`. Input that is a
/// sequence is always read as the collection's elements, so for elements
/// that are sequences themselves a single element must still be written
/// inside a sequence.
///
/// The single form is read only from human-readable formats (JSON, YAML,
/// serde_test's `readable()`): those describe their data, so the adapter can
/// ask what it got. A format that is not human-readable, such as bincode, must
/// be told what to read, and is asked for a sequence, the form this adapter
/// writes. (`Deserializer::is_human_readable` is the only hint serde gives
/// about this; rmp-serde, self-describing but not human-readable, is read
/// like bincode.) A single value is buffered before its element adapter
/// reads it; the elements of a sequence are read as they come.
/// [`Strict<SingleOrSeq>`](crate::Strict) reads a sequence only.
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, SingleOrSeq};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Mail {
///     #[serde_as(as = "SingleOrSeq")]
///     to: Vec<String>,
///     #[serde_as(as = "SingleOrSeq<DisplayFromStr>")]
///     ports: Vec<u16>,
/// }
///
/// let one: Mail = serde_json::from_str(r#"{"to":"ann","ports":"25"}"#).unwrap();
/// assert_eq!(one, Mail { to: vec!["ann".into()], ports: vec![25] });
///
/// let many: Mail = serde_json::from_str(r#"{"to":["ann","bo"],"ports":[]}"#).unwrap();
/// assert_eq!(many.to, ["ann", "bo"]);
///
/// // Always written as a sequence.
/// assert_eq!(serde_json::to_string(&one).unwrap(), r#"{"to":["ann"],"ports":["25"]}"#);
/// ```
pub struct SingleOrSeq<A = Same>(PhantomData<A>);

/// Like [`SingleOrSeq`], but writes a collection of exactly one element as
/// that element alone.
///
/// Reading accepts both forms, as `SingleOrSeq` does. Only human-readable
/// formats get the single form: a format that is not human-readable cannot
/// tell the reader which form follows, so there this adapter always writes a
/// sequence and reads one, and what it writes reads back. In a human-readable
/// format, an element that is itself written as a sequence does not read
/// back when it is alone: its sequence is taken for the collection. Use
/// [`SingleOrSeq`] for such elements.
///
/// ```
/// use calyxo::{serde_as, SingleOrSeqCompact};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Tags {
///     #[serde_as(as = "SingleOrSeqCompact")]
///     tags: Vec<String>,
/// }
///
/// let one = Tags { tags: vec!["a".into()] };
/// assert_eq!(serde_json::to_string(&one).unwrap(), r#"{"tags":"a"}"#);
/// let two = Tags { tags: vec!["a".into(), "b".into()] };
/// assert_eq!(serde_json::to_string(&two).unwrap(), r#"{"tags":["a","b"]}"#);
/// assert_eq!(serde_json::from_str::<Tags>(r#"{"tags":"a"}"#).unwrap(), one);
///
/// // Not human-readable: a sequence either way, so it reads back.
/// let bytes = bincode::serialize(&one).unwrap();
/// assert_eq!(bincode::deserialize::<Tags>(&bytes).unwrap(), one);
/// ```
pub struct SingleOrSeqCompact<A = Same>(PhantomData<A>);

serialize_elements_as!(SingleOrSeq: Sequence);

macro_rules! deserialize_single_or_seq_as {
    ($($adapter:ident),*) => {$(
        impl<'de, C, A> DeserializeAs<'de, C> for $adapter<A>
        where
            C: Sequence,
            A: DeserializeAs<'de, C::Item>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<C, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_single_or_seq::<D, C, A>(deserializer)
            }
        }
    )*};
}

deserialize_single_or_seq_as!(SingleOrSeq, SingleOrSeqCompact);

impl<C, T, A> SerializeAs<C> for SingleOrSeqCompact<A>
where
    C: Sequence<Item = T>,
    for<'a> &'a C: IntoIterator<Item = &'a T>,
    A: SerializeAs<T>,
{
    fn serialize_as<S>(source: &C, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        if serializer.is_human_readable() {
            let mut items = source.into_iter();
            if let (Some(only), None) = (items.next(), items.next()) {
                return A::serialize_as(only, serializer);
            }
        }
        serialize_elements::<S, T, A, _>(serializer, source.len(), source)
    }
}

fn deserialize_single_or_seq<'de, D, C, A>(deserializer: D) -> Result<C, D::Error>
where
    D: Deserializer<'de>,
    C: Sequence,
    A: DeserializeAs<'de, C::Item>,
{
    if deserializer.is_human_readable() {
        deserializer.deserialize_any(SingleOrSeqVisitor::<C, A>(PhantomData))
    } else {
        // The written form only: a sequence.
        deserializer.deserialize_seq(ElementsVisitor::<C, A>::new(Duplicates::Replace))
    }
}

/// Reads a sequence element by element, or any other value as the only
/// element. The single value is rebuilt as a buffered value before `A` reads
/// it, so that `A` may ask for it in whatever form it likes (an option, a
/// newtype, an enum given as a string).
struct SingleOrSeqVisitor<C, A>(PhantomData<(C, A)>);

impl<'de, C, A> SingleOrSeqVisitor<C, A>
where
    C: Sequence,
    A: DeserializeAs<'de, C::Item>,
{
    fn single<E: Error>(content: Content<'de>) -> Result<C, E> {
        let item = A::deserialize_as(ContentDeserializer::<E>::new(content, true))?;
        Ok(one(item))
    }
}

fn one<C: Sequence>(item: C::Item) -> C {
    let mut out = C::with_capacity(1);
    out.add(item);
    out
}

macro_rules! visit_single {
    ($($method:ident($ty:ty) => $variant:ident,)+) => {$(
        fn $method<E: Error>(self, value: $ty) -> Result<C, E> {
            Self::single(Content::$variant(value))
        }
    )+};
}

impl<'de, C, A> Visitor<'de> for SingleOrSeqVisitor<C, A>
where
    C: Sequence,
    A: DeserializeAs<'de, C::Item>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a sequence or a single value")
    }

    visit_single! {
        visit_bool(bool) => Bool,
        visit_i8(i8) => I8,
        visit_i16(i16) => I16,
        visit_i32(i32) => I32,
        visit_i64(i64) => I64,
        visit_i128(i128) => I128,
        visit_u8(u8) => U8,
        visit_u16(u16) => U16,
        visit_u32(u32) => U32,
        visit_u64(u64) => U64,
        visit_u128(u128) => U128,
        visit_f32(f32) => F32,
        visit_f64(f64) => F64,
        visit_char(char) => Char,
        visit_borrowed_str(&'de str) => Str,
        visit_string(String) => String,
        visit_borrowed_bytes(&'de [u8]) => Bytes,
        visit_byte_buf(Vec<u8>) => ByteBuf,
    }

    fn visit_str<E: Error>(self, value: &str) -> Result<C, E> {
        Self::single(Content::String(value.to_owned()))
    }

    fn visit_bytes<E: Error>(self, value: &[u8]) -> Result<C, E> {
        Self::single(Content::ByteBuf(value.to_vec()))
    }

    fn visit_unit<E: Error>(self) -> Result<C, E> {
        Self::single(Content::Unit)
    }

    fn visit_none<E: Error>(self) -> Result<C, E> {
        Self::single(Content::None)
    }

    fn visit_some<D: Deserializer<'de>>(self, deserializer: D) -> Result<C, D::Error> {
        let inner = Content::deserialize(deserializer)?;
        Self::single(Content::Some(Box::new(inner)))
    }

    fn visit_newtype_struct<D: Deserializer<'de>>(self, deserializer: D) -> Result<C, D::Error> {
        let inner = Content::deserialize(deserializer)?;
        Self::single(Content::Newtype(Box::new(inner)))
    }

    fn visit_seq<S: SeqAccess<'de>>(self, seq: S) -> Result<C, S::Error> {
        collect_elements::<S, C, A>(seq, Duplicates::Replace)
    }

    fn visit_map<M: MapAccess<'de>>(self, map: M) -> Result<C, M::Error> {
        let content = Content::deserialize(MapAccessDeserializer::new(map))?;
        Self::single(content)
    }

    fn visit_enum<E: EnumAccess<'de>>(self, data: E) -> Result<C, E::Error> {
        // The buffer holds no enums; the element reads the variant directly.
        A::deserialize_as(EnumAccessDeserializer::new(data)).map(one)
    }
}
