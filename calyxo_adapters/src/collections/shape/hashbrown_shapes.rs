//! `hashbrown`'s `HashMap` and `HashSet` as the shapes the collection
//! adapters fill, so that every map and set adapter takes them.

use std::hash::{BuildHasher, Hash};

use hashbrown::hash_map::Entry;
use hashbrown::{HashMap, HashSet};

use super::{Collect, Map, Set};

impl<T: Eq + Hash, S: BuildHasher + Default> Collect for HashSet<T, S> {
    type Item = T;
    fn with_capacity(capacity: usize) -> Self {
        HashSet::with_capacity_and_hasher(capacity, S::default())
    }
    fn add(&mut self, item: T) -> bool {
        self.insert(item)
    }
    fn len(&self) -> usize {
        HashSet::len(self)
    }
}
impl<T: Eq + Hash, S: BuildHasher + Default> Set for HashSet<T, S> {}

impl<K: Eq + Hash, V, S: BuildHasher + Default> Map for HashMap<K, V, S> {
    type Key = K;
    type Value = V;
    fn with_capacity(capacity: usize) -> Self {
        HashMap::with_capacity_and_hasher(capacity, S::default())
    }
    fn insert(&mut self, key: K, value: V) {
        HashMap::insert(self, key, value);
    }
    fn insert_new(&mut self, key: K, value: V) -> bool {
        match self.entry(key) {
            Entry::Vacant(slot) => {
                slot.insert(value);
                true
            }
            Entry::Occupied(_) => false,
        }
    }
    fn len(&self) -> usize {
        HashMap::len(self)
    }
}
