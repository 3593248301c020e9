//! Durations and points in time as counts of a unit (integer, float or
//! decimal text) and as RFC 3339 text.
//!
//! Every supported type is seen through one of two private views: a signed
//! count of nanoseconds (from the Unix epoch for a point in time), which the
//! unit adapters take to whole units as chrono and time do (floored for a
//! point in time, truncated toward zero for a duration), and a
//! [`Moment`](rfc3339::Moment) (an
//! instant plus the offset it is shown in), which `Rfc3339` writes and reads.
//! All arithmetic on the way is checked, on `i128` nanoseconds, which hold the
//! whole range of every supported type.

use std::fmt;
use std::io::Write;
use std::marker::PhantomData;
use std::str;

use serde::de::{self, Expected, Unexpected, Visitor};
use serde::ser::Error as _;
use serde::{Deserializer, Serializer};

use self::rfc3339::Moment;
use crate::error_text::excerpt;
use crate::framework::{DeserializeAs, SerializeAs};

pub(crate) mod decimal;
pub(crate) mod human;
mod impls;
mod rfc3339;
mod std_impls;
mod strict_forms;

#[cfg(feature = "chrono")]
mod chrono_impls;
#[cfg(feature = "time")]
mod time_impls;

const NANOS_PER_SEC: i128 = 1_000_000_000;

/// A duration or a point in time seen as a signed count of nanoseconds; a
/// point in time counts from the Unix epoch, 1970-01-01T00:00:00Z.
pub(crate) trait TimeValue: Sized {
    /// What the type is called in error messages.
    const NAME: &'static str;
    /// Whether the type has values below zero: its counts are then `i64`,
    /// otherwise `u64`.
    const SIGNED: bool;
    /// Whether the type is a point in time, whose whole units are floored
    /// (toward the past) as chrono's and time's timestamps are; a duration's
    /// are truncated toward zero, as `Duration::as_secs` does.
    const POINT_IN_TIME: bool;
    /// The value in nanoseconds.
    fn to_nanos(&self) -> i128;
    /// The value `nanos` nanoseconds stand for, or `None` when the type
    /// cannot hold it.
    fn from_nanos(nanos: i128) -> Option<Self>;
}

/// A point in time with the offset it is shown in, for RFC 3339 text.
pub(crate) trait DateTimeValue: Sized {
    /// What the type is called in error messages.
    const NAME: &'static str;
    /// Whether the type keeps no offset and so also reads text without one
    /// (`2024-02-29T12:34:56.500`, as its own crate writes it), as UTC.
    const READS_OFFSET_FREE_TEXT: bool;
    /// The instant and its offset.
    fn to_moment(&self) -> Moment;
    /// The value read from text, or `None` when the type cannot hold it. A
    /// type without an offset takes the instant in UTC.
    fn from_moment(moment: &Moment) -> Option<Self>;
}

