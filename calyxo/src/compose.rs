//! Container adapters: a container of adapters handles the same container of
//! values, element by element, so that adapters nest to any depth.
//!
//! Each impl serializes in the shape serde itself uses for the container
//! (sequence, tuple, map, option), so that `Container<Same>` writes exactly
//! what the container's own `Serialize` writes.

use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, VecDeque};
use std::fmt;
use std::hash::{BuildHasher, Hash};
use std::marker::PhantomData;

use serde::de::{Error, MapAccess, SeqAccess, Visitor};
use serde::ser::SerializeTuple;
use serde::{Deserialize, Deserializer, Serializer};

use crate::framework::{DeserializeAs, DeserializeAsWrap, SerializeAs, SerializeAsWrap};

/// Capacity to reserve for a collection from a deserializer's size hint:
/// the hint comes from the input, so a hostile one must not make us allocate
/// more than a bounded amount up front.
pub(crate) fn cautious_capacity<T>(hint: Option<usize>) -> usize {
    const MAX_PREALLOC_BYTES: usize = 1024 * 1024;
    match std::mem::size_of::<T>() {
        0 => 0,
        size => std::cmp::min(hint.unwrap_or(0), MAX_PREALLOC_BYTES / size),
    }
}

// ---------------------------------------------------------------- Option, Box, references

impl<T, U> SerializeAs<Option<T>> for Option<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Option<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source {
            Some(value) => serializer.serialize_some(&SerializeAsWrap::<T, U>::new(value)),
            None => serializer.serialize_none(),
        }
    }
}

impl<'de, T, U> DeserializeAs<'de, Option<T>> for Option<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Option<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        // serde's own Option impl also knows how untagged and flattened
        // content presents an option, so reuse it around the element wrapper.
        Option::<DeserializeAsWrap<T, U>>::deserialize(deserializer)
            .map(|value| value.map(DeserializeAsWrap::into_inner))
    }
}

impl<T, U> SerializeAs<Box<T>> for Box<U>
where
    T: ?Sized,
    U: SerializeAs<T> + ?Sized,
{
    fn serialize_as<S>(source: &Box<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(&**source, serializer)
    }
}

impl<'de, T, U> DeserializeAs<'de, Box<T>> for Box<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Box<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        U::deserialize_as(deserializer).map(Box::new)
    }
}

impl<'a, T, U> SerializeAs<&'a T> for &U
where
    T: ?Sized,
    U: SerializeAs<T> + ?Sized,
{
    fn serialize_as<S>(source: &&'a T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(*source, serializer)
    }
}

impl<'a, T, U> SerializeAs<&'a mut T> for &mut U
where
    T: ?Sized,
    U: SerializeAs<T> + ?Sized,
{
    fn serialize_as<S>(source: &&'a mut T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(&**source, serializer)
    }
}

// ---------------------------------------------------------------- sequences and sets

impl<T, U> SerializeAs<[T]> for [U]
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &[T], serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_seq(source.iter().map(SerializeAsWrap::<T, U>::new))
    }
}

/// A collection that a sequence visitor fills one element at a time.
trait FromSeq<T> {
    fn with_capacity(capacity: usize) -> Self;
    fn add(&mut self, value: T);
}

impl<T> FromSeq<T> for Vec<T> {
    fn with_capacity(capacity: usize) -> Self {
        Vec::with_capacity(capacity)
    }
    fn add(&mut self, value: T) {
        self.push(value);
    }
}

impl<T> FromSeq<T> for VecDeque<T> {
    fn with_capacity(capacity: usize) -> Self {
        VecDeque::with_capacity(capacity)
    }
    fn add(&mut self, value: T) {
        self.push_back(value);
    }
}

impl<T: Ord> FromSeq<T> for BTreeSet<T> {
    fn with_capacity(_: usize) -> Self {
        BTreeSet::new()
    }
    fn add(&mut self, value: T) {
        self.insert(value);
    }
}

