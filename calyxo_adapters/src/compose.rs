//! Container adapters: a container of adapters handles the same container of
//! values, element by element, so that adapters nest to any depth.
//!
//! Each impl serializes in the shape serde itself uses for the container
//! (sequence, tuple, map, option, the enums `Result` and `Bound`, the structs
//! `Range` and `RangeInclusive`; pointers, cells, locks, `Reverse` and
//! `Wrapping` are transparent), so that `Container<Same>` writes exactly what
//! the container's own `Serialize` writes and reads what its `Deserialize`
//! reads.

use std::cell::{Cell, RefCell};
use std::cmp::Reverse;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::fmt;
use std::hash::{BuildHasher, Hash};
use std::marker::PhantomData;
use std::num::Wrapping;
use std::ops::{Bound, Range, RangeInclusive};
use std::rc::Rc;
use std::sync::{Arc, Mutex, RwLock};

use serde::de::{
    DeserializeSeed, EnumAccess, Error, MapAccess, SeqAccess, Unexpected, VariantAccess, Visitor,
};
use serde::ser::{self, SerializeMap, SerializeSeq, SerializeStruct, SerializeTuple};
use serde::{Deserialize, Deserializer, Serializer};

use crate::framework::{
    DeserializeAs, DeserializeAsWrap, DeserializeKeyAsWrap, SerializeAs, SerializeAsWrap,
};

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

/// `SerializeAs` and `DeserializeAs` for wrappers of one value:
/// `$wrapper<U>` handles `$wrapper<T>` when `U` handles `T`. Reading wraps
/// what `U` read with `$wrap`; writing lends the value to `U`: a pointer
/// through its deref, a cell or lock through the guard `$guard` gives (or
/// the error `$busy` when it gives none), a tuple struct through its field.
macro_rules! wrapper_impls {
    (read: $($wrapper:ident => $wrap:expr),+) => {$(
        impl<'de, T, U> DeserializeAs<'de, $wrapper<T>> for $wrapper<U>
        where
            U: DeserializeAs<'de, T>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$wrapper<T>, D::Error>
            where
                D: Deserializer<'de>,
            {
                U::deserialize_as(deserializer).map($wrap)
            }
        }
    )+};
    (pointer: $($wrapper:ident),+) => {$(
        impl<T, U> SerializeAs<$wrapper<T>> for $wrapper<U>
        where
            T: ?Sized,
            U: SerializeAs<T> + ?Sized,
        {
            fn serialize_as<S>(source: &$wrapper<T>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                U::serialize_as(&**source, serializer)
            }
        }

        wrapper_impls!(read: $wrapper => $wrapper::new);
    )+};
    (guarded: $($wrapper:ident => $guard:ident, $busy:expr);+ $(;)?) => {$(
        impl<T, U> SerializeAs<$wrapper<T>> for $wrapper<U>
        where
            T: ?Sized,
            U: SerializeAs<T> + ?Sized,
        {
            fn serialize_as<S>(source: &$wrapper<T>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                match source.$guard() {
                    Ok(value) => U::serialize_as(&*value, serializer),
                    Err(_) => Err(ser::Error::custom($busy)),
                }
            }
        }

        wrapper_impls!(read: $wrapper => $wrapper::new);
    )+};
    (field: $($wrapper:ident),+) => {$(
        impl<T, U> SerializeAs<$wrapper<T>> for $wrapper<U>
        where
            U: SerializeAs<T>,
        {
            fn serialize_as<S>(source: &$wrapper<T>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                U::serialize_as(&source.0, serializer)
            }
        }

        wrapper_impls!(read: $wrapper => $wrapper);
    )+};
}

wrapper_impls!(pointer: Box);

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
        serialize_elements::<S, T, U, _>(serializer, source.len(), source)
    }
}