/// An adapter of this module that handles `T`. Every time adapter's
/// `SerializeAs`/`DeserializeAs` impl is one blanket impl bounded by it, so
/// that a type the adapter does not handle (or handles only under a feature
/// that is off) fails here, on the adapter, and gets this diagnostic, which
/// lists the types and the features.
///
/// Declared `pub` in a private module, as the bound of public impls; nothing
/// outside the crate can name or implement it.
#[cfg_attr(
    calyxo_diagnostic_namespace,
    diagnostic::on_unimplemented(
        message = "`{Self}` cannot serialize or deserialize values of type `{T}`",
        label = "`{Self}` is not an adapter for `{T}`",
        note = "calyxo's time adapters handle `std::time::Duration` (all but `Rfc3339`) and `SystemTime`; chrono's `DateTime<Utc>`, `DateTime<FixedOffset>`, `NaiveDateTime` and `Duration` (all but `Rfc3339`) with calyxo's feature `chrono`; time's `OffsetDateTime`, `PrimitiveDateTime` and `Duration` (all but `Rfc3339`) with calyxo's feature `time`"
    )
)]
pub trait TimeAdapter<T> {
    /// Serializes `value` in this adapter's form.
    fn serialize_time<S>(value: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer;
    /// Deserializes a `T` from this adapter's form.
    fn deserialize_time<'de, D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>;
}

/// A unit of the unit adapters' counts.
#[derive(Clone, Copy)]
pub(crate) struct Unit {
    /// The unit is 10^`digits` nanoseconds.
    digits: u32,
    name: &'static str,
}

impl Unit {
    // Inlined into the generic code of other crates, where the unit is a
    // constant and the power folds away.
    #[inline]
    fn nanos(self) -> i128 {
        10i128.pow(self.digits)
    }
}

/// How a unit adapter writes its count.
#[derive(Clone, Copy)]
pub(crate) enum Form {
    Integer,
    Float,
    Text,
}

/// The unit and the written form of a unit adapter.
pub(crate) trait UnitAdapter {
    const UNIT: Unit;
    const FORM: Form;
}

const SECONDS: Unit = Unit {
    digits: 9,
    name: "seconds",
};
const MILLISECONDS: Unit = Unit {
    digits: 6,
    name: "milliseconds",
};
const MICROSECONDS: Unit = Unit {
    digits: 3,
    name: "microseconds",
};
const NANOSECONDS: Unit = Unit {
    digits: 0,
    name: "nanoseconds",
};

/// Serializes a duration or a point in time as an integer count of whole
/// seconds, counted as chrono and time count them.
///
/// Supported field types: [`std::time::Duration`] (written as a `u64`) and
/// [`std::time::SystemTime`] (an `i64` of seconds from the Unix epoch,
/// negative before it); with the `chrono` feature `chrono::DateTime<Utc>`,
/// `DateTime<FixedOffset>`, `NaiveDateTime` (taken as UTC) and
/// `chrono::Duration`; with the `time` feature `time::OffsetDateTime`,
/// `PrimitiveDateTime` (taken as UTC) and `time::Duration`. Signed types
/// write an `i64`.
///
/// Whole units: a point in time is floored, toward the past (1.5 s after
/// the epoch is `1`, 1 ns before it is `-1`), which is exactly what chrono's
/// `ts_seconds`/`ts_milliseconds`/`ts_microseconds`/`ts_nanoseconds` and
/// time's `serde::timestamp` write; a duration is truncated toward zero
/// (1.9 s is `1`, -1.5 s is `-1`), as `Duration::as_secs`/`as_millis`,
/// chrono's `num_*` and time's `whole_*` count. Counts have no leap
/// seconds: chrono's leap second counts as the last nanosecond of the
/// second it follows (chrono's own finer `ts_*` count past its end). A
/// count that does not fit the integer, or that would not read back into
/// the type (beyond the ends of its range), is a serialization error that
/// says so; nothing is written that reading refuses.
///
/// Reading is lenient about the form and strict about the value. From a
/// human-readable format (JSON, and any deserializer whose
/// `is_human_readable()` is true) it takes an integer, a float or a decimal
/// string of seconds (`90`, `1.5`, `"1.5"`, `"15e-1"`) and gives the value
/// it denotes to the nearest nanosecond: strings are read as exact decimals,
/// floats by their exact binary value. From a compact format (bincode,
/// MessagePack) it reads the integer it writes. A negative value for a
/// `std::time::Duration`, a NaN or infinite float, text that is not a number
/// and a value the type cannot hold are errors that say so. A
/// `DateTime<FixedOffset>` reads with the offset `+00:00`.
///
/// The same holds for [`Millis`], [`Micros`] and [`Nanos`] with their units;
/// [`SecsF64`]/[`MillisF64`] write floats and [`SecsText`]/[`MillisText`]
/// decimal strings.
///
/// [`Strict`](crate::Strict) around any of them reads only the form written.
///
/// ```
/// use std::time::{Duration, SystemTime, UNIX_EPOCH};
/// use calyxo::Secs;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Job {
///     #[serde(with = "calyxo::As::<Secs>")]
///     timeout: Duration,
///     #[serde(with = "calyxo::As::<Option<Secs>>")]
///     started: Option<SystemTime>,
/// }
///
/// let job = Job {
///     timeout: Duration::from_millis(1900),
///     started: Some(UNIX_EPOCH - Duration::from_millis(89_500)),
/// };
/// // A duration is truncated, a point in time floored toward the past.
/// assert_eq!(serde_json::to_string(&job).unwrap(), r#"{"timeout":1,"started":-90}"#);
///
/// // Reading is exact.
/// let read: Job = serde_json::from_str(r#"{"timeout":"1.9","started":-89.5}"#).unwrap();
/// assert_eq!(read, job);
///
/// let err = serde_json::from_str::<Job>(r#"{"timeout":-1,"started":null}"#).unwrap_err();
/// assert!(err.to_string().starts_with("invalid value: integer `-1`, expected a non-negative number of seconds"));
/// ```
///
/// chrono's and time's durations are signed:
///
/// ```
/// # #[cfg(all(feature = "chrono", feature = "time"))] {
/// use calyxo::Secs;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Skew {
///     #[serde(with = "calyxo::As::<Secs>")]
///     chrono: chrono::Duration,
///     #[serde(with = "calyxo::As::<Secs>")]
///     time: time::Duration,
/// }
///
/// let skew = Skew {
///     chrono: chrono::Duration::milliseconds(-1500),
///     time: time::Duration::seconds(-90),
/// };
/// // Truncated toward zero, as `num_seconds` counts.
/// assert_eq!(serde_json::to_string(&skew).unwrap(), r#"{"chrono":-1,"time":-90}"#);
/// let read: Skew = serde_json::from_str(r#"{"chrono":"-1.5","time":-90}"#).unwrap();
/// assert_eq!(read, skew);
/// # }
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Secs;

/// Serializes a duration or a point in time as an integer count of whole
/// milliseconds, counted as [`Secs`] counts seconds (points in time floored,
/// durations truncated, as chrono's `ts_milliseconds` and `as_millis`).
///
/// Supports the same types and reads the same forms as [`Secs`], in
/// milliseconds: `1500`, `1500.0`, `"1500"`, `"1.5e3"` all read as 1.5 s.
///
/// ```
/// use std::time::Duration;
/// use calyxo::Millis;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Retry {
///     #[serde(with = "calyxo::As::<Vec<Millis>>")]
///     backoff: Vec<Duration>,
/// }
///
/// let retry = Retry { backoff: vec![Duration::from_micros(1999), Duration::from_secs(2)] };
/// assert_eq!(serde_json::to_string(&retry).unwrap(), r#"{"backoff":[1,2000]}"#);
///
/// let read: Retry = serde_json::from_str(r#"{"backoff":["1.5e3",0.25]}"#).unwrap();
/// assert_eq!(read.backoff, [Duration::from_millis(1500), Duration::from_micros(250)]);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Millis;

/// Serializes a duration or a point in time as an integer count of whole
/// microseconds, counted as [`Secs`] counts seconds.
///
/// Supports the same types and reads the same forms as [`Secs`], in
/// microseconds.
///
/// ```
/// use std::time::{Duration, UNIX_EPOCH};
/// use calyxo::Micros;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Sample {
///     #[serde(with = "calyxo::As::<Micros>")]
///     at: std::time::SystemTime,
/// }
///
/// let sample = Sample { at: UNIX_EPOCH - Duration::from_nanos(1) };
/// assert_eq!(serde_json::to_string(&sample).unwrap(), r#"{"at":-1}"#);
/// let read: Sample = serde_json::from_str(r#"{"at":"-0.001"}"#).unwrap();
/// assert_eq!(read, sample);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Micros;

/// Serializes a duration or a point in time as an integer count of
/// nanoseconds.
///
/// Supports the same types and reads the same forms as [`Secs`], in
/// nanoseconds. A `u64` of nanoseconds spans about 584 years, so long
/// durations may not fit; that is a serialization error.
///
/// ```
/// use std::time::Duration;
/// use calyxo::Nanos;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Span {
///     #[serde(with = "calyxo::As::<Nanos>")]
///     took: Duration,
/// }
///
/// let span = Span { took: Duration::new(1, 5) };
/// assert_eq!(serde_json::to_string(&span).unwrap(), r#"{"took":1000000005}"#);
/// assert_eq!(serde_json::from_str::<Span>(r#"{"took":1000000005}"#).unwrap(), span);
///
/// let too_long = Span { took: Duration::from_secs(u64::MAX) };
/// assert!(serde_json::to_string(&too_long).is_err());
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Nanos;

/// Serializes a duration or a point in time as a float count of seconds
/// (`1.5`).
///
/// Supports the same types and reads the same forms as [`Secs`]; from a
/// compact format it reads the `f64` it writes. The fraction is kept, not
/// cut to whole units (1 ns before the epoch is `-1e-9`). A float has 53
/// bits of precision, so far from zero the nanoseconds are lost; a value so
/// near the end of its type's range that the float rounds past it is a
/// serialization error.
///
/// ```
/// use std::time::Duration;
/// use calyxo::SecsF64;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Timeout {
///     #[serde(with = "calyxo::As::<SecsF64>")]
///     after: Duration,
/// }
///
/// let timeout = Timeout { after: Duration::from_millis(1500) };
/// assert_eq!(serde_json::to_string(&timeout).unwrap(), r#"{"after":1.5}"#);
/// assert_eq!(serde_json::from_str::<Timeout>(r#"{"after":1.5}"#).unwrap(), timeout);
///
/// let err = serde_json::from_str::<Timeout>(r#"{"after":"NaN"}"#).unwrap_err();
/// assert!(err.to_string().starts_with(r#"invalid value: string "NaN", expected a number of seconds"#));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct SecsF64;

/// Serializes a duration or a point in time as a float count of
/// milliseconds (`1500.25`).
///
/// Supports the same types and reads the same forms as [`Secs`], in
/// milliseconds; from a compact format it reads the `f64` it writes.
///
/// ```
/// use std::time::Duration;
/// use calyxo::MillisF64;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Latency {
///     #[serde(with = "calyxo::As::<MillisF64>")]
///     p99: Duration,
/// }
///
/// let latency = Latency { p99: Duration::from_micros(1250) };
/// assert_eq!(serde_json::to_string(&latency).unwrap(), r#"{"p99":1.25}"#);
/// assert_eq!(serde_json::from_str::<Latency>(r#"{"p99":1.25}"#).unwrap(), latency);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct MillisF64;

/// Serializes a duration or a point in time as a decimal string of whole
/// seconds (`"90"`), counted as [`Secs`] counts them.
///
/// Supports the same types and reads the same forms as [`Secs`]; from a
/// compact format it reads a string, taken as an exact decimal
/// (`"1.5"` is 1.5 s). Text has no width limit, so every value of every
/// supported type can be written.
///
/// ```
/// use std::time::Duration;
/// use calyxo::SecsText;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Cache {
///     #[serde(with = "calyxo::As::<SecsText>")]
///     max_age: Duration,
/// }
///
/// let cache = Cache { max_age: Duration::from_secs(3600) };
/// assert_eq!(serde_json::to_string(&cache).unwrap(), r#"{"max_age":"3600"}"#);
/// assert_eq!(serde_json::from_str::<Cache>(r#"{"max_age":"3600"}"#).unwrap(), cache);
/// assert_eq!(serde_json::from_str::<Cache>(r#"{"max_age":3600}"#).unwrap(), cache);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct SecsText;

/// Serializes a duration or a point in time as a decimal string of whole
/// milliseconds (`"1500"`), counted as [`Millis`] counts them.
///
/// Supports the same types and reads the same forms as [`Secs`], in
/// milliseconds; from a compact format it reads a string, taken as an exact
/// decimal.
///
/// ```
/// use std::time::{Duration, UNIX_EPOCH};
/// use calyxo::MillisText;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Event {
///     #[serde(with = "calyxo::As::<MillisText>")]
///     at: std::time::SystemTime,
/// }
///
/// let event = Event { at: UNIX_EPOCH + Duration::from_millis(1_700_000_000_123) };
/// assert_eq!(serde_json::to_string(&event).unwrap(), r#"{"at":"1700000000123"}"#);
/// assert_eq!(serde_json::from_str::<Event>(r#"{"at":"1700000000123"}"#).unwrap(), event);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct MillisText;

/// Serializes a point in time as RFC 3339 text: `2024-02-29T12:34:56Z`, with
/// as many fraction digits as needed, up to nine (`12:34:56.5Z`).
///
/// Supported field types: [`std::time::SystemTime`]; with the `chrono`
/// feature `chrono::DateTime<Utc>`, `DateTime<FixedOffset>` and
/// `NaiveDateTime` (taken as UTC); with the `time` feature
/// `time::OffsetDateTime` and `PrimitiveDateTime` (taken as UTC).
///
/// Writing uses UTC (`Z`), except that a type carrying its own offset
/// (`DateTime<FixedOffset>`, `OffsetDateTime`) keeps it; a zero offset is
/// written `Z`. RFC 3339 has four-digit years and minute offsets: a point in
/// time outside the years 0000 to 9999 in its offset, or an offset with
/// seconds or beyond ±23:59, is a serialization error. So is a chrono leap
/// second anywhere but after 23:59:59 UTC (chrono allows `12:00:60`), which
/// RFC 3339 text cannot place; after 23:59:59 UTC it is written `23:59:60`
/// (in UTC, or the same instant in the value's offset) and reads back.
///
/// Where this differs from the crates' own text: calyxo writes as few
/// fraction digits as needed (`.5`), where chrono writes three, six or nine
/// (`.500`); it writes `Z` for a zero offset, where chrono writes `+00:00`
/// for a `DateTime<FixedOffset>`; it writes the naive types with a `Z`,
/// where chrono and time write no offset. For an `OffsetDateTime` its text
/// is byte for byte that of time's `serde::rfc3339` (time's default, with
/// spaces, is not RFC 3339).
///
/// Reading takes any RFC 3339 offset (`Z`, `+02:00`, `-00:30`, and `t`/`z`
/// in lower case, a space for the `T`) and converts to UTC for types
/// without an offset. Those types (`NaiveDateTime`, `PrimitiveDateTime`)
/// also read text without an offset, as UTC: the form chrono
/// (`2024-02-29T12:34:56.500`) and time (`2024-02-29 12:34:56.5`) write
/// them in by default. Text whose UTC time falls outside the years 0000 to
/// 9999 (`9999-12-31T23:59:59-01:00`) does not read into a type without an
/// offset, since it could not be written back; a type that keeps its offset
/// reads every such text it can hold (an `OffsetDateTime` of
/// `9999-12-31T23:30:00-01:00`, whose UTC instant is in the year 10000, as
/// time's own reading does). Digits past the ninth fraction digit are
/// dropped (the time is truncated to the nanosecond, never moved into the
/// next second). A leap second (`23:59:60` UTC) reads as
/// `23:59:59.999999999` for the types that cannot hold one, and chrono's
/// types keep it. An impossible date or time (30 February, hour 24, second
/// 61, a leap second at another time of day) or malformed text is an error
/// that names the problem and where: "at character N", counting characters
/// from 1, and quoting at most the first 64 characters of the text. The form
/// is a string in every format.
///
/// ```
/// use std::time::{Duration, SystemTime, UNIX_EPOCH};
/// use calyxo::Rfc3339;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Post {
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     published: SystemTime,
/// }
///
/// let post = Post { published: UNIX_EPOCH + Duration::new(1_709_210_096, 500_000_000) };
/// let json = r#"{"published":"2024-02-29T12:34:56.5Z"}"#;
/// assert_eq!(serde_json::to_string(&post).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Post>(json).unwrap(), post);
///
/// // Another offset is the same instant.
/// let local: Post = serde_json::from_str(r#"{"published":"2024-02-29t14:34:56.5+02:00"}"#).unwrap();
/// assert_eq!(local, post);
///
/// let err = serde_json::from_str::<Post>(r#"{"published":"2023-02-29T00:00:00Z"}"#).unwrap_err();
/// assert!(err.to_string().contains("day 29 does not exist in February 2023"));
/// ```
///
/// With the `chrono` and `time` features, a type with an offset keeps it:
///
/// ```
/// # #[cfg(all(feature = "chrono", feature = "time"))] {
/// use calyxo::Rfc3339;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Meeting {
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     chrono: chrono::DateTime<chrono::FixedOffset>,
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     time: time::OffsetDateTime,
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     utc: chrono::DateTime<chrono::Utc>,
/// }
///
/// let json = r#"{"chrono":"2024-02-29T14:34:56+02:00","time":"2024-02-29T12:04:56.25-00:30","utc":"2024-02-29T14:34:56+02:00"}"#;
/// let meeting: Meeting = serde_json::from_str(json).unwrap();
/// assert_eq!(meeting.chrono.offset().local_minus_utc(), 7200);
/// assert_eq!(meeting.time.offset().whole_seconds(), -1800);
/// assert_eq!(
///     serde_json::to_string(&meeting).unwrap(),
///     r#"{"chrono":"2024-02-29T14:34:56+02:00","time":"2024-02-29T12:04:56.25-00:30","utc":"2024-02-29T12:34:56Z"}"#
/// );
/// # }
/// ```
///
/// The naive types also read the offset-free text of their crates:
///
/// ```
/// # #[cfg(all(feature = "chrono", feature = "time"))] {
/// use calyxo::Rfc3339;
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Log {
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     chrono: chrono::NaiveDateTime,
///     #[serde(with = "calyxo::As::<Rfc3339>")]
///     time: time::PrimitiveDateTime,
/// }
///
/// // As chrono's and time's own serde write these types.
/// let log: Log =
///     serde_json::from_str(r#"{"chrono":"2024-02-29T12:34:56.500","time":"2024-02-29 12:34:56.5"}"#).unwrap();
/// assert_eq!(
///     serde_json::to_string(&log).unwrap(),
///     r#"{"chrono":"2024-02-29T12:34:56.5Z","time":"2024-02-29T12:34:56.5Z"}"#
/// );
/// # }
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Rfc3339;

macro_rules! unit_adapters {
    ($($adapter:ident: $unit:expr, $form:expr;)*) => {
        $(
            impl UnitAdapter for $adapter {
                const UNIT: Unit = $unit;
                const FORM: Form = $form;
            }
        )*
    };
}

unit_adapters! {
    Secs: SECONDS, Form::Integer;
    Millis: MILLISECONDS, Form::Integer;
    Micros: MICROSECONDS, Form::Integer;
    Nanos: NANOSECONDS, Form::Integer;
    SecsF64: SECONDS, Form::Float;
    MillisF64: MILLISECONDS, Form::Float;
    SecsText: SECONDS, Form::Text;
    MillisText: MILLISECONDS, Form::Text;
}

/// Implements `SerializeAs`/`DeserializeAs` for each adapter through
/// [`TimeAdapter`].
macro_rules! through_time_adapter {
    ($($adapter:ident)*) => {
        $(
            impl<T> SerializeAs<T> for $adapter
            where
                $adapter: TimeAdapter<T>,
            {
                fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
                where
                    S: Serializer,
                {
                    <$adapter as TimeAdapter<T>>::serialize_time(source, serializer)
                }
            }

            impl<'de, T> DeserializeAs<'de, T> for $adapter
            where
                $adapter: TimeAdapter<T>,
            {
                fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
                where
                    D: Deserializer<'de>,
                {
                    <$adapter as TimeAdapter<T>>::deserialize_time(deserializer)
                }
            }
        )*
    };
}

through_time_adapter!(Secs Millis Micros Nanos SecsF64 MillisF64 SecsText MillisText Rfc3339);

/// Every supported type holds every value this close to zero (2^62
/// nanoseconds, about 146 years), so only a count further out can fail to
/// read back, and only such a count is checked before it is written.
const HELD_BY_EVERY_TYPE: u128 = 1 << 62;

/// Whether the value `nanos` nanoseconds stand for reads back into a `T`.
fn reads_back<T: TimeValue>(nanos: Option<i128>) -> bool {
    match nanos {
        Some(nanos) if nanos.unsigned_abs() < HELD_BY_EVERY_TYPE => true,
        Some(nanos) => T::from_nanos(nanos).is_some(),
        None => false,
    }
}

/// Whether `count` whole units, taken from a value of `nanos` nanoseconds,
/// read back into a `T`.
fn count_reads_back<T: TimeValue>(nanos: i128, count: i128, unit: Unit) -> bool {
    // Taking whole units moves less than a unit (below 2^30 nanoseconds), so
    // a value well inside what every type holds needs no check (nor the
    // i128 multiplication, a library call).
    nanos.unsigned_abs() < HELD_BY_EVERY_TYPE / 2
        || reads_back::<T>(count.checked_mul(unit.nanos()))
}

/// The whole units in `nanos`: floored for a point in time, truncated toward
/// zero for a duration.
fn whole_units<T: TimeValue>(nanos: i128, unit: Unit) -> i128 {
    // Within ±292 years, a hardware division: an i128 one is a library call,
    // several times slower than the rest of writing a count.
    if let Ok(nanos) = i64::try_from(nanos) {
        let per = unit.nanos() as i64;
        return i128::from(if T::POINT_IN_TIME {
            nanos.div_euclid(per)
        } else {
            nanos / per
        });
    }
    if T::POINT_IN_TIME {
        nanos.div_euclid(unit.nanos())
    } else {
        nanos / unit.nanos()
    }
}

/// The error for a count that the type could not read back.
fn too_far<T: TimeValue, E: serde::ser::Error>(count: impl fmt::Display, unit: Unit) -> E {
    E::custom(format_args!(
        "the {} counts {} {}, too far out to read back into a {}",
        T::NAME,
        count,
        unit.name,
        T::NAME
    ))
}

pub(crate) fn serialize_count<A, T, S>(value: &T, serializer: S) -> Result<S::Ok, S::Error>
where
    A: UnitAdapter,
    T: TimeValue,
    S: Serializer,
{
    let nanos = value.to_nanos();
    let unit = A::UNIT;
    match A::FORM {
        Form::Integer => {
            let count = whole_units::<T>(nanos, unit);
            let fits = if T::SIGNED {
                i64::try_from(count).is_ok()
            } else {
                u64::try_from(count).is_ok()
            };
            if !fits {
                return Err(S::Error::custom(format_args!(
                    "the {} is {} {}, which does not fit in {} count; use a coarser unit or a text form",
                    T::NAME,
                    count,
                    unit.name,
                    if T::SIGNED { "an i64" } else { "a u64" },
                )));
            }
            if !count_reads_back::<T>(nanos, count, unit) {
                return Err(too_far::<T, S::Error>(count, unit));
            }
            // Both casts are exact: the count fits, checked above.
            if T::SIGNED {
                serializer.serialize_i64(count as i64)
            } else {
                serializer.serialize_u64(count as u64)
            }
        }
        Form::Float => {
            // The whole units convert exactly as long as they can, and the
            // fraction on its own keeps its precision.
            let whole = nanos / unit.nanos();
            let fraction = nanos % unit.nanos();
            let float = whole as f64 + fraction as f64 / unit.nanos() as f64;
            // Far out, the float may round past the end of the type's range.
            if nanos.unsigned_abs() >= HELD_BY_EVERY_TYPE
                && !reads_back::<T>(float_to_nanos(float, unit))
            {
                return Err(S::Error::custom(format_args!(
                    "the {} is {} {} as a float, which rounds past the range of {} and would not read back; use an integer or a text form",
                    T::NAME,
                    float,
                    unit.name,
                    T::NAME
                )));
            }
            serializer.serialize_f64(float)
        }
        Form::Text => {
            let count = whole_units::<T>(nanos, unit);
            if !count_reads_back::<T>(nanos, count, unit) {
                return Err(too_far::<T, S::Error>(count, unit));
            }
            // Room for the 39 digits and the sign of any i128.
            let mut buffer = [0u8; 40];
            let len =
                write_into(&mut buffer, format_args!("{}", count)).map_err(S::Error::custom)?;
            serializer.serialize_str(as_text(&buffer[..len]).map_err(S::Error::custom)?)
        }
    }
}

/// Formats into `buffer` and returns the length written.
pub(crate) fn write_into(
    buffer: &mut [u8],
    args: fmt::Arguments<'_>,
) -> Result<usize, &'static str> {
    let capacity = buffer.len();
    let mut rest = &mut buffer[..];
    rest.write_fmt(args)
        .map_err(|_| "formatted time text overflowed its buffer")?;
    Ok(capacity - rest.len())
}

/// The ASCII text in `bytes`.
pub(crate) fn as_text(bytes: &[u8]) -> Result<&str, &'static str> {
    str::from_utf8(bytes).map_err(|_| "formatted time text is not UTF-8")
}

