//! Collections that drop the elements or entries they cannot read.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{IgnoredAny, MapAccess, SeqAccess, Visitor};
use serde::Deserializer;

use super::shape::{Collect, Map};
use crate::content::{key_deserializer, Content, ContentDeserializer};
use crate::framework::{DeserializeAs, Same};

/// Reads a sequence, dropping every element that fails to read through the
/// adapter `A` and keeping the rest in order; writes the collection as usual.
///
/// For `Vec<T>`, `VecDeque<T>`, `BTreeSet<T>` and `HashSet<T, S>` (and
/// `IndexSet`, `SmallVec` with the `indexmap` and `smallvec` features).
///
/// Each element is buffered before `A` reads it, so that a failed element
/// can be skipped without losing the rest of the input. Buffering needs a
/// self-describing format (JSON, rmp-serde, serde_test); a format such as
/// bincode cannot present a value without being told its type, and reading
/// then fails with the format's own error. The buffered element is replayed
/// as human-readable or not as the format is, so the adapter asks the format
/// (serde_test cases therefore need `readable()` or `compact()`). Input that
/// is not well-formed, or not a sequence at all, is still an error: only
/// elements are skipped. Strings and bytes the format lends stay borrowed,
/// so a [`BorrowCow`](crate::BorrowCow) element still borrows where it can.
/// 128-bit integers that MessagePack (rmp-serde) writes as 16-byte binaries
/// read back; serde_json presents an integer beyond the 64-bit range as a
/// float, so such an element does not read as `i128`/`u128` and is dropped.
///
/// ```
/// use calyxo::{serde_as, DisplayFromStr, SkipInvalid};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Readings {
///     #[serde_as(as = "SkipInvalid")]
///     levels: Vec<u8>,
///     #[serde_as(as = "SkipInvalid<DisplayFromStr>")]
///     ports: Vec<u16>,
/// }
///
/// let json = r#"{"levels":[1,"two",300,4,null],"ports":["80","http","443"]}"#;
/// let readings: Readings = serde_json::from_str(json).unwrap();
/// assert_eq!(readings, Readings { levels: vec![1, 4], ports: vec![80, 443] });
/// assert_eq!(
///     serde_json::to_string(&readings).unwrap(),
///     r#"{"levels":[1,4],"ports":["80","443"]}"#,
/// );
/// ```
pub struct SkipInvalid<A = Same>(PhantomData<A>);

/// Reads a map, dropping every entry whose key fails to read through `K` or
/// whose value fails to read through `V`; writes the map as usual.
///
/// For `BTreeMap<K, V>` and `HashMap<K, V, S>` (and `IndexMap` with the
/// `indexmap` feature). Keys and values are buffered before they are read,
/// which needs a self-describing format, as for [`SkipInvalid`]: bincode
/// reports its own error. The value of an entry whose key failed is skipped
/// without being buffered. As in JSON's own maps, a key written as a string
/// reads as an integer when the key type asks for one. A repeated
/// key keeps the last valid value, as serde's maps do.
///
/// ```
/// use std::collections::BTreeMap;
/// use calyxo::{serde_as, SkipInvalidEntries};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Ports {
///     #[serde_as(as = "SkipInvalidEntries")]
///     by_id: BTreeMap<u8, u16>,
/// }
///
/// let json = r#"{"by_id":{"1":80,"x":81,"2":"http","3":443}}"#;
/// let ports: Ports = serde_json::from_str(json).unwrap();
/// assert_eq!(ports.by_id, BTreeMap::from([(1, 80), (3, 443)]));
/// assert_eq!(serde_json::to_string(&ports).unwrap(), r#"{"by_id":{"1":80,"3":443}}"#);
/// ```
pub struct SkipInvalidEntries<K = Same, V = Same>(PhantomData<(K, V)>);

serialize_elements_as!(SkipInvalid: Collect);

impl<'de, C, A> DeserializeAs<'de, C> for SkipInvalid<A>
where
    C: Collect,
    A: DeserializeAs<'de, C::Item>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<C, D::Error>
    where
        D: Deserializer<'de>,
    {
        let human_readable = deserializer.is_human_readable();
        deserializer.deserialize_seq(SkipInvalidVisitor::<C, A> {
            human_readable,
            marker: PhantomData,
        })
    }
}

struct SkipInvalidVisitor<C, A> {
    human_readable: bool,
    marker: PhantomData<(C, A)>,
}

impl<'de, C, A> Visitor<'de> for SkipInvalidVisitor<C, A>
where
    C: Collect,
    A: DeserializeAs<'de, C::Item>,
{
    type Value = C;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a sequence")
    }

    fn visit_seq<S: SeqAccess<'de>>(self, mut seq: S) -> Result<C, S::Error> {
        // The hint counts the elements that will be dropped too; start small
        // rather than reserve for them.
        let mut out = C::with_capacity(0);
        while let Some(content) = seq.next_element::<Content<'de>>()? {
            let replay = ContentDeserializer::<S::Error>::new(content, self.human_readable);
            if let Ok(item) = A::deserialize_as(replay) {
                out.add(item);
            }
        }
        Ok(out)
    }
}

serialize_entries_as!(SkipInvalidEntries);

impl<'de, M, KA, VA> DeserializeAs<'de, M> for SkipInvalidEntries<KA, VA>
where
    M: Map,
    KA: DeserializeAs<'de, M::Key>,
    VA: DeserializeAs<'de, M::Value>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<M, D::Error>
    where
        D: Deserializer<'de>,
    {
        let human_readable = deserializer.is_human_readable();
        deserializer.deserialize_map(SkipInvalidEntriesVisitor::<M, KA, VA> {
            human_readable,
            marker: PhantomData,
        })
    }
}

struct SkipInvalidEntriesVisitor<M, KA, VA> {
    human_readable: bool,
    marker: PhantomData<(M, KA, VA)>,
}

impl<'de, M, KA, VA> Visitor<'de> for SkipInvalidEntriesVisitor<M, KA, VA>
where
    M: Map,
    KA: DeserializeAs<'de, M::Key>,
    VA: DeserializeAs<'de, M::Value>,
{
    type Value = M;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a map")
    }

    fn visit_map<A: MapAccess<'de>>(self, mut map: A) -> Result<M, A::Error> {
        let mut out = M::with_capacity(0);
        while let Some(key) = map.next_key::<Content<'de>>()? {
            let key =
                KA::deserialize_key_as(key_deserializer::<A::Error>(key, self.human_readable));
            let key = match key {
                Ok(key) => key,
                Err(_) => {
                    map.next_value::<IgnoredAny>()?;
                    continue;
                }
            };
            let value = map.next_value::<Content<'de>>()?;
            let replay = ContentDeserializer::<A::Error>::new(value, self.human_readable);
            if let Ok(value) = VA::deserialize_as(replay) {
                out.insert(key, value);
            }
        }
        Ok(out)
    }
}