/// Writes the `len` elements of `items` through `U` as a sequence.
///
/// A plain loop rather than `collect_seq` over a mapped iterator: the
/// optimiser makes the loop as fast as serde's own impls, the mapped
/// iterator measurably slower.
pub(crate) fn serialize_elements<'a, S, T, U, I>(
    serializer: S,
    len: usize,
    items: I,
) -> Result<S::Ok, S::Error>
where
    S: Serializer,
    T: 'a,
    U: SerializeAs<T>,
    I: IntoIterator<Item = &'a T>,
{
    let mut seq = serializer.serialize_seq(Some(len))?;
    for value in items {
        seq.serialize_element(&SerializeAsWrap::<T, U>::new(value))?;
    }
    seq.end()
}

/// Writes the `len` entries of `entries`, keys through `KU` and values
/// through `VU`, as a map; a plain loop, as for `serialize_elements`.
pub(crate) fn serialize_entries<'a, S, K, V, KU, VU, I>(
    serializer: S,
    len: usize,
    entries: I,
) -> Result<S::Ok, S::Error>
where
    S: Serializer,
    K: 'a,
    V: 'a,
    KU: SerializeAs<K>,
    VU: SerializeAs<V>,
    I: IntoIterator<Item = (&'a K, &'a V)>,
{
    let mut map = serializer.serialize_map(Some(len))?;
    for (key, value) in entries {
        map.serialize_entry(
            &SerializeAsWrap::<K, KU>::new(key),
            &SerializeAsWrap::<V, VU>::new(value),
        )?;
    }
    map.end()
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

/// `SerializeAs` and `DeserializeAs` for sequences of one element type:
/// `$seq<U>` handles `$seq<T>` when `U` handles `T` (and `T` meets the
/// sequence's own bound `$bound` for reading). Written element by element,
/// in the sequence's iteration order; read through the sequence's `FromSeq`.
macro_rules! sequence_impls {
    ($($seq:ident $(where T: $bound:path)?;)+) => {$(
        impl<T, U> SerializeAs<$seq<T>> for $seq<U>
        where
            U: SerializeAs<T>,
        {
            fn serialize_as<S>(source: &$seq<T>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                serialize_elements::<S, T, U, _>(serializer, source.len(), source)
            }
        }

        impl<'de, T, U> DeserializeAs<'de, $seq<T>> for $seq<U>
        where
            $(T: $bound,)?
            U: DeserializeAs<'de, T>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$seq<T>, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_seq::<D, $seq<T>, T, U>(deserializer)
            }
        }
    )+};
}

sequence_impls! {
    VecDeque;
    BTreeSet where T: Ord;
}

/// `SerializeAs` and `DeserializeAs` for hashed sets and maps, whose
/// hasher is a type parameter: `$set<U, HU>` handles `$set<T, H>` when `U`
/// handles `T`, and `$map<KU, VU, HU>` handles `$map<K, V, H>` when `KU`
/// and `VU` handle `K` and `V`.
///
/// The adapter's hasher parameter is independent of the value's: an
/// annotation written `HashSet<DisplayFromStr>` has the default hasher,
/// while the field may use any.
macro_rules! hashed_impls {
    (set: $set:ident) => {
        impl<T, H, U, HU> SerializeAs<$set<T, H>> for $set<U, HU>
        where
            U: SerializeAs<T>,
        {
            fn serialize_as<S>(source: &$set<T, H>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                serialize_elements::<S, T, U, _>(serializer, source.len(), source)
            }
        }

        impl<'de, T, H, U, HU> DeserializeAs<'de, $set<T, H>> for $set<U, HU>
        where
            T: Eq + Hash,
            H: BuildHasher + Default,
            U: DeserializeAs<'de, T>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$set<T, H>, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_seq::<D, $set<T, H>, T, U>(deserializer)
            }
        }
    };
    (map: $map:ident) => {
        impl<K, V, H, KU, VU, HU> SerializeAs<$map<K, V, H>> for $map<KU, VU, HU>
        where
            KU: SerializeAs<K>,
            VU: SerializeAs<V>,
        {
            fn serialize_as<S>(source: &$map<K, V, H>, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                serialize_entries::<S, K, V, KU, VU, _>(serializer, source.len(), source)
            }
        }

        impl<'de, K, V, H, KU, VU, HU> DeserializeAs<'de, $map<K, V, H>> for $map<KU, VU, HU>
        where
            K: Eq + Hash,
            H: BuildHasher + Default,
            KU: DeserializeAs<'de, K>,
            VU: DeserializeAs<'de, V>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$map<K, V, H>, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_map::<D, $map<K, V, H>, K, KU, V, VU>(deserializer)
            }
        }
    };
}