pub(crate) fn deserialize_count<'de, A, T, D>(deserializer: D) -> Result<T, D::Error>
where
    A: UnitAdapter,
    T: TimeValue,
    D: Deserializer<'de>,
{
    let visitor = CountVisitor::<T> {
        unit: A::UNIT,
        marker: PhantomData,
    };
    // serde has no "is self-describing" query; a human-readable format is
    // taken as one (JSON is), and a compact one is asked for exactly the
    // form written, since bincode cannot say what comes next.
    if deserializer.is_human_readable() {
        return deserializer.deserialize_any(visitor);
    }
    match A::FORM {
        Form::Integer if T::SIGNED => deserializer.deserialize_i64(visitor),
        Form::Integer => deserializer.deserialize_u64(visitor),
        Form::Float => deserializer.deserialize_f64(visitor),
        Form::Text => deserializer.deserialize_str(visitor),
    }
}

/// What a count should have been, for error messages.
enum Want {
    Number,
    Finite,
    NonNegative,
    InRange(&'static str),
}

struct Expect {
    unit: Unit,
    want: Want,
}

impl Expected for Expect {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let unit = self.unit.name;
        match self.want {
            Want::Number => write!(formatter, "a number of {}", unit),
            Want::Finite => write!(formatter, "a finite number of {}", unit),
            Want::NonNegative => write!(formatter, "a non-negative number of {}", unit),
            Want::InRange(name) => {
                write!(
                    formatter,
                    "a number of {} within the range of {}",
                    unit, name
                )
            }
        }
    }
}

