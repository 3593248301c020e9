//! `hashbrown`'s `HashMap` and `HashSet` as compositions, the same as the
//! std hash collections: any hasher, the adapter's independent of the
//! value's. hashbrown 0.12 and every later version share this API.

use std::hash::{BuildHasher, Hash};

use hashbrown::{HashMap, HashSet};
use serde::{Deserializer, Serializer};

use super::{
    deserialize_map, deserialize_seq, serialize_elements, serialize_entries, FromMap, FromSeq,
};
use crate::framework::{DeserializeAs, SerializeAs};

impl<T: Eq + Hash, H: BuildHasher + Default> FromSeq<T> for HashSet<T, H> {
    fn with_capacity(capacity: usize) -> Self {
        HashSet::with_capacity_and_hasher(capacity, H::default())
    }
    fn add(&mut self, value: T) {
        self.insert(value);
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

hashed_impls!(set: HashSet);

hashed_impls!(map: HashMap);