hashed_impls!(set: HashSet);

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
            map.next_entry::<DeserializeKeyAsWrap<K, KU>, DeserializeAsWrap<V, VU>>()?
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
        serialize_entries::<S, K, V, KU, VU, _>(serializer, source.len(), source)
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

hashed_impls!(map: HashMap);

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

// ---------------------------------------------------------------- shared pointers and cells

wrapper_impls!(pointer: Rc, Arc);

// Slices behind pointers serialize through the pointer impls above (`[U]`
// handles `[T]`); reading them collects a Vec first, as serde does.
macro_rules! slice_pointer_impls {
    ($($pointer:ident => $convert:expr;)+) => {$(
        impl<'de, T, U> DeserializeAs<'de, $pointer<[T]>> for $pointer<[U]>
        where
            U: DeserializeAs<'de, T>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<$pointer<[T]>, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_seq::<D, Vec<T>, T, U>(deserializer).map($convert)
            }
        }
    )+};
}

slice_pointer_impls! {
    Box => Vec::into_boxed_slice;
    Rc => Rc::from;
    Arc => Arc::from;
}

impl<T, U> SerializeAs<Cell<T>> for Cell<U>
where
    T: Copy,
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Cell<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(&source.get(), serializer)
    }
}

wrapper_impls!(read: Cell => Cell::new);

// A lock poisoned by a panic elsewhere is an error, as in serde's own impls:
// the value may be half updated.
wrapper_impls! {
    guarded:
    RefCell => try_borrow, "already mutably borrowed";
    Mutex => lock, "lock poison error while serializing";
    RwLock => read, "lock poison error while serializing";
}

// ---------------------------------------------------------------- transparent wrappers

wrapper_impls!(field: Reverse, Wrapping);

// ---------------------------------------------------------------- more sequences

impl<T: Ord> FromSeq<T> for BinaryHeap<T> {
    fn with_capacity(capacity: usize) -> Self {
        BinaryHeap::with_capacity(capacity)
    }
    fn add(&mut self, value: T) {
        self.push(value);
    }
}

impl<T> FromSeq<T> for LinkedList<T> {
    fn with_capacity(_: usize) -> Self {
        LinkedList::new()
    }
    fn add(&mut self, value: T) {
        self.push_back(value);
    }
}

// A heap is written in its own (unspecified) iteration order, as serde
// writes it.
sequence_impls! {
    BinaryHeap where T: Ord;
    LinkedList;
}

// ---------------------------------------------------------------- enums: Result and Bound

/// Whether an identifier names an enum variant or a struct field; decides
/// the error for an unknown name.
#[derive(Clone, Copy)]
enum NameKind {
    Variant,
    Field,
}

/// Reads an identifier (a name, its bytes, or for variants an index) and
/// returns its position in `names`.
#[derive(Clone, Copy)]
struct NameIndex {
    names: &'static [&'static str],
    kind: NameKind,
}

impl NameIndex {
    fn unknown<E: Error>(self, name: &str) -> E {
        match self.kind {
            NameKind::Variant => E::unknown_variant(name, self.names),
            NameKind::Field => E::unknown_field(name, self.names),
        }
    }
}

impl<'de> DeserializeSeed<'de> for NameIndex {
    type Value = usize;

    fn deserialize<D>(self, deserializer: D) -> Result<usize, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_identifier(self)
    }
}