struct CountVisitor<T> {
    unit: Unit,
    marker: PhantomData<T>,
}

impl<T: TimeValue> CountVisitor<T> {
    fn error<E: de::Error>(&self, unexpected: Unexpected<'_>, want: Want) -> E {
        E::invalid_value(
            unexpected,
            &Expect {
                unit: self.unit,
                want,
            },
        )
    }

    /// The value for a count that is below zero when `negative` and is
    /// `nanos` nanoseconds (`None` when that overflowed), or what is wrong
    /// with it.
    fn check(negative: bool, nanos: Option<i128>) -> Result<T, Want> {
        if negative && !T::SIGNED {
            return Err(Want::NonNegative);
        }
        nanos.and_then(T::from_nanos).ok_or(Want::InRange(T::NAME))
    }

    fn finish<E: de::Error>(
        &self,
        negative: bool,
        nanos: Option<i128>,
        unexpected: Unexpected<'_>,
    ) -> Result<T, E> {
        Self::check(negative, nanos).map_err(|want| self.error(unexpected, want))
    }

    /// `finish` for a 128-bit count, which serde has no `Unexpected` for:
    /// its text is only made for the error.
    fn finish_wide<E: de::Error>(
        &self,
        negative: bool,
        nanos: Option<i128>,
        shown: impl fmt::Display,
    ) -> Result<T, E> {
        Self::check(negative, nanos).map_err(|want| {
            let shown = shown.to_string();
            self.error(Unexpected::Other(&shown), want)
        })
    }
}

