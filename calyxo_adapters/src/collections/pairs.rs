//! Sequences of pairs written as maps, and maps written as sequences of pairs.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{Deserialize, Error, MapAccess, SeqAccess, Visitor};
use serde::ser::{Serialize, SerializeSeq, SerializeTuple};
use serde::{Deserializer, Serializer};

use super::shape::{Map, Sequence};
use crate::compose::{cautious_capacity, serialize_entries};
use crate::framework::{
    DeserializeAs, DeserializeAsWrap, DeserializeKeyAsWrap, Same, SerializeAs, SerializeAsWrap,
};

/// Writes a sequence of `(key, value)` pairs as a map and reads a map back
/// into one, keys through `K` and values through `V`.
///
/// For `Vec<(KF, VF)>` and `VecDeque<(KF, VF)>` (and `SmallVec` with the
/// `smallvec` feature). The entries keep the collection's order when written
/// and the document's order when read, and repeated keys are written and
/// read as they are, so nothing is lost on the way. (A format's own map
/// reader may still reject repeated keys.)
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, PairsAsMap};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Headers {
///     #[serde_as(as = "PairsAsMap")]
///     fields: Vec<(String, String)>,
///     #[serde_as(as = "PairsAsMap<_, DisplayFromStr>")]
///     limits: Vec<(String, u32)>,
/// }
///
/// let headers = Headers {
///     fields: vec![("b".into(), "1".into()), ("a".into(), "2".into()), ("b".into(), "3".into())],
///     limits: vec![("max".into(), 10)],
/// };
/// let json = r#"{"fields":{"b":"1","a":"2","b":"3"},"limits":{"max":"10"}}"#;
/// assert_eq!(serde_json::to_string(&headers).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Headers>(json).unwrap(), headers);
/// ```
pub struct PairsAsMap<K = Same, V = Same>(PhantomData<(K, V)>);

/// Writes a map as a sequence of `(key, value)` pairs and reads one back, keys
/// through `K` and values through `V`.
///
/// For `BTreeMap` and `HashMap<K, V, S>` (and `IndexMap` with the
/// `indexmap` feature). Each pair is a two-element tuple (`[key, value]` in
/// JSON), so keys that a format cannot take as map keys, such as structs or
/// sequences in JSON, become writable. A repeated key keeps its last value,
/// as serde's maps do.
///
/// ```
/// use std::collections::BTreeMap;
/// use calyxo::{serde_as, MapAsPairs};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Grid {
///     // JSON object keys must be strings; a pair of numbers is not one.
///     #[serde_as(as = "MapAsPairs")]
///     cells: BTreeMap<(u8, u8), char>,
/// }
///
/// let grid = Grid { cells: BTreeMap::from([((0, 1), 'x'), ((2, 0), 'o')]) };
/// let json = r#"{"cells":[[[0,1],"x"],[[2,0],"o"]]}"#;
/// assert_eq!(serde_json::to_string(&grid).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Grid>(json).unwrap(), grid);
/// ```
pub struct MapAsPairs<K = Same, V = Same>(PhantomData<(K, V)>);

impl<C, KF, VF, K, V> SerializeAs<C> for PairsAsMap<K, V>
where
    C: Sequence<Item = (KF, VF)>,
    for<'a> &'a C: IntoIterator<Item = &'a (KF, VF)>,
    K: SerializeAs<KF>,
    V: SerializeAs<VF>,
{
    fn serialize_as<S>(source: &C, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        let entries = source.into_iter().map(|pair| (&pair.0, &pair.1));
        serialize_entries::<S, KF, VF, K, V, _>(serializer, source.len(), entries)
    }
}

impl<'de, C, KF, VF, K, V> DeserializeAs<'de, C> for PairsAsMap<K, V>
where
    C: Sequence<Item = (KF, VF)>,
    K: DeserializeAs<'de, KF>,
    V: DeserializeAs<'de, VF>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<C, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_map(PairsVisitor::<C, KF, VF, K, V>(PhantomData))
    }
}

struct PairsVisitor<C, KF, VF, K, V>(PhantomData<(C, KF, VF, K, V)>);