impl<T: Eq + Hash, H: BuildHasher + Default> FromSeq<T> for HashSet<T, H> {
    fn with_capacity(capacity: usize) -> Self {
        HashSet::with_capacity_and_hasher(capacity, H::default())
    }
    fn add(&mut self, value: T) {
        self.insert(value);
    }
}

struct SeqVisitor<C, T, U> {
    marker: PhantomData<(C, T, U)>,
}

impl<'de, C, T, U> Visitor<'de> for SeqVisitor<C, T, U>
where
    C: FromSeq<T>,
    U: DeserializeAs<'de, T>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a sequence")
    }

    fn visit_seq<A>(self, mut seq: A) -> Result<C, A::Error>
    where
        A: SeqAccess<'de>,
    {
        let mut out = C::with_capacity(cautious_capacity::<T>(seq.size_hint()));
        while let Some(value) = seq.next_element::<DeserializeAsWrap<T, U>>()? {
            out.add(value.into_inner());
        }
        Ok(out)
    }
}

fn deserialize_seq<'de, D, C, T, U>(deserializer: D) -> Result<C, D::Error>
where
    D: Deserializer<'de>,
    C: FromSeq<T>,
    U: DeserializeAs<'de, T>,
{
    deserializer.deserialize_seq(SeqVisitor::<C, T, U> {
        marker: PhantomData,
    })
}

impl<T, U> SerializeAs<Vec<T>> for Vec<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Vec<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        <[U]>::serialize_as(source.as_slice(), serializer)
    }
}

impl<'de, T, U> DeserializeAs<'de, Vec<T>> for Vec<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Vec<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_seq::<D, Vec<T>, T, U>(deserializer)
    }
}

impl<T, U> SerializeAs<VecDeque<T>> for VecDeque<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &VecDeque<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_seq(source.iter().map(SerializeAsWrap::<T, U>::new))
    }
}

impl<'de, T, U> DeserializeAs<'de, VecDeque<T>> for VecDeque<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<VecDeque<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_seq::<D, VecDeque<T>, T, U>(deserializer)
    }
}

impl<T, U> SerializeAs<BTreeSet<T>> for BTreeSet<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &BTreeSet<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_seq(source.iter().map(SerializeAsWrap::<T, U>::new))
    }
}

impl<'de, T, U> DeserializeAs<'de, BTreeSet<T>> for BTreeSet<U>
where
    T: Ord,
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<BTreeSet<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_seq::<D, BTreeSet<T>, T, U>(deserializer)
    }
}

// The adapter's hasher parameter is independent of the value's: an
// annotation written `HashSet<DisplayFromStr>` has the default hasher, while
// the field may use any.
impl<T, H, U, HU> SerializeAs<HashSet<T, H>> for HashSet<U, HU>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &HashSet<T, H>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_seq(source.iter().map(SerializeAsWrap::<T, U>::new))
    }
}

impl<'de, T, H, U, HU> DeserializeAs<'de, HashSet<T, H>> for HashSet<U, HU>
where
    T: Eq + Hash,
    H: BuildHasher + Default,
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<HashSet<T, H>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_seq::<D, HashSet<T, H>, T, U>(deserializer)
    }
}

// ---------------------------------------------------------------- maps

/// A map that a map visitor fills one entry at a time.
trait FromMap<K, V> {
    fn with_capacity(capacity: usize) -> Self;
    fn add(&mut self, key: K, value: V);
}

impl<K: Ord, V> FromMap<K, V> for BTreeMap<K, V> {
    fn with_capacity(_: usize) -> Self {
        BTreeMap::new()
    }
    fn add(&mut self, key: K, value: V) {
        self.insert(key, value);
    }
}

impl<K: Eq + Hash, V, H: BuildHasher + Default> FromMap<K, V> for HashMap<K, V, H> {
    fn with_capacity(capacity: usize) -> Self {
        HashMap::with_capacity_and_hasher(capacity, H::default())
    }
    fn add(&mut self, key: K, value: V) {
        self.insert(key, value);
    }
}

