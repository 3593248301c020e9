//! Maps and sets that decide what a repeated key or element means.

use std::marker::PhantomData;

use serde::Deserializer;

use super::shape::{Map, Set};
use super::{Duplicates, ElementsVisitor, EntriesVisitor};
use crate::framework::{DeserializeAs, Same};

/// Reads a map and rejects a key that appears twice, where serde's own maps
/// silently keep the last value; writes the map as usual.
///
/// For `BTreeMap` and `HashMap<K, V, S>` (and `IndexMap` with the
/// `indexmap` feature), keys through `K` and values through `V`. Keys count
/// as equal when the map considers them equal, after `K` has read them. The
/// error's message says "duplicate key" and gives the 0-based position of
/// the repeated entry in the input (`found duplicate key at position 1`): a
/// key need not be printable. Entries are read as they come; no buffering.
///
/// ```
/// use std::collections::HashMap;
/// use calyxo::{serde_as, UniqueKeys};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug)]
/// struct Env {
///     #[serde_as(as = "UniqueKeys")]
///     vars: HashMap<String, String>,
/// }
///
/// let env: Env = serde_json::from_str(r#"{"vars":{"A":"1","B":"2"}}"#).unwrap();
/// assert_eq!(env.vars.len(), 2);
///
/// let err = serde_json::from_str::<Env>(r#"{"vars":{"A":"1","A":"2"}}"#).unwrap_err();
/// assert!(err.to_string().contains("duplicate key at position 1"));
/// ```
pub struct UniqueKeys<K = Same, V = Same>(PhantomData<(K, V)>);

/// Reads a map in which a repeated key keeps its first value, where serde's
/// own maps keep the last; writes the map as usual.
///
/// For `BTreeMap` and `HashMap<K, V, S>` (and `IndexMap` with the
/// `indexmap` feature), keys through `K` and values through `V`. The value
/// of a repeated key is still read through `V` (so it must be valid) and
/// then dropped. Entries are read as they come; no buffering.
///
/// ```
/// use std::collections::BTreeMap;
/// use calyxo::{serde_as, FirstKeyWins};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug)]
/// struct Env {
///     #[serde_as(as = "FirstKeyWins")]
///     vars: BTreeMap<String, u32>,
/// }
///
/// let env: Env = serde_json::from_str(r#"{"vars":{"A":1,"B":2,"A":3}}"#).unwrap();
/// assert_eq!(env.vars, BTreeMap::from([("A".to_string(), 1), ("B".to_string(), 2)]));
/// ```
pub struct FirstKeyWins<K = Same, V = Same>(PhantomData<(K, V)>);

/// Reads a set and rejects an element that appears twice, where serde's own
/// sets silently keep one; writes the set as usual.
///
/// For `BTreeSet` and `HashSet<T, S>` (and `IndexSet` with the `indexmap`
/// feature), each element through `A`. Elements count as equal when the set
/// considers them equal, after `A` has read them. The error's message says
/// "duplicate element" and gives the 0-based position of the repeated
/// element (`found duplicate element at position 1`). Elements are read as
/// they come; no buffering.
///
/// ```
/// use std::collections::BTreeSet;
/// use calyxo::{serde_as, UniqueElements};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug)]
/// struct Roles {
///     #[serde_as(as = "UniqueElements")]
///     roles: BTreeSet<String>,
/// }
///
/// let roles: Roles = serde_json::from_str(r#"{"roles":["admin","dev"]}"#).unwrap();
/// assert_eq!(roles.roles.len(), 2);
///
/// let err = serde_json::from_str::<Roles>(r#"{"roles":["dev","dev"]}"#).unwrap_err();
/// assert!(err.to_string().contains("duplicate element at position 1"));
/// ```
pub struct UniqueElements<A = Same>(PhantomData<A>);

macro_rules! map_adapter {
    ($adapter:ident, $duplicates:expr) => {
        serialize_entries_as!($adapter);

        impl<'de, M, K, V> DeserializeAs<'de, M> for $adapter<K, V>
        where
            M: Map,
            K: DeserializeAs<'de, M::Key>,
            V: DeserializeAs<'de, M::Value>,
        {
            fn deserialize_as<D>(deserializer: D) -> Result<M, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserializer.deserialize_map(EntriesVisitor::<M, K, V>::new($duplicates))
            }
        }
    };
}

map_adapter!(UniqueKeys, Duplicates::Reject);
map_adapter!(FirstKeyWins, Duplicates::KeepFirst);

serialize_elements_as!(UniqueElements: Set);

impl<'de, C, A> DeserializeAs<'de, C> for UniqueElements<A>
where
    C: Set,
    A: DeserializeAs<'de, C::Item>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<C, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_seq(ElementsVisitor::<C, A>::new(Duplicates::Reject))
    }
}