impl<'de> Visitor<'de> for NameIndex {
    type Value = usize;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        for (i, name) in self.names.iter().enumerate() {
            let separator = match i {
                0 => "",
                _ if i + 1 == self.names.len() => " or ",
                _ => ", ",
            };
            write!(formatter, "{}`{}`", separator, name)?;
        }
        Ok(())
    }

    fn visit_u64<E: Error>(self, value: u64) -> Result<usize, E> {
        match (self.kind, usize::try_from(value)) {
            (NameKind::Variant, Ok(index)) if index < self.names.len() => Ok(index),
            _ => Err(E::invalid_value(Unexpected::Unsigned(value), &self)),
        }
    }

    fn visit_str<E: Error>(self, value: &str) -> Result<usize, E> {
        self.names
            .iter()
            .position(|name| *name == value)
            .ok_or_else(|| self.unknown(value))
    }

    fn visit_bytes<E: Error>(self, value: &[u8]) -> Result<usize, E> {
        match std::str::from_utf8(value) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(E::invalid_value(Unexpected::Bytes(value), &self)),
        }
    }
}

impl<T, E, TU, EU> SerializeAs<Result<T, E>> for Result<TU, EU>
where
    TU: SerializeAs<T>,
    EU: SerializeAs<E>,
{
    fn serialize_as<S>(source: &Result<T, E>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source {
            Ok(value) => serializer.serialize_newtype_variant(
                "Result",
                0,
                "Ok",
                &SerializeAsWrap::<T, TU>::new(value),
            ),
            Err(value) => serializer.serialize_newtype_variant(
                "Result",
                1,
                "Err",
                &SerializeAsWrap::<E, EU>::new(value),
            ),
        }
    }
}

const RESULT_VARIANTS: &[&str] = &["Ok", "Err"];

struct ResultVisitor<T, E, TU, EU> {
    marker: PhantomData<(T, E, TU, EU)>,
}

impl<'de, T, E, TU, EU> Visitor<'de> for ResultVisitor<T, E, TU, EU>
where
    TU: DeserializeAs<'de, T>,
    EU: DeserializeAs<'de, E>,
{
    type Value = Result<T, E>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("enum Result")
    }

    fn visit_enum<A>(self, data: A) -> Result<Self::Value, A::Error>
    where
        A: EnumAccess<'de>,
    {
        let names = NameIndex {
            names: RESULT_VARIANTS,
            kind: NameKind::Variant,
        };
        match data.variant_seed(names)? {
            (0, variant) => variant
                .newtype_variant::<DeserializeAsWrap<T, TU>>()
                .map(|value| Ok(value.into_inner())),
            (_, variant) => variant
                .newtype_variant::<DeserializeAsWrap<E, EU>>()
                .map(|value| Err(value.into_inner())),
        }
    }
}

impl<'de, T, E, TU, EU> DeserializeAs<'de, Result<T, E>> for Result<TU, EU>
where
    TU: DeserializeAs<'de, T>,
    EU: DeserializeAs<'de, E>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Result<T, E>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_enum(
            "Result",
            RESULT_VARIANTS,
            ResultVisitor::<T, E, TU, EU> {
                marker: PhantomData,
            },
        )
    }
}

impl<T, U> SerializeAs<Bound<T>> for Bound<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Bound<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source {
            Bound::Unbounded => serializer.serialize_unit_variant("Bound", 0, "Unbounded"),
            Bound::Included(value) => serializer.serialize_newtype_variant(
                "Bound",
                1,
                "Included",
                &SerializeAsWrap::<T, U>::new(value),
            ),
            Bound::Excluded(value) => serializer.serialize_newtype_variant(
                "Bound",
                2,
                "Excluded",
                &SerializeAsWrap::<T, U>::new(value),
            ),
        }
    }
}

const BOUND_VARIANTS: &[&str] = &["Unbounded", "Included", "Excluded"];

struct BoundVisitor<T, U> {
    marker: PhantomData<(T, U)>,
}

