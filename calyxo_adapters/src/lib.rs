//! The adapter framework and catalogue of calyxo, without the macros.
//!
//! Use it through the `calyxo` crate, which re-exports every item here
//! together with the macros: `calyxo::As`, `calyxo::DisplayFromStr`,
//! `calyxo::serde_as`. It lives in a crate of its own, which does not depend
//! on the macro crate, so that cargo compiles it while the macros' core is
//! still being built.
//!
//! ```
//! use serde::{Deserialize, Serialize};
//!
//! #[derive(Serialize, Deserialize)]
//! struct Config {
//!     #[serde(with = "calyxo_adapters::As::<calyxo_adapters::DisplayFromStr>")]
//!     port: u16,
//! }
//!
//! let json = serde_json::to_string(&Config { port: 8080 }).unwrap();
//! assert_eq!(json, r#"{"port":"8080"}"#);
//! ```

#![forbid(unsafe_code)]
#![warn(missing_docs)]

mod adapters;
mod affix;
mod bytes;
mod collections;
mod compose;
mod content;
mod convert;
mod define;
#[allow(dead_code)] // until every adapter quotes through it
mod error_text;
mod fallback;
mod framework;
#[cfg(feature = "json")]
mod json;
mod nullable;
mod strict;
mod time;
mod variants_map;
mod via_ref;

pub use crate::adapters::{BorrowCow, DisplayFromStr, NoneAsEmptyString};
#[cfg(feature = "base64")]
pub use crate::bytes::{Base64, Base64Url};
#[cfg(feature = "base64")]
pub use crate::bytes::{Base64Unpadded, Base64UrlPadded};
pub use crate::bytes::{Bytes, BytesOrText};
#[cfg(feature = "hex")]
pub use crate::bytes::{Hex, HexUpper};
pub use crate::collections::{
    CommaSeparated, CommaSeparator, FirstKeyWins, MapAsPairs, PairsAsMap, Separated, Separator,
    SingleOrSeq, SingleOrSeqCompact, SkipInvalid, SkipInvalidEntries, SpaceSeparated,
    SpaceSeparator, UniqueElements, UniqueKeys,
};
pub use crate::convert::{BoolAsInt, BoolAsIntLenient, HumanOrCompact, TryVia, Via};
pub use crate::fallback::{FirstOf, NullAsDefault, OrDefault};
pub use crate::framework::{
    As, DeserializeAs, DeserializeAsWrap, DeserializeThrough, Same, SerializeAs, SerializeAsWrap,
    SerializeThrough,
};
#[cfg(feature = "json")]
pub use crate::json::JsonText;
pub use crate::nullable::Nullable;
pub use crate::strict::{Strict, StrictForm};
pub use crate::time::decimal::{MillisDecimal, SecsDecimal};
pub use crate::time::human::HumanDuration;
pub use crate::time::{
    Micros, Millis, MillisF64, MillisText, Nanos, Rfc3339, Secs, SecsF64, SecsText,
};
pub use crate::variants_map::VariantsAsMap;
pub use crate::via_ref::{TryViaRef, ViaRef};

// `adapter!` reaches serde through `$crate::serde`, so the crate that
// invokes it needs no direct dependency on serde under that name.
#[doc(hidden)]
pub use serde;

/// Names that generated code uses; not part of the public API.
#[doc(hidden)]
pub mod __private__ {
    pub use crate::affix::{affix_deserialize, affix_serialize, Affix};
    pub use crate::define::{call_deserialize, call_serialize};
    pub use core::fmt::Display;
    pub use core::marker::PhantomData;
    pub use core::result::Result;
    pub use core::str::FromStr;
}