impl<'de, T: TimeValue> Visitor<'de> for CountVisitor<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(
            formatter,
            "a number of {} (an integer, a float or a decimal string)",
            self.unit.name
        )
    }

    fn visit_i64<E: de::Error>(self, value: i64) -> Result<T, E> {
        let nanos = i128::from(value) * self.unit.nanos();
        self.finish(value < 0, Some(nanos), Unexpected::Signed(value))
    }

    fn visit_u64<E: de::Error>(self, value: u64) -> Result<T, E> {
        let nanos = i128::from(value) * self.unit.nanos();
        self.finish(false, Some(nanos), Unexpected::Unsigned(value))
    }

    fn visit_i128<E: de::Error>(self, value: i128) -> Result<T, E> {
        let nanos = value.checked_mul(self.unit.nanos());
        self.finish_wide(value < 0, nanos, value)
    }

    fn visit_u128<E: de::Error>(self, value: u128) -> Result<T, E> {
        let nanos = i128::try_from(value)
            .ok()
            .and_then(|value| value.checked_mul(self.unit.nanos()));
        self.finish_wide(false, nanos, value)
    }

    fn visit_f64<E: de::Error>(self, value: f64) -> Result<T, E> {
        if !value.is_finite() {
            return Err(self.error(Unexpected::Float(value), Want::Finite));
        }
        let nanos = float_to_nanos(value, self.unit);
        self.finish(value < 0.0, nanos, Unexpected::Float(value))
    }

    fn visit_str<E: de::Error>(self, value: &str) -> Result<T, E> {
        // Junk can be long: the error quotes its start.
        match parse_decimal(value, self.unit) {
            Some((negative, nanos)) => Self::check(negative, nanos)
                .map_err(|want| self.error(Unexpected::Str(&excerpt(value)), want)),
            None => Err(self.error(Unexpected::Str(&excerpt(value)), Want::Number)),
        }
    }

    fn visit_bytes<E: de::Error>(self, value: &[u8]) -> Result<T, E> {
        match str::from_utf8(value) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(E::invalid_type(Unexpected::Bytes(value), &self)),
        }
    }
}

