//! Runtime companion of the `calyxo` macros: the adapter framework that
//! routes a field's serialization through another type.
//!
//! serde lets a field name a module-like path whose `serialize` and
//! `deserialize` functions take over for that field. [`As`] provides that
//! path for any *adapter* type: an adapter implements [`SerializeAs<T>`] and
//! [`DeserializeAs<'de, T>`] for the field type `T` it knows how to handle.
//! Adapters nest through the standard containers (`Option`, `Box`, `Vec`,
//! `VecDeque`, arrays, tuples, maps and sets), and [`Same`] stands for "the
//! value's own `Serialize`/`Deserialize`", so only the interesting part of a
//! type needs an adapter.
//!
//! The attribute macro [`serde_as`] writes the serde annotations from a
//! readable `#[serde_as(as = "...")]`; they can also be written by hand:
//!
//! ```
//! use std::collections::BTreeMap;
//! use serde::{Deserialize, Serialize};
//!
//! #[derive(Serialize, Deserialize, Debug, PartialEq)]
//! struct Config {
//!     #[serde(with = "calyxo::As::<calyxo::DisplayFromStr>")]
//!     port: u16,
//!     #[serde(with = "calyxo::As::<Vec<calyxo::DisplayFromStr>>")]
//!     ids: Vec<u64>,
//!     #[serde(with = "calyxo::As::<BTreeMap<calyxo::DisplayFromStr, calyxo::Same>>")]
//!     names: BTreeMap<u8, String>,
//! }
//!
//! let config = Config {
//!     port: 8080,
//!     ids: vec![1, 2],
//!     names: BTreeMap::from([(7, "seven".to_string())]),
//! };
//! let json = r#"{"port":"8080","ids":["1","2"],"names":{"7":"seven"}}"#;
//! assert_eq!(serde_json::to_string(&config).unwrap(), json);
//! assert_eq!(serde_json::from_str::<Config>(json).unwrap(), config);
//! ```
//!
//! # The catalogue
//!
//! - Values: [`Same`], [`DisplayFromStr`], [`NoneAsEmptyString`],
//!   [`BorrowCow`], [`Via`], [`TryVia`], [`OrDefault`], [`NullAsDefault`],
//!   [`FirstOf`], [`HumanOrCompact`], [`BoolAsInt`], [`BoolAsIntLenient`].
//! - Collections: [`SingleOrSeq`], [`SingleOrSeqCompact`], [`SkipInvalid`],
//!   [`SkipInvalidEntries`], [`PairsAsMap`], [`MapAsPairs`], [`UniqueKeys`],
//!   [`FirstKeyWins`], [`UniqueElements`], [`CommaSeparated`],
//!   [`SpaceSeparated`] and [`Separated`] with your own [`Separator`].
//! - Bytes: [`Bytes`], [`BytesOrText`]; with feature `hex`, `Hex` and
//!   `HexUpper`; with feature `base64`, `Base64` and `Base64Url`.
//! - Time, for `std::time::Duration` and `SystemTime` (and, with features
//!   `chrono` and `time`, those crates' date, time and duration types):
//!   [`Secs`], [`Millis`], [`Micros`], [`Nanos`], [`SecsF64`], [`MillisF64`],
//!   [`SecsText`], [`MillisText`], [`Rfc3339`].
//! - With feature `json`, `JsonText`; features `indexmap` and `smallvec` add
//!   those crates' collections as compositions and to the collection adapters.
//!
//! Adapters nest through `Option`, `Box`, `Rc`, `Arc`, the cells and locks,
//! `Vec`, `VecDeque`, `LinkedList`, `BinaryHeap`, boxed and shared slices,
//! arrays, tuples, maps and sets with any hasher, `Result`, `Bound`,
//! `Reverse`, `Wrapping` and the ranges, each in the form serde gives the type
//! itself.
//!
//! Adapters that read several forms accept them from human-readable formats
//! (JSON) and read exactly the form they write from compact ones (bincode,
//! MessagePack); adapters that buffer a value to try it need a
//! self-describing format. Bad input is a serde error, never a panic.
//!
//! Your own adapter is one [`adapter!`] line from two functions, or two trait
//! impls for full control; see [`SerializeAs`] and [`DeserializeAs`].

#![forbid(unsafe_code)]
#![warn(missing_docs)]

// The framework and the catalogue live in `calyxo_adapters`, which does not
// depend on the macro crate, so cargo builds them while the macros' C++ core
// compiles; every item is re-exported here at the crate root.
pub use calyxo_adapters::*;

// Each macro's documentation lives in its own file under docs/, so that it can
// grow with the macro without touching this file.
#[doc = include_str!("../docs/serde_as.md")]
pub use calyxo_macros::serde_as;

#[doc = include_str!("../docs/skip_serializing_none.md")]
pub use calyxo_macros::skip_serializing_none;

#[doc = include_str!("../docs/apply.md")]
pub use calyxo_macros::apply;

#[doc = include_str!("../docs/SerializeDisplay.md")]
pub use calyxo_macros::SerializeDisplay;

#[doc = include_str!("../docs/DeserializeFromStr.md")]
pub use calyxo_macros::DeserializeFromStr;

#[doc = include_str!("../docs/__private_consume_serde_as_attributes.md")]
#[doc(hidden)]
pub use calyxo_macros::__private_consume_serde_as_attributes;

/// The serde crate this crate was built against; generated code reaches serde
/// through this path, so users need no direct dependency with a fixed name.
///
/// ```
/// use calyxo::serde::Serialize;
///
/// fn assert_serialize<T: Serialize>() {}
/// assert_serialize::<u8>();
/// ```
pub use calyxo_adapters::serde;

/// The core library, for generated code that must not depend on the names in
/// scope at the use site; not part of the public API.
///
/// ```
/// let text = calyxo::core::str::from_utf8(b"abc").unwrap();
/// assert_eq!(text, "abc");
/// ```
#[doc(hidden)]
pub use ::core;

/// Names that generated code uses; not part of the public API.
#[doc(hidden)]
pub mod __private__ {
    pub use calyxo_adapters::__private__::*;
}

// The README's examples run as doctests too.
#[cfg(doctest)]
#[doc = include_str!("../../README.md")]
struct ReadmeDoctests;