struct MapVisitor<C, K, KU, V, VU> {
    marker: PhantomData<(C, K, KU, V, VU)>,
}

impl<'de, C, K, KU, V, VU> Visitor<'de> for MapVisitor<C, K, KU, V, VU>
where
    C: FromMap<K, V>,
    KU: DeserializeAs<'de, K>,
    VU: DeserializeAs<'de, V>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a map")
    }

    fn visit_map<A>(self, mut map: A) -> Result<C, A::Error>
    where
        A: MapAccess<'de>,
    {
        let mut out = C::with_capacity(cautious_capacity::<(K, V)>(map.size_hint()));
        while let Some((key, value)) =
            map.next_entry::<DeserializeAsWrap<K, KU>, DeserializeAsWrap<V, VU>>()?
        {
            out.add(key.into_inner(), value.into_inner());
        }
        Ok(out)
    }
}

fn deserialize_map<'de, D, C, K, KU, V, VU>(deserializer: D) -> Result<C, D::Error>
where
    D: Deserializer<'de>,
    C: FromMap<K, V>,
    KU: DeserializeAs<'de, K>,
    VU: DeserializeAs<'de, V>,
{
    deserializer.deserialize_map(MapVisitor::<C, K, KU, V, VU> {
        marker: PhantomData,
    })
}

impl<K, V, KU, VU> SerializeAs<BTreeMap<K, V>> for BTreeMap<KU, VU>
where
    KU: SerializeAs<K>,
    VU: SerializeAs<V>,
{
    fn serialize_as<S>(source: &BTreeMap<K, V>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_map(source.iter().map(|(key, value)| {
            (
                SerializeAsWrap::<K, KU>::new(key),
                SerializeAsWrap::<V, VU>::new(value),
            )
        }))
    }
}

impl<'de, K, V, KU, VU> DeserializeAs<'de, BTreeMap<K, V>> for BTreeMap<KU, VU>
where
    K: Ord,
    KU: DeserializeAs<'de, K>,
    VU: DeserializeAs<'de, V>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<BTreeMap<K, V>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_map::<D, BTreeMap<K, V>, K, KU, V, VU>(deserializer)
    }
}

impl<K, V, H, KU, VU, HU> SerializeAs<HashMap<K, V, H>> for HashMap<KU, VU, HU>
where
    KU: SerializeAs<K>,
    VU: SerializeAs<V>,
{
    fn serialize_as<S>(source: &HashMap<K, V, H>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serializer.collect_map(source.iter().map(|(key, value)| {
            (
                SerializeAsWrap::<K, KU>::new(key),
                SerializeAsWrap::<V, VU>::new(value),
            )
        }))
    }
}

impl<'de, K, V, H, KU, VU, HU> DeserializeAs<'de, HashMap<K, V, H>> for HashMap<KU, VU, HU>
where
    K: Eq + Hash,
    H: BuildHasher + Default,
    KU: DeserializeAs<'de, K>,
    VU: DeserializeAs<'de, V>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<HashMap<K, V, H>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserialize_map::<D, HashMap<K, V, H>, K, KU, V, VU>(deserializer)
    }
}

// ---------------------------------------------------------------- arrays

impl<T, U, const N: usize> SerializeAs<[T; N]> for [U; N]
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &[T; N], serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        // A tuple, as serde writes arrays: the length is part of the type.
        let mut tuple = serializer.serialize_tuple(N)?;
        for value in source {
            tuple.serialize_element(&SerializeAsWrap::<T, U>::new(value))?;
        }
        tuple.end()
    }
}

struct ArrayVisitor<T, U, const N: usize> {
    marker: PhantomData<(T, U)>,
}

