//! The shapes of collection the adapters fill: sequences keep every element
//! in order, sets keep one of each, maps one value per key. One trait per
//! shape lets each adapter have a single impl for every collection type.
//!
//! The traits are public in a private module: adapter impls name them in
//! their bounds, but users can neither name nor implement them.

use std::collections::{btree_map, hash_map, BTreeMap, BTreeSet, HashMap, HashSet, VecDeque};
use std::hash::{BuildHasher, Hash};

/// A collection filled one element at a time.
pub trait Collect: Sized {
    /// The element type.
    type Item;

    /// An empty collection with room for about `capacity` elements.
    fn with_capacity(capacity: usize) -> Self;

    /// Adds `item`; returns false when a set already held an equal element
    /// (the set then keeps its own).
    fn add(&mut self, item: Self::Item) -> bool;

    /// The number of elements.
    fn len(&self) -> usize;
}

/// A collection that keeps every element, in the order added.
pub trait Sequence: Collect {}

/// A collection that keeps one of equal elements.
pub trait Set: Collect {}

/// A map filled one entry at a time.
pub trait Map: Sized {
    /// The key type.
    type Key;
    /// The value type.
    type Value;

    /// An empty map with room for about `capacity` entries.
    fn with_capacity(capacity: usize) -> Self;

    /// Inserts the entry, replacing the value of an equal key.
    fn insert(&mut self, key: Self::Key, value: Self::Value);

    /// Inserts the entry unless an equal key is present; returns whether it
    /// was inserted. An existing entry keeps its key and value.
    fn insert_new(&mut self, key: Self::Key, value: Self::Value) -> bool;

    /// The number of entries.
    fn len(&self) -> usize;
}

impl<T> Collect for Vec<T> {
    type Item = T;
    fn with_capacity(capacity: usize) -> Self {
        Vec::with_capacity(capacity)
    }
    fn add(&mut self, item: T) -> bool {
        self.push(item);
        true
    }
    fn len(&self) -> usize {
        Vec::len(self)
    }
}
impl<T> Sequence for Vec<T> {}

impl<T> Collect for VecDeque<T> {
    type Item = T;
    fn with_capacity(capacity: usize) -> Self {
        VecDeque::with_capacity(capacity)
    }
    fn add(&mut self, item: T) -> bool {
        self.push_back(item);
        true
    }
    fn len(&self) -> usize {
        VecDeque::len(self)
    }
}
impl<T> Sequence for VecDeque<T> {}

impl<T: Ord> Collect for BTreeSet<T> {
    type Item = T;
    fn with_capacity(_: usize) -> Self {
        BTreeSet::new()
    }
    fn add(&mut self, item: T) -> bool {
        self.insert(item)
    }
    fn len(&self) -> usize {
        BTreeSet::len(self)
    }
}
impl<T: Ord> Set for BTreeSet<T> {}

impl<K: Ord, V> Map for BTreeMap<K, V> {
    type Key = K;
    type Value = V;
    fn with_capacity(_: usize) -> Self {
        BTreeMap::new()
    }
    fn insert(&mut self, key: K, value: V) {
        BTreeMap::insert(self, key, value);
    }
    fn insert_new(&mut self, key: K, value: V) -> bool {
        match self.entry(key) {
            btree_map::Entry::Vacant(slot) => {
                slot.insert(value);
                true
            }
            btree_map::Entry::Occupied(_) => false,
        }
    }
    fn len(&self) -> usize {
        BTreeMap::len(self)
    }
}

/// `Collect` and `Set` for a hashed set, `Map` for a hashed map: std's,
/// indexmap's and hashbrown's share the names these impls use.
macro_rules! hashed_shapes {
    ($set:ident, $map:ident, $($entry:ident)::+) => {
        impl<T: Eq + Hash, S: BuildHasher + Default> Collect for $set<T, S> {
            type Item = T;
            fn with_capacity(capacity: usize) -> Self {
                $set::with_capacity_and_hasher(capacity, S::default())
            }
            fn add(&mut self, item: T) -> bool {
                self.insert(item)
            }
            fn len(&self) -> usize {
                $set::len(self)
            }
        }
        impl<T: Eq + Hash, S: BuildHasher + Default> Set for $set<T, S> {}

        impl<K: Eq + Hash, V, S: BuildHasher + Default> Map for $map<K, V, S> {
            type Key = K;
            type Value = V;
            fn with_capacity(capacity: usize) -> Self {
                $map::with_capacity_and_hasher(capacity, S::default())
            }
            fn insert(&mut self, key: K, value: V) {
                $map::insert(self, key, value);
            }
            fn insert_new(&mut self, key: K, value: V) -> bool {
                match self.entry(key) {
                    $($entry)::+::Vacant(slot) => {
                        slot.insert(value);
                        true
                    }
                    $($entry)::+::Occupied(_) => false,
                }
            }
            fn len(&self) -> usize {
                $map::len(self)
            }
        }
    };
}

hashed_shapes!(HashSet, HashMap, hash_map::Entry);

// Only API that indexmap 1.9 and 2.x share.
#[cfg(feature = "indexmap")]
mod index {
    use std::hash::{BuildHasher, Hash};

    use indexmap::map::Entry;
    use indexmap::{IndexMap, IndexSet};

    use super::{Collect, Map, Set};

    hashed_shapes!(IndexSet, IndexMap, Entry);
}

#[cfg(feature = "smallvec")]
mod small {
    use smallvec::{Array, SmallVec};

    use super::{Collect, Sequence};

    impl<A: Array> Collect for SmallVec<A> {
        type Item = A::Item;
        fn with_capacity(capacity: usize) -> Self {
            SmallVec::with_capacity(capacity)
        }
        fn add(&mut self, item: A::Item) -> bool {
            self.push(item);
            true
        }
        fn len(&self) -> usize {
            SmallVec::len(self)
        }
    }
    impl<A: Array> Sequence for SmallVec<A> {}
}

#[cfg(feature = "hashbrown")]
mod hashbrown_shapes;