impl<'de, C, KF, VF, K, V> Visitor<'de> for PairsVisitor<C, KF, VF, K, V>
where
    C: Sequence<Item = (KF, VF)>,
    K: DeserializeAs<'de, KF>,
    V: DeserializeAs<'de, VF>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a map")
    }

    fn visit_map<A: MapAccess<'de>>(self, mut map: A) -> Result<C, A::Error> {
        let mut out = C::with_capacity(cautious_capacity::<(KF, VF)>(map.size_hint()));
        while let Some((key, value)) =
            map.next_entry::<DeserializeKeyAsWrap<KF, K>, DeserializeAsWrap<VF, V>>()?
        {
            out.add((key.into_inner(), value.into_inner()));
        }
        Ok(out)
    }
}

impl<M, KF, VF, K, V> SerializeAs<M> for MapAsPairs<K, V>
where
    M: Map<Key = KF, Value = VF>,
    for<'a> &'a M: IntoIterator<Item = (&'a KF, &'a VF)>,
    K: SerializeAs<KF>,
    V: SerializeAs<VF>,
{
    fn serialize_as<S>(source: &M, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        let mut seq = serializer.serialize_seq(Some(source.len()))?;
        for (key, value) in source {
            seq.serialize_element(&PairOut::<KF, VF, K, V> {
                key,
                value,
                marker: PhantomData,
            })?;
        }
        seq.end()
    }
}

impl<'de, M, K, V> DeserializeAs<'de, M> for MapAsPairs<K, V>
where
    M: Map,
    K: DeserializeAs<'de, M::Key>,
    V: DeserializeAs<'de, M::Value>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<M, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_seq(PairSeqVisitor::<M, K, V>(PhantomData))
    }
}

/// One entry written as a two-element tuple.
struct PairOut<'a, KF, VF, K, V> {
    key: &'a KF,
    value: &'a VF,
    marker: PhantomData<(K, V)>,
}

impl<'a, KF, VF, K, V> Serialize for PairOut<'a, KF, VF, K, V>
where
    K: SerializeAs<KF>,
    V: SerializeAs<VF>,
{
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut tuple = serializer.serialize_tuple(2)?;
        tuple.serialize_element(&SerializeAsWrap::<KF, K>::new(self.key))?;
        tuple.serialize_element(&SerializeAsWrap::<VF, V>::new(self.value))?;
        tuple.end()
    }
}

struct PairSeqVisitor<M, K, V>(PhantomData<(M, K, V)>);

impl<'de, M, K, V> Visitor<'de> for PairSeqVisitor<M, K, V>
where
    M: Map,
    K: DeserializeAs<'de, M::Key>,
    V: DeserializeAs<'de, M::Value>,
{
    type Value = M;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a sequence of key-value pairs")
    }

    fn visit_seq<S: SeqAccess<'de>>(self, mut seq: S) -> Result<M, S::Error> {
        let mut out = M::with_capacity(cautious_capacity::<(M::Key, M::Value)>(seq.size_hint()));
        while let Some(pair) = seq.next_element::<PairIn<M::Key, M::Value, K, V>>()? {
            out.insert(pair.key, pair.value);
        }
        Ok(out)
    }
}

/// One entry read from a two-element tuple.
struct PairIn<KF, VF, K, V> {
    key: KF,
    value: VF,
    marker: PhantomData<(K, V)>,
}

impl<'de, KF, VF, K, V> Deserialize<'de> for PairIn<KF, VF, K, V>
where
    K: DeserializeAs<'de, KF>,
    V: DeserializeAs<'de, VF>,
{
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        deserializer.deserialize_tuple(2, PairVisitor::<KF, VF, K, V>(PhantomData))
    }
}

struct PairVisitor<KF, VF, K, V>(PhantomData<(KF, VF, K, V)>);

impl<'de, KF, VF, K, V> Visitor<'de> for PairVisitor<KF, VF, K, V>
where
    K: DeserializeAs<'de, KF>,
    V: DeserializeAs<'de, VF>,
{
    type Value = PairIn<KF, VF, K, V>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a key-value pair")
    }

    fn visit_seq<S: SeqAccess<'de>>(self, mut seq: S) -> Result<Self::Value, S::Error> {
        let key = match seq.next_element::<DeserializeAsWrap<KF, K>>()? {
            Some(key) => key.into_inner(),
            None => return Err(S::Error::invalid_length(0, &self)),
        };
        let value = match seq.next_element::<DeserializeAsWrap<VF, V>>()? {
            Some(value) => value.into_inner(),
            None => return Err(S::Error::invalid_length(1, &self)),
        };
        Ok(PairIn {
            key,
            value,
            marker: PhantomData,
        })
    }
}
