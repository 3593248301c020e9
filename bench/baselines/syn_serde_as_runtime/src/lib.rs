//! `As`, `Same`, `DisplayFromStr` and the adapter impls for `Option`, `Box`,
//! `Vec`, `BTreeMap` and `HashMap`: enough for the benchmark's user crate.

use std::collections::{BTreeMap, HashMap};
use std::fmt::{self, Display};
use std::hash::Hash;
use std::marker::PhantomData;
use std::str::FromStr;

use serde::de::{MapAccess, Visitor};
use serde::{Deserialize, Deserializer, Serialize, Serializer};

#[cfg(feature = "macros")]
pub use bench_syn_serde_as::{serde_as, skip_serializing_none};

/// Serializes a `T` on its behalf.
pub trait SerializeAs<T: ?Sized> {
    fn serialize_as<S: Serializer>(source: &T, serializer: S) -> Result<S::Ok, S::Error>;
}

/// Deserializes a `T` on its behalf.
pub trait DeserializeAs<'de, T>: Sized {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<T, D::Error>;
}

/// The `serialize` / `deserialize` pair serde's `with` calls.
pub struct As<T: ?Sized>(PhantomData<T>);

impl<T: ?Sized> As<T> {
    pub fn serialize<S: Serializer, I: ?Sized>(value: &I, serializer: S) -> Result<S::Ok, S::Error>
    where
        T: SerializeAs<I>,
    {
        T::serialize_as(value, serializer)
    }

    pub fn deserialize<'de, D: Deserializer<'de>, I>(deserializer: D) -> Result<I, D::Error>
    where
        T: DeserializeAs<'de, I>,
    {
        T::deserialize_as(deserializer)
    }
}

/// The value's own `Serialize` / `Deserialize`.
pub struct Same;

impl<T: Serialize + ?Sized> SerializeAs<T> for Same {
    fn serialize_as<S: Serializer>(source: &T, serializer: S) -> Result<S::Ok, S::Error> {
        source.serialize(serializer)
    }
}

impl<'de, T: Deserialize<'de>> DeserializeAs<'de, T> for Same {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<T, D::Error> {
        T::deserialize(deserializer)
    }
}

/// Through `Display` and `FromStr`, as a string.
pub struct DisplayFromStr;

impl<T: Display> SerializeAs<T> for DisplayFromStr {
    fn serialize_as<S: Serializer>(source: &T, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_str(source)
    }
}

impl<'de, T: FromStr> DeserializeAs<'de, T> for DisplayFromStr
where
    T::Err: Display,
{
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<T, D::Error> {
        struct V<T>(PhantomData<T>);
        impl<'de, T: FromStr> Visitor<'de> for V<T>
        where
            T::Err: Display,
        {
            type Value = T;
            fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str("a string")
            }
            fn visit_str<E: serde::de::Error>(self, v: &str) -> Result<T, E> {
                v.parse().map_err(E::custom)
            }
        }
        deserializer.deserialize_str(V(PhantomData))
    }
}

/// Serializes a `&T` through the adapter `U`.
pub struct SerializeAsWrap<'a, T: ?Sized, U: ?Sized>(&'a T, PhantomData<U>);

impl<'a, T: ?Sized, U: SerializeAs<T> + ?Sized> Serialize for SerializeAsWrap<'a, T, U> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        U::serialize_as(self.0, serializer)
    }
}

fn wrap<T: ?Sized, U: ?Sized>(v: &T) -> SerializeAsWrap<'_, T, U> {
    SerializeAsWrap(v, PhantomData)
}

/// Deserializes a `T` through the adapter `U`.
pub struct DeserializeAsWrap<T, U>(T, PhantomData<U>);

impl<'de, T, U: DeserializeAs<'de, T>> Deserialize<'de> for DeserializeAsWrap<T, U> {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        U::deserialize_as(deserializer).map(|v| DeserializeAsWrap(v, PhantomData))
    }
}

impl<T, U: SerializeAs<T>> SerializeAs<Option<T>> for Option<U> {
    fn serialize_as<S: Serializer>(source: &Option<T>, serializer: S) -> Result<S::Ok, S::Error> {
        match source {
            Some(v) => serializer.serialize_some(&wrap::<T, U>(v)),
            None => serializer.serialize_none(),
        }
    }
}

impl<'de, T, U: DeserializeAs<'de, T>> DeserializeAs<'de, Option<T>> for Option<U> {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<Option<T>, D::Error> {
        Option::<DeserializeAsWrap<T, U>>::deserialize(deserializer).map(|o| o.map(|w| w.0))
    }
}

impl<T, U: SerializeAs<T>> SerializeAs<Box<T>> for Box<U> {
    fn serialize_as<S: Serializer>(source: &Box<T>, serializer: S) -> Result<S::Ok, S::Error> {
        U::serialize_as(source, serializer)
    }
}

impl<'de, T, U: DeserializeAs<'de, T>> DeserializeAs<'de, Box<T>> for Box<U> {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<Box<T>, D::Error> {
        U::deserialize_as(deserializer).map(Box::new)
    }
}

impl<T, U: SerializeAs<T>> SerializeAs<Vec<T>> for Vec<U> {
    fn serialize_as<S: Serializer>(source: &Vec<T>, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_seq(source.iter().map(wrap::<T, U>))
    }
}

impl<'de, T, U: DeserializeAs<'de, T>> DeserializeAs<'de, Vec<T>> for Vec<U> {
    fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<Vec<T>, D::Error> {
        Vec::<DeserializeAsWrap<T, U>>::deserialize(deserializer)
            .map(|v| v.into_iter().map(|w| w.0).collect())
    }
}

/// Reads a map entry by entry through the key and value adapters.
struct MapVisitor<M, K, V, KU, VU>(PhantomData<(M, K, V, KU, VU)>);

impl<'de, M, K, V, KU, VU> Visitor<'de> for MapVisitor<M, K, V, KU, VU>
where
    M: Default + Extend<(K, V)>,
    KU: DeserializeAs<'de, K>,
    VU: DeserializeAs<'de, V>,
{
    type Value = M;
    fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("a map")
    }
    fn visit_map<A: MapAccess<'de>>(self, mut access: A) -> Result<M, A::Error> {
        let mut map = M::default();
        while let Some((k, v)) =
            access.next_entry::<DeserializeAsWrap<K, KU>, DeserializeAsWrap<V, VU>>()?
        {
            map.extend(Some((k.0, v.0)));
        }
        Ok(map)
    }
}

macro_rules! map_impls {
    ($map:ident, $($bound:ident),*) => {
        impl<K, V, KU: SerializeAs<K>, VU: SerializeAs<V>> SerializeAs<$map<K, V>> for $map<KU, VU> {
            fn serialize_as<S: Serializer>(source: &$map<K, V>, serializer: S) -> Result<S::Ok, S::Error> {
                serializer.collect_map(source.iter().map(|(k, v)| (wrap::<K, KU>(k), wrap::<V, VU>(v))))
            }
        }

        impl<'de, K: $($bound +)*, V, KU: DeserializeAs<'de, K>, VU: DeserializeAs<'de, V>>
            DeserializeAs<'de, $map<K, V>> for $map<KU, VU>
        {
            fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<$map<K, V>, D::Error> {
                deserializer
                    .deserialize_map(MapVisitor::<$map<K, V>, K, V, KU, VU>(PhantomData))
            }
        }
    };
}

map_impls!(BTreeMap, Ord);
map_impls!(HashMap, Eq, Hash);