/// The exact value of the finite float `value` counted in `unit`, in
/// nanoseconds rounded to the nearest (ties away from zero); `None` when it
/// exceeds `i128`.
fn float_to_nanos(value: f64, unit: Unit) -> Option<i128> {
    let bits = value.to_bits();
    let negative = bits >> 63 != 0;
    let exponent_bits = ((bits >> 52) & 0x7ff) as i32;
    let fraction = (bits & ((1u64 << 52) - 1)) as i128;
    // value = mantissa * 2^exponent, exactly.
    let (mantissa, exponent) = if exponent_bits == 0 {
        (fraction, -1074)
    } else {
        (fraction | (1i128 << 52), exponent_bits - 1075)
    };
    // Below 2^53 * 10^9 < 2^83: no overflow.
    let scaled = mantissa * unit.nanos();
    let magnitude = if exponent >= 0 {
        if scaled == 0 {
            0
        } else if exponent > 126 {
            return None;
        } else {
            scaled.checked_mul(1i128 << exponent)?
        }
    } else {
        let shift = -exponent;
        if shift > 100 {
            // scaled / 2^shift is below 2^-17: rounds to zero.
            0
        } else {
            let quotient = scaled >> shift;
            let remainder = scaled & ((1i128 << shift) - 1);
            if remainder >= 1i128 << (shift - 1) {
                quotient + 1
            } else {
                quotient
            }
        }
    };
    Some(if negative { -magnitude } else { magnitude })
}

