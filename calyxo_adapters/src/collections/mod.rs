//! Adapters that change how a whole collection is written or read: one value
//! or many, skipping elements that fail, maps as pairs and pairs as maps,
//! duplicate checks, and collections as one separated string.

/// Implements `SerializeAs` for adapters over whole collections of one
/// shape: `$adapter<A>` writes a collection of shape `$shape` as a sequence,
/// each element through `A`.
macro_rules! serialize_elements_as {
    ($($adapter:ident: $shape:ident),* $(,)?) => {$(
        impl<C, T, A> $crate::framework::SerializeAs<C> for $adapter<A>
        where
            C: $crate::collections::shape::$shape<Item = T>,
            for<'a> &'a C: IntoIterator<Item = &'a T>,
            A: $crate::framework::SerializeAs<T>,
        {
            fn serialize_as<S>(source: &C, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: serde::Serializer,
            {
                $crate::compose::serialize_elements::<S, T, A, _>(serializer, source.len(), source)
            }
        }
    )*};
}

/// Implements `SerializeAs` for adapters over whole maps: `$adapter<K, V>`
/// writes a map as a map, keys through `K` and values through `V`.
macro_rules! serialize_entries_as {
    ($($adapter:ident),* $(,)?) => {$(
        impl<M, KF, VF, K, V> $crate::framework::SerializeAs<M> for $adapter<K, V>
        where
            M: $crate::collections::shape::Map<Key = KF, Value = VF>,
            for<'a> &'a M: IntoIterator<Item = (&'a KF, &'a VF)>,
            K: $crate::framework::SerializeAs<KF>,
            V: $crate::framework::SerializeAs<VF>,
        {
            fn serialize_as<S>(source: &M, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: serde::Serializer,
            {
                $crate::compose::serialize_entries::<S, KF, VF, K, V, _>(serializer, source.len(), source)
            }
        }
    )*};
}

mod pairs;
mod separated;
mod shape;
mod single_or_seq;
mod skip_invalid;
mod strict_forms;
mod unique;

pub use self::pairs::{MapAsPairs, PairsAsMap};
pub use self::separated::{
    CommaSeparated, CommaSeparator, Separated, Separator, SpaceSeparated, SpaceSeparator,
};
pub use self::single_or_seq::{SingleOrSeq, SingleOrSeqCompact};
pub use self::skip_invalid::{SkipInvalid, SkipInvalidEntries};
pub use self::unique::{FirstKeyWins, UniqueElements, UniqueKeys};

use std::fmt;
use std::marker::PhantomData;

use serde::de::{Error, MapAccess, SeqAccess, Visitor};

use self::shape::{Collect, Map};
use crate::compose::cautious_capacity;
use crate::framework::{DeserializeAs, DeserializeAsWrap, DeserializeKeyAsWrap};

/// What reading does with a second entry for a key, or a second equal
/// element of a set.
#[derive(Clone, Copy)]
enum Duplicates {
    /// The later one wins: serde's own behaviour for maps and sets.
    Replace,
    /// The earlier one stays.
    KeepFirst,
    /// The input is rejected.
    Reject,
}

/// Reads the rest of `seq` into a new collection, each element through `A`.
fn collect_elements<'de, S, C, A>(mut seq: S, duplicates: Duplicates) -> Result<C, S::Error>
where
    S: SeqAccess<'de>,
    C: Collect,
    A: DeserializeAs<'de, C::Item>,
{
    let mut out = C::with_capacity(cautious_capacity::<C::Item>(seq.size_hint()));
    let mut position = 0usize;
    while let Some(item) = seq.next_element::<DeserializeAsWrap<C::Item, A>>()? {
        if !out.add(item.into_inner()) {
            if let Duplicates::Reject = duplicates {
                return Err(S::Error::custom(format_args!(
                    "invalid entry: found duplicate element at position {}",
                    position
                )));
            }
        }
        position += 1;
    }
    Ok(out)
}

/// Reads the rest of `map` into a new map, keys through `KA` and values
/// through `VA`.
fn collect_entries<'de, A, M, KA, VA>(mut map: A, duplicates: Duplicates) -> Result<M, A::Error>
where
    A: MapAccess<'de>,
    M: Map,
    KA: DeserializeAs<'de, M::Key>,
    VA: DeserializeAs<'de, M::Value>,
{
    let mut out = M::with_capacity(cautious_capacity::<(M::Key, M::Value)>(map.size_hint()));
    // Keys need not be printable, so a repeated one is named by its place.
    let mut position = 0usize;
    while let Some((key, value)) =
        map.next_entry::<DeserializeKeyAsWrap<M::Key, KA>, DeserializeAsWrap<M::Value, VA>>()?
    {
        let (key, value) = (key.into_inner(), value.into_inner());
        position += 1;
        match duplicates {
            Duplicates::Replace => out.insert(key, value),
            Duplicates::KeepFirst => {
                out.insert_new(key, value);
            }
            Duplicates::Reject => {
                if !out.insert_new(key, value) {
                    return Err(A::Error::custom(format_args!(
                        "invalid entry: found duplicate key at position {}",
                        position - 1
                    )));
                }
            }
        }
    }
    Ok(out)
}

/// Reads a sequence into a new collection, each element through `A`.
struct ElementsVisitor<C, A> {
    duplicates: Duplicates,
    marker: PhantomData<(C, A)>,
}

impl<C, A> ElementsVisitor<C, A> {
    fn new(duplicates: Duplicates) -> Self {
        ElementsVisitor {
            duplicates,
            marker: PhantomData,
        }
    }
}

impl<'de, C, A> Visitor<'de> for ElementsVisitor<C, A>
where
    C: Collect,
    A: DeserializeAs<'de, C::Item>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a sequence")
    }

    fn visit_seq<S: SeqAccess<'de>>(self, seq: S) -> Result<C, S::Error> {
        collect_elements::<S, C, A>(seq, self.duplicates)
    }
}

/// Reads a map into a new map, keys through `K` and values through `V`.
struct EntriesVisitor<M, K, V> {
    duplicates: Duplicates,
    marker: PhantomData<(M, K, V)>,
}

impl<M, K, V> EntriesVisitor<M, K, V> {
    fn new(duplicates: Duplicates) -> Self {
        EntriesVisitor {
            duplicates,
            marker: PhantomData,
        }
    }
}

impl<'de, M, K, V> Visitor<'de> for EntriesVisitor<M, K, V>
where
    M: Map,
    K: DeserializeAs<'de, M::Key>,
    V: DeserializeAs<'de, M::Value>,
{
    type Value = M;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a map")
    }

    fn visit_map<A: MapAccess<'de>>(self, map: A) -> Result<M, A::Error> {
        collect_entries::<A, M, K, V>(map, self.duplicates)
    }
}
