//! `Nullable`: a missing field and `null` as two different values.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{Deserializer, Visitor};
use serde::Serializer;

use crate::framework::{DeserializeAs, Same, SerializeAs, SerializeAsWrap};

/// Tells a missing field from `null` on an `Option<Option<T>>`: `null` is
/// `Some(None)`, a value is `Some(Some(v))` (written and read through `A`),
/// and a missing field is `None`.
///
/// Two serde attributes complete the pattern, and neither is added for you
/// (the field's adapter is not spelled `Option`):
///
/// - `#[serde(default)]` reads a missing field as `None`; without it, a
///   missing field is an error ("missing field");
/// - `skip_serializing_if = "Option::is_none"` writes `None` as no field at
///   all. `calyxo::skip_serializing_none`, above the derive, adds it to every `Option` field, this one included. Without it, `None`
///   is written as `null` and reads back as `Some(None)`.
///
/// A format that writes every field (bincode) cannot skip one, so there the
/// three states do not survive; in MessagePack and JSON they do.
///
/// ```
/// use calyxo::{serde_as, skip_serializing_none, DisplayFromStr, Nullable};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[skip_serializing_none]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Patch {
///     #[serde(default)]
///     #[serde_as(as = "Nullable")]
///     name: Option<Option<String>>,
///     #[serde(default)]
///     #[serde_as(as = "Nullable<DisplayFromStr>")]
///     limit: Option<Option<u32>>,
/// }
///
/// // Leave `name` unchanged, clear `limit`:
/// let patch = Patch { name: None, limit: Some(None) };
/// assert_eq!(serde_json::to_string(&patch).unwrap(), r#"{"limit":null}"#);
/// assert_eq!(serde_json::from_str::<Patch>(r#"{"limit":null}"#).unwrap(), patch);
///
/// let set = Patch { name: Some(Some("box".into())), limit: Some(Some(5)) };
/// let json = r#"{"name":"box","limit":"5"}"#;
/// assert_eq!(serde_json::to_string(&set).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Patch>(json).unwrap(), set);
/// assert_eq!(serde_json::from_str::<Patch>("{}").unwrap(), Patch { name: None, limit: None });
/// ```
pub struct Nullable<A = Same>(PhantomData<A>);

impl<T, A> SerializeAs<Option<Option<T>>> for Nullable<A>
where
    A: SerializeAs<T>,
{
    fn serialize_as<S>(source: &Option<Option<T>>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match source {
            Some(Some(value)) => serializer.serialize_some(&SerializeAsWrap::<T, A>::new(value)),
            // `None` reaches here only when the field is not skipped.
            Some(None) | None => serializer.serialize_none(),
        }
    }
}

impl<'de, T, A> DeserializeAs<'de, Option<Option<T>>> for Nullable<A>
where
    A: DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<Option<Option<T>>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_option(NullableVisitor::<T, A>(PhantomData))
    }
}

struct NullableVisitor<T, A>(PhantomData<(T, A)>);

impl<'de, T, A> Visitor<'de> for NullableVisitor<T, A>
where
    A: DeserializeAs<'de, T>,
{
    type Value = Option<Option<T>>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("null or a value")
    }

    fn visit_none<E: serde::de::Error>(self) -> Result<Self::Value, E> {
        Ok(Some(None))
    }

    fn visit_unit<E: serde::de::Error>(self) -> Result<Self::Value, E> {
        Ok(Some(None))
    }

    fn visit_some<D>(self, deserializer: D) -> Result<Self::Value, D::Error>
    where
        D: Deserializer<'de>,
    {
        A::deserialize_as(deserializer).map(|value| Some(Some(value)))
    }
}