/// Reads decimal text (`1500`, `-1.5`, `+.5`, `1.5e3`, `15E-1`) as a count of
/// `unit`, with exact decimal arithmetic on its digits. Returns whether the
/// value is below zero and its nanoseconds, rounded to the nearest (ties away
/// from zero; `None` when that exceeds `i128`); `None` when the text is not a
/// number.
fn parse_decimal(text: &str, unit: Unit) -> Option<Signed> {
    let bytes = text.as_bytes();
    let (minus, rest) = match bytes.split_first() {
        Some((b'-', rest)) => (true, rest),
        Some((b'+', rest)) => (false, rest),
        _ => (false, bytes),
    };
    let (int_digits, rest) = split_digits(rest);
    let (frac_digits, rest) = match rest.split_first() {
        Some((b'.', after)) => split_digits(after),
        _ => (&rest[..0], rest),
    };
    if int_digits.is_empty() && frac_digits.is_empty() {
        return None;
    }
    let exponent = match rest.split_first() {
        None => 0,
        Some((b'e' | b'E', after)) => parse_exponent(after)?,
        Some(_) => return None,
    };

    let digits = || {
        int_digits
            .iter()
            .chain(frac_digits)
            .map(|digit| i128::from(digit - b'0'))
    };
    let leading_zeros = digits().take_while(|&digit| digit == 0).count();
    let significant = int_digits.len() + frac_digits.len() - leading_zeros;
    if significant == 0 {
        return Some((false, Some(0)));
    }
    // value = D * 10^power nanoseconds, D the significant digits as an integer.
    let power = exponent + i64::from(unit.digits) - frac_digits.len() as i64;
    let magnitude = if power >= 0 {
        // 10^38 < i128::MAX < 10^39.
        if significant as i64 + power > 39 {
            None
        } else {
            let value = accumulate(digits().skip(leading_zeros));
            value.and_then(|value| value.checked_mul(10i128.pow(power as u32)))
        }
    } else {
        let keep = significant as i64 + power;
        if keep < 0 {
            // Below a tenth of a nanosecond.
            Some(0)
        } else {
            let keep = keep as usize;
            let kept = accumulate(digits().skip(leading_zeros).take(keep));
            let next = digits().nth(leading_zeros + keep).unwrap_or(0);
            kept.and_then(|kept| {
                if next >= 5 {
                    kept.checked_add(1)
                } else {
                    Some(kept)
                }
            })
        }
    };
    let signed = magnitude.map(|magnitude| if minus { -magnitude } else { magnitude });
    Some((minus, signed))
}