impl<'de, T, U, const N: usize> Visitor<'de> for ArrayVisitor<T, U, N>
where
    U: DeserializeAs<'de, T>,
{
    type Value = [T; N];

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(formatter, "an array of length {}", N)
    }

    fn visit_seq<A>(self, mut seq: A) -> Result<[T; N], A::Error>
    where
        A: SeqAccess<'de>,
    {
        // Collecting into a Vec first keeps this safe for element types that
        // are neither Copy nor Default; a partly read array is then simply
        // dropped on error.
        let mut values = Vec::with_capacity(N);
        while values.len() < N {
            match seq.next_element::<DeserializeAsWrap<T, U>>()? {
                Some(value) => values.push(value.into_inner()),
                None => return Err(A::Error::invalid_length(values.len(), &self)),
            }
        }
        values
            .try_into()
            .map_err(|rest: Vec<T>| A::Error::invalid_length(rest.len(), &self))
    }
}

impl<'de, T, U, const N: usize> DeserializeAs<'de, [T; N]> for [U; N]
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<[T; N], D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_tuple(
            N,
            ArrayVisitor::<T, U, N> {
                marker: PhantomData,
            },
        )
    }
}

// ---------------------------------------------------------------- tuples

macro_rules! tuple_impls {
    ($($len:literal => ($($index:tt $t:ident $u:ident)+))+) => {$(
        impl<$($t, $u,)+> SerializeAs<($($t,)+)> for ($($u,)+)
        where
            $($u: SerializeAs<$t>,)+
        {
            fn serialize_as<S>(source: &($($t,)+), serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                let mut tuple = serializer.serialize_tuple($len)?;
                $(tuple.serialize_element(&SerializeAsWrap::<$t, $u>::new(&source.$index))?;)+
                tuple.end()
            }
        }

        impl<'de, $($t, $u,)+> DeserializeAs<'de, ($($t,)+)> for ($($u,)+)
        where
            $($u: DeserializeAs<'de, $t>,)+
        {
            fn deserialize_as<D>(deserializer: D) -> Result<($($t,)+), D::Error>
            where
                D: Deserializer<'de>,
            {
                struct TupleVisitor<$($t, $u,)+> {
                    marker: PhantomData<($($t, $u,)+)>,
                }

                impl<'de, $($t, $u,)+> Visitor<'de> for TupleVisitor<$($t, $u,)+>
                where
                    $($u: DeserializeAs<'de, $t>,)+
                {
                    type Value = ($($t,)+);

                    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
                        write!(formatter, "a tuple of size {}", $len)
                    }

                    fn visit_seq<A>(self, mut seq: A) -> Result<Self::Value, A::Error>
                    where
                        A: SeqAccess<'de>,
                    {
                        Ok(($(
                            match seq.next_element::<DeserializeAsWrap<$t, $u>>()? {
                                Some(value) => value.into_inner(),
                                None => return Err(A::Error::invalid_length($index, &self)),
                            },
                        )+))
                    }
                }

                deserializer.deserialize_tuple(
                    $len,
                    TupleVisitor::<$($t, $u,)+> { marker: PhantomData },
                )
            }
        }
    )+};
}

tuple_impls! {
    1 => (0 T0 U0)
    2 => (0 T0 U0 1 T1 U1)
    3 => (0 T0 U0 1 T1 U1 2 T2 U2)
    4 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3)
    5 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4)
    6 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5)
    7 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6)
    8 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6 7 T7 U7)
    9 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6 7 T7 U7 8 T8 U8)
    10 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6 7 T7 U7 8 T8 U8 9 T9 U9)
    11 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6 7 T7 U7 8 T8 U8 9 T9 U9
           10 T10 U10)
    12 => (0 T0 U0 1 T1 U1 2 T2 U2 3 T3 U3 4 T4 U4 5 T5 U5 6 T6 U6 7 T7 U7 8 T8 U8 9 T9 U9
           10 T10 U10 11 T11 U11)
}
