//! A value held as JSON text inside a string.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{self, Visitor};
use serde::{ser, Deserializer, Serializer};

use crate::framework::{DeserializeAs, SerializeAs, SerializeAsWrap};

/// Serializes a value as a string holding its JSON text (`"{\"a\":1}"`),
/// and reads such a string back by parsing it. Feature `json`.
///
/// The value goes through the adapter `A` (default [`Same`](crate::Same))
/// on both sides of the JSON text. The outer format only sees a string, so
/// this works inside any format, compact ones included. The JSON text is
/// parsed from the string after it has been read, so the value cannot
/// borrow from the input; it must be readable from any lifetime. A string
/// that is not valid JSON for the value is an error quoting serde_json's
/// message, position included.
///
/// ```
/// use std::collections::BTreeMap;
/// use calyxo::{serde_as, DisplayFromStr, JsonText};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Row {
///     #[serde_as(as = "JsonText")]
///     attributes: BTreeMap<String, u32>,
///     #[serde_as(as = "JsonText<Vec<DisplayFromStr>>")]
///     ids: Vec<u64>,
/// }
///
/// let row = Row { attributes: BTreeMap::from([("a".to_string(), 1)]), ids: vec![7] };
/// let json = r#"{"attributes":"{\"a\":1}","ids":"[\"7\"]"}"#;
/// assert_eq!(serde_json::to_string(&row).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Row>(json).unwrap(), row);
///
/// let err = serde_json::from_str::<Row>(r#"{"attributes":"{\"a\":","ids":"[]"}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid JSON text: EOF while parsing a value at line 1 column 5"));
/// ```
pub struct JsonText<A = crate::Same>(PhantomData<A>);

impl<F, A> SerializeAs<F> for JsonText<A>
where
    A: SerializeAs<F>,
    F: ?Sized,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        let text = serde_json::to_string(&SerializeAsWrap::<F, A>::new(source))
            .map_err(ser::Error::custom)?;
        serializer.serialize_str(&text)
    }
}

impl<'de, F, A> DeserializeAs<'de, F> for JsonText<A>
where
    A: for<'text> DeserializeAs<'text, F>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(JsonTextVisitor::<F, A>(PhantomData))
    }
}

struct JsonTextVisitor<F, A>(PhantomData<(F, A)>);

impl<'de, F, A> Visitor<'de> for JsonTextVisitor<F, A>
where
    A: for<'text> DeserializeAs<'text, F>,
{
    type Value = F;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a string holding JSON text")
    }

    fn visit_str<E: de::Error>(self, v: &str) -> Result<F, E> {
        read_text::<_, F, A, E>(serde_json::Deserializer::from_str(v))
    }

    fn visit_bytes<E: de::Error>(self, v: &[u8]) -> Result<F, E> {
        read_text::<_, F, A, E>(serde_json::Deserializer::from_slice(v))
    }
}

/// Reads the whole JSON text through `A`; anything after the value is an
/// error.
fn read_text<'text, R, F, A, E>(mut json: serde_json::Deserializer<R>) -> Result<F, E>
where
    R: serde_json::de::Read<'text>,
    A: DeserializeAs<'text, F>,
    E: de::Error,
{
    A::deserialize_as(&mut json)
        .and_then(|value| json.end().map(|()| value))
        .map_err(|err| E::custom(format_args!("invalid JSON text: {}", err)))
}