/// Whether a count is below zero, and its nanoseconds (`None`: beyond `i128`).
type Signed = (bool, Option<i128>);

/// Splits the leading ASCII digits off `bytes`.
fn split_digits(bytes: &[u8]) -> (&[u8], &[u8]) {
    let len = bytes
        .iter()
        .take_while(|byte| byte.is_ascii_digit())
        .count();
    bytes.split_at(len)
}

/// The digits as an integer; `None` on overflow.
fn accumulate(mut digits: impl Iterator<Item = i128>) -> Option<i128> {
    digits.try_fold(0i128, |value, digit| {
        value.checked_mul(10)?.checked_add(digit)
    })
}

/// An exponent's optional sign and digits, saturated far beyond any value a
/// count can have; `None` when it is not one.
fn parse_exponent(bytes: &[u8]) -> Option<i64> {
    const LIMIT: i64 = 1_000_000;
    let (minus, rest) = match bytes.split_first() {
        Some((b'-', rest)) => (true, rest),
        Some((b'+', rest)) => (false, rest),
        _ => (false, bytes),
    };
    let (digits, rest) = split_digits(rest);
    if digits.is_empty() || !rest.is_empty() {
        return None;
    }
    let value = digits.iter().fold(0i64, |value, digit| {
        (value * 10 + i64::from(digit - b'0')).min(LIMIT)
    });
    Some(if minus { -value } else { value })
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn decimal_text_is_exact() {
        let cases: &[(&str, Option<Signed>)] = &[
            ("1500", Some((false, Some(1_500_000_000_000)))),
            ("1.5", Some((false, Some(1_500_000_000)))),
            ("-1.5", Some((true, Some(-1_500_000_000)))),
            ("1.5e3", Some((false, Some(1_500_000_000_000)))),
            ("15E-1", Some((false, Some(1_500_000_000)))),
            (".5", Some((false, Some(500_000_000)))),
            ("5.", Some((false, Some(5_000_000_000)))),
            ("+2", Some((false, Some(2_000_000_000)))),
            ("-0", Some((false, Some(0)))),
            ("0000.000", Some((false, Some(0)))),
            // Ties at the nanosecond go away from zero, on both sides.
            ("0.0000000005", Some((false, Some(1)))),
            ("-0.0000000005", Some((true, Some(-1)))),
            ("0.00000000049999", Some((false, Some(0)))),
            ("-0.00000000001", Some((true, Some(0)))),
            ("1e-300", Some((false, Some(0)))),
            (
                "0.000000000000000000000000000000000000000000001e45",
                Some((false, Some(1_000_000_000))),
            ),
            ("1e999999999999999", Some((false, None))),
            ("1e29", Some((false, Some(10i128.pow(38))))),
            ("2e29", Some((false, None))),
            ("", None),
            ("-", None),
            (".", None),
            ("e5", None),
            ("1e", None),
            ("1e+", None),
            ("1.5s", None),
            (" 1", None),
            ("1 ", None),
            ("0x10", None),
            ("NaN", None),
            ("inf", None),
            ("1_000", None),
            ("--1", None),
        ];
        for (text, expected) in cases {
            assert_eq!(&parse_decimal(text, SECONDS), expected, "{:?}", text);
        }
        assert_eq!(parse_decimal("1.5", NANOSECONDS), Some((false, Some(2))));
        assert_eq!(parse_decimal("-2.5", NANOSECONDS), Some((true, Some(-3))));
    }

    #[test]
    fn floats_are_read_by_their_exact_value() {
        let cases: &[(f64, Unit, Option<i128>)] = &[
            (1.5, SECONDS, Some(1_500_000_000)),
            (-1.5, SECONDS, Some(-1_500_000_000)),
            (0.0, SECONDS, Some(0)),
            (-0.0, SECONDS, Some(0)),
            // 0.1 is slightly above a tenth: still 100 ms to the nanosecond.
            (0.1, SECONDS, Some(100_000_000)),
            (1.25, MILLISECONDS, Some(1_250_000)),
            (5e-324, SECONDS, Some(0)),
            (2f64.powi(90), SECONDS, Some((1i128 << 90) * 1_000_000_000)),
            (2f64.powi(100), SECONDS, None),
            (f64::MAX, SECONDS, None),
            (-f64::MAX, MILLISECONDS, None),
            // Exact halves of the smallest unit tie away from zero.
            (0.5, NANOSECONDS, Some(1)),
            (-0.5, NANOSECONDS, Some(-1)),
            (2.5, NANOSECONDS, Some(3)),
            (0.49999999999999994, NANOSECONDS, Some(0)),
        ];
        for (value, unit, expected) in cases {
            assert_eq!(&float_to_nanos(*value, *unit), expected, "{:?}", value);
        }
    }
}