impl<'de, T, U> Visitor<'de> for BoundVisitor<T, U>
where
    U: DeserializeAs<'de, T>,
{
    type Value = Bound<T>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("enum Bound")
    }

    fn visit_enum<A>(self, data: A) -> Result<Self::Value, A::Error>
    where
        A: EnumAccess<'de>,
    {
        let names = NameIndex {
            names: BOUND_VARIANTS,
            kind: NameKind::Variant,
        };
        match data.variant_seed(names)? {
            (0, variant) => variant.unit_variant().map(|()| Bound::Unbounded),
            (1, variant) => variant
                .newtype_variant::<DeserializeAsWrap<T, U>>()
                .map(|value| Bound::Included(value.into_inner())),
            (_, variant) => variant
                .newtype_variant::<DeserializeAsWrap<T, U>>()
                .map(|value| Bound::Excluded(value.into_inner())),
        }
    }
}

impl<'de, T, U> DeserializeAs<'de, Bound<T>> for Bound<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Bound<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_enum(
            "Bound",
            BOUND_VARIANTS,
            BoundVisitor::<T, U> {
                marker: PhantomData,
            },
        )
    }
}

// ---------------------------------------------------------------- ranges

const RANGE_FIELDS: &[&str] = &["start", "end"];

/// Writes a range as serde does: a struct named `name` with the fields
/// `start` and `end`.
fn serialize_range<S, T, U>(
    name: &'static str,
    start: &T,
    end: &T,
    serializer: S,
) -> Result<S::Ok, S::Error>
where
    S: Serializer,
    U: SerializeAs<T>,
{
    let mut state = serializer.serialize_struct(name, 2)?;
    state.serialize_field("start", &SerializeAsWrap::<T, U>::new(start))?;
    state.serialize_field("end", &SerializeAsWrap::<T, U>::new(end))?;
    state.end()
}

/// Reads the two bounds of a range from a struct (a map with the fields
/// `start` and `end`, each once, and no other, or a sequence of two).
struct RangeVisitor<T, U> {
    expecting: &'static str,
    marker: PhantomData<(T, U)>,
}

impl<'de, T, U> Visitor<'de> for RangeVisitor<T, U>
where
    U: DeserializeAs<'de, T>,
{
    type Value = (T, T);

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str(self.expecting)
    }

    fn visit_seq<A>(self, mut seq: A) -> Result<(T, T), A::Error>
    where
        A: SeqAccess<'de>,
    {
        let start = match seq.next_element::<DeserializeAsWrap<T, U>>()? {
            Some(value) => value.into_inner(),
            None => return Err(A::Error::invalid_length(0, &self)),
        };
        let end = match seq.next_element::<DeserializeAsWrap<T, U>>()? {
            Some(value) => value.into_inner(),
            None => return Err(A::Error::invalid_length(1, &self)),
        };
        Ok((start, end))
    }

    fn visit_map<A>(self, mut map: A) -> Result<(T, T), A::Error>
    where
        A: MapAccess<'de>,
    {
        let names = NameIndex {
            names: RANGE_FIELDS,
            kind: NameKind::Field,
        };
        let mut bounds: [Option<T>; 2] = [None, None];
        while let Some(index) = map.next_key_seed(names)? {
            if bounds[index].is_some() {
                return Err(A::Error::duplicate_field(RANGE_FIELDS[index]));
            }
            bounds[index] = Some(map.next_value::<DeserializeAsWrap<T, U>>()?.into_inner());
        }
        let [start, end] = bounds;
        match (start, end) {
            (Some(start), Some(end)) => Ok((start, end)),
            (None, _) => Err(A::Error::missing_field("start")),
            (_, None) => Err(A::Error::missing_field("end")),
        }
    }
}

fn deserialize_range<'de, D, T, U>(
    name: &'static str,
    expecting: &'static str,
    deserializer: D,
) -> Result<(T, T), D::Error>
where
    D: Deserializer<'de>,
    U: DeserializeAs<'de, T>,
{
    deserializer.deserialize_struct(
        name,
        RANGE_FIELDS,
        RangeVisitor::<T, U> {
            expecting,
            marker: PhantomData,
        },
    )
}

impl<T, U> SerializeAs<Range<T>> for Range<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Range<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serialize_range::<S, T, U>("Range", &source.start, &source.end, serializer)
    }
}

