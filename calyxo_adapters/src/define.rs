//! `adapter!`: an adapter from a pair of conversion functions.

use std::fmt::Display;

/// Defines an adapter type from two conversions: `serialize` turns a
/// `&Field` into a `Wire` value that is serialized in its own form, and
/// `deserialize` turns a deserialized `Wire` back into a `Result<Field, E>`
/// whose error (any `E: Display`) becomes the deserializer's error message.
///
/// ```text
/// adapter!(#[attributes] visibility Name: Field => Wire,
///          serialize = closure or path, deserialize = closure or path);
/// ```
///
/// The visibility is optional (without one the type is private to the
/// module); attributes and doc comments before it are put on the type. The
/// type is a unit struct, usable wherever an adapter is, nested in any
/// composition.
///
/// ```
/// use calyxo::serde_as;
/// use serde::{Deserialize, Serialize};
///
/// calyxo::adapter!(
///     /// A share between 0 and 1, written as a whole percentage.
///     pub Percent: f64 => u8,
///     serialize = |v: &f64| (v * 100.0).round() as u8,
///     deserialize = |w: u8| Ok::<_, String>(f64::from(w) / 100.0)
/// );
///
/// fn parse_hex(text: String) -> Result<u32, std::num::ParseIntError> {
///     u32::from_str_radix(&text, 16)
/// }
///
/// calyxo::adapter!(Hex: u32 => String, serialize = |v: &u32| format!("{:x}", v), deserialize = parse_hex);
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Portfolio {
///     #[serde_as(as = "Vec<Percent>")]
///     shares: Vec<f64>,
///     #[serde_as(as = "Option<Hex>")]
///     color: Option<u32>,
/// }
///
/// let portfolio = Portfolio { shares: vec![0.25, 0.75], color: Some(0xff8800) };
/// let json = r#"{"shares":[25,75],"color":"ff8800"}"#;
/// assert_eq!(serde_json::to_string(&portfolio).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Portfolio>(json).unwrap(), portfolio);
///
/// let err = serde_json::from_str::<Portfolio>(r#"{"shares":[],"color":"red"}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid digit found in string"));
/// ```
#[macro_export]
macro_rules! adapter {
    (
        $(#[$attr:meta])*
        $vis:vis $name:ident : $field:ty => $wire:ty,
        serialize = $serialize:expr,
        deserialize = $deserialize:expr $(,)?
    ) => {
        $(#[$attr])*
        $vis struct $name;

        impl $crate::SerializeAs<$field> for $name {
            fn serialize_as<S>(
                source: &$field,
                serializer: S,
            ) -> $crate::__private__::Result<S::Ok, S::Error>
            where
                S: $crate::serde::Serializer,
            {
                let wire = $crate::__private__::call_serialize::<$field, $wire, _>(
                    $serialize,
                    source,
                );
                $crate::serde::Serialize::serialize(&wire, serializer)
            }
        }

        impl<'de> $crate::DeserializeAs<'de, $field> for $name {
            fn deserialize_as<D>(deserializer: D) -> $crate::__private__::Result<$field, D::Error>
            where
                D: $crate::serde::Deserializer<'de>,
            {
                let wire: $wire = $crate::serde::Deserialize::deserialize(deserializer)?;
                $crate::__private__::call_deserialize::<$field, $wire, _, _>($deserialize, wire)
                    .map_err(<D::Error as $crate::serde::de::Error>::custom)
            }
        }
    };
}

/// Calls the serialize conversion of an `adapter!`; the explicit signature
/// gives a closure its parameter and result types.
#[doc(hidden)]
pub fn call_serialize<F, W, C>(convert: C, value: &F) -> W
where
    F: ?Sized,
    C: FnOnce(&F) -> W,
{
    convert(value)
}

/// Calls the deserialize conversion of an `adapter!`.
#[doc(hidden)]
pub fn call_deserialize<F, W, E, C>(convert: C, wire: W) -> Result<F, E>
where
    E: Display,
    C: FnOnce(W) -> Result<F, E>,
{
    convert(wire)
}
