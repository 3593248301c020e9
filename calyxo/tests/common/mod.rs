//! Helpers shared by the adapter tests: JSON written and read through one
//! adapter.

// Each test crate uses the helpers it needs.
#![allow(dead_code)]

use calyxo::{DeserializeAs, DeserializeAsWrap, SerializeAs, SerializeAsWrap};

/// JSON written for `value` through the adapter `A`.
pub fn to_json<A: SerializeAs<T>, T: ?Sized>(value: &T) -> String {
    serde_json::to_string(&SerializeAsWrap::<T, A>::new(value)).unwrap()
}

/// The value read from `json` through the adapter `A`, or serde_json's
/// message.
pub fn from_json<'de, A: DeserializeAs<'de, T>, T>(json: &'de str) -> Result<T, String> {
    serde_json::from_str::<DeserializeAsWrap<T, A>>(json)
        .map(DeserializeAsWrap::into_inner)
        .map_err(|err| err.to_string())
}