impl<'de, T, U> DeserializeAs<'de, Range<T>> for Range<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Range<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        let (start, end) = deserialize_range::<D, T, U>("Range", "struct Range", deserializer)?;
        Ok(start..end)
    }
}

impl<T, U> SerializeAs<RangeInclusive<T>> for RangeInclusive<U>
where
    U: SerializeAs<T>,
{
    fn serialize_as<S>(source: &RangeInclusive<T>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        serialize_range::<S, T, U>("RangeInclusive", source.start(), source.end(), serializer)
    }
}

impl<'de, T, U> DeserializeAs<'de, RangeInclusive<T>> for RangeInclusive<U>
where
    U: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<RangeInclusive<T>, D::Error>
    where
        D: Deserializer<'de>,
    {
        let (start, end) =
            deserialize_range::<D, T, U>("RangeInclusive", "struct RangeInclusive", deserializer)?;
        Ok(RangeInclusive::new(start, end))
    }
}

// ---------------------------------------------------------------- indexmap

#[cfg(feature = "indexmap")]
mod index_collections {
    use std::hash::{BuildHasher, Hash};

    use indexmap::{IndexMap, IndexSet};
    use serde::{Deserializer, Serializer};

    use super::{
        deserialize_map, deserialize_seq, serialize_elements, serialize_entries, FromMap, FromSeq,
    };
    use crate::framework::{DeserializeAs, SerializeAs};

    impl<T: Eq + Hash, H: BuildHasher + Default> FromSeq<T> for IndexSet<T, H> {
        fn with_capacity(capacity: usize) -> Self {
            IndexSet::with_capacity_and_hasher(capacity, H::default())
        }
        fn add(&mut self, value: T) {
            self.insert(value);
        }
    }

    impl<K: Eq + Hash, V, H: BuildHasher + Default> FromMap<K, V> for IndexMap<K, V, H> {
        fn with_capacity(capacity: usize) -> Self {
            IndexMap::with_capacity_and_hasher(capacity, H::default())
        }
        fn add(&mut self, key: K, value: V) {
            self.insert(key, value);
        }
    }

    // As for the std hash collections, the adapter's hasher is independent of
    // the value's. Entries keep their order both ways.
    hashed_impls!(set: IndexSet);

    hashed_impls!(map: IndexMap);
}

// ---------------------------------------------------------------- smallvec

#[cfg(feature = "smallvec")]
mod small_vectors {
    use serde::{Deserializer, Serializer};
    use smallvec::{Array, SmallVec};

    use super::{deserialize_seq, FromSeq};
    use crate::framework::{DeserializeAs, SerializeAs};

    impl<A: Array> FromSeq<A::Item> for SmallVec<A> {
        fn with_capacity(capacity: usize) -> Self {
            SmallVec::with_capacity(capacity)
        }
        fn add(&mut self, value: A::Item) {
            self.push(value);
        }
    }

    // The inline capacity of the adapter and of the value are independent;
    // `SmallVec<[A; N]>` is written as a sequence, like a Vec.
    impl<A, B> SerializeAs<SmallVec<A>> for SmallVec<B>
    where
        A: Array,
        B: Array,
        B::Item: SerializeAs<A::Item>,
    {
        fn serialize_as<S>(source: &SmallVec<A>, serializer: S) -> Result<S::Ok, S::Error>
        where
            S: Serializer,
        {
            <[B::Item]>::serialize_as(source.as_slice(), serializer)
        }
    }

    impl<'de, A, B> DeserializeAs<'de, SmallVec<A>> for SmallVec<B>
    where
        A: Array,
        B: Array,
        B::Item: DeserializeAs<'de, A::Item>,
    {
        fn deserialize_as<D>(deserializer: D) -> Result<SmallVec<A>, D::Error>
        where
            D: Deserializer<'de>,
        {
            deserialize_seq::<D, SmallVec<A>, A::Item, B::Item>(deserializer)
        }
    }
}

#[cfg(feature = "hashbrown")]
mod hashbrown_impls;
