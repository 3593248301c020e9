//! `hashbrown`'s `HashMap` and `HashSet` as the shapes the collection
//! adapters fill, so that every map and set adapter takes them.

use std::hash::{BuildHasher, Hash};

use hashbrown::hash_map::Entry;
use hashbrown::{HashMap, HashSet};

use super::{Collect, Map, Set};

hashed_shapes!(HashSet, HashMap, Entry);
