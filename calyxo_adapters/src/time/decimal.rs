//! `SecsDecimal` and `MillisDecimal`: exact decimal counts, fraction
//! included, as strings.

use std::fmt;
use std::marker::PhantomData;
use std::str;

use serde::de::{self, Unexpected, Visitor};
use serde::ser::Error as _;
use serde::{Deserializer, Serializer};

use super::{as_text, write_into, CountVisitor, TimeValue, Unit, MILLISECONDS, SECONDS};
use crate::error_text::{excerpt, AtCharacter};
use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a duration or a point in time as the exact count of seconds
/// in a decimal string, fraction included and never rounded: `"2.5"`,
/// `"-0.000000001"`, `"90"`.
///
/// For every type of the time adapters (see [`Secs`](crate::Secs)); a point
/// in time counts from the Unix epoch, negative before it. The text has as
/// many fraction digits as the value needs, up to nine, and is a string in
/// every format.
///
/// From a compact format (bincode, MessagePack) reading takes that string;
/// from a human-readable one (JSON) also the other forms of the time
/// adapters: an integer, a float (by its exact binary value, to the nearest
/// nanosecond, as the other adapters read it) and decimal text with an
/// exponent (`"15e-1"`). Text with a nonzero digit finer than a nanosecond
/// (`"1.0000000001"`) is an error that names the digit's character, since it
/// could only be read by rounding; trailing zeros are fine.
/// [`Strict<SecsDecimal>`](crate::Strict) reads only decimal strings without
/// an exponent.
///
/// ```
/// use std::time::{Duration, SystemTime, UNIX_EPOCH};
/// use calyxo::{serde_as, SecsDecimal};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Trace {
///     #[serde_as(as = "SecsDecimal")]
///     took: Duration,
///     #[serde_as(as = "SecsDecimal")]
///     at: SystemTime,
/// }
///
/// let trace = Trace {
///     took: Duration::from_millis(2500),
///     at: UNIX_EPOCH - Duration::from_nanos(1),
/// };
/// let json = r#"{"took":"2.5","at":"-0.000000001"}"#;
/// assert_eq!(serde_json::to_string(&trace).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Trace>(json).unwrap(), trace);
/// assert_eq!(serde_json::from_str::<Trace>(r#"{"took":2.5,"at":"-1e-9"}"#).unwrap(), trace);
///
/// let err = serde_json::from_str::<Trace>(r#"{"took":"1.0000000001","at":0}"#).unwrap_err();
/// assert!(err.to_string().starts_with(
///     r#"the count "1.0000000001" has a digit finer than a nanosecond at character 12"#
/// ));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct SecsDecimal;

/// Serializes a duration or a point in time as the exact count of
/// milliseconds in a decimal string, fraction included and never rounded:
/// `"1500"`, `"0.25"`, `"-0.000001"`.
///
/// Otherwise the same as [`SecsDecimal`], in milliseconds.
///
/// ```
/// use std::time::Duration;
/// use calyxo::{serde_as, MillisDecimal};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Latency {
///     #[serde_as(as = "Vec<MillisDecimal>")]
///     samples: Vec<Duration>,
/// }
///
/// let latency = Latency { samples: vec![Duration::from_millis(1500), Duration::from_nanos(250_001)] };
/// let json = r#"{"samples":["1500","0.250001"]}"#;
/// assert_eq!(serde_json::to_string(&latency).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Latency>(json).unwrap(), latency);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct MillisDecimal;

macro_rules! decimal_adapter_impls {
    ($($adapter:ident: $unit:expr;)*) => {$(
        impl<T: TimeValue> SerializeAs<T> for $adapter {
            fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
            where
                S: Serializer,
            {
                serialize_decimal(source.to_nanos(), $unit, serializer)
            }
        }

        impl<'de, T: TimeValue> DeserializeAs<'de, T> for $adapter {
            fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_decimal($unit, deserializer)
            }
        }
    )*};
}

decimal_adapter_impls! {
    SecsDecimal: SECONDS;
    MillisDecimal: MILLISECONDS;
}

fn serialize_decimal<S: Serializer>(
    nanos: i128,
    unit: Unit,
    serializer: S,
) -> Result<S::Ok, S::Error> {
    // The sign, 39 digits and the point.
    let mut buffer = [0u8; 48];
    let len = write_into(&mut buffer, format_args!("{}", Decimal { nanos, unit }))
        .map_err(S::Error::custom)?;
    serializer.serialize_str(as_text(&buffer[..len]).map_err(S::Error::custom)?)
}

/// A count of nanoseconds shown exactly in `unit`.
struct Decimal {
    nanos: i128,
    unit: Unit,
}

impl fmt::Display for Decimal {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let per_unit = self.unit.nanos() as u128;
        let magnitude = self.nanos.unsigned_abs();
        let sign = if self.nanos < 0 { "-" } else { "" };
        let (whole, mut fraction) = (magnitude / per_unit, magnitude % per_unit);
        if fraction == 0 {
            return write!(formatter, "{}{}", sign, whole);
        }
        let mut width = self.unit.digits as usize;
        while fraction % 10 == 0 {
            fraction /= 10;
            width -= 1;
        }
        write!(
            formatter,
            "{}{}.{:0width$}",
            sign,
            whole,
            fraction,
            width = width
        )
    }
}

fn deserialize_decimal<'de, T, D>(unit: Unit, deserializer: D) -> Result<T, D::Error>
where
    T: TimeValue,
    D: Deserializer<'de>,
{
    let visitor = DecimalVisitor::<T> {
        counts: CountVisitor {
            unit,
            marker: PhantomData,
        },
    };
    if deserializer.is_human_readable() {
        deserializer.deserialize_any(visitor)
    } else {
        deserializer.deserialize_str(visitor)
    }
}

/// Reads what the unit adapters read, refusing text it would have to round.
struct DecimalVisitor<T> {
    counts: CountVisitor<T>,
}

impl<'de, T: TimeValue> Visitor<'de> for DecimalVisitor<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(
            formatter,
            "an exact decimal string of {}",
            self.counts.unit.name
        )
    }

    fn visit_i64<E: de::Error>(self, value: i64) -> Result<T, E> {
        self.counts.visit_i64(value)
    }

    fn visit_u64<E: de::Error>(self, value: u64) -> Result<T, E> {
        self.counts.visit_u64(value)
    }

    fn visit_i128<E: de::Error>(self, value: i128) -> Result<T, E> {
        self.counts.visit_i128(value)
    }

    fn visit_u128<E: de::Error>(self, value: u128) -> Result<T, E> {
        self.counts.visit_u128(value)
    }

    fn visit_f64<E: de::Error>(self, value: f64) -> Result<T, E> {
        self.counts.visit_f64(value)
    }

    fn visit_str<E: de::Error>(self, text: &str) -> Result<T, E> {
        exact_text(self.counts, text)
    }

    fn visit_bytes<E: de::Error>(self, bytes: &[u8]) -> Result<T, E> {
        match str::from_utf8(bytes) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(E::invalid_type(Unexpected::Bytes(bytes), &self)),
        }
    }
}

/// Reads decimal text that needs no rounding to the nanosecond.
pub(super) fn exact_text<T: TimeValue, E: de::Error>(
    counts: CountVisitor<T>,
    text: &str,
) -> Result<T, E> {
    if let Some(at) = finer_than_nanos(text, counts.unit.digits) {
        return Err(E::custom(format_args!(
            "the count {:?} has a digit finer than a nanosecond {}",
            excerpt(text),
            AtCharacter::of(text, at)
        )));
    }
    // Exact text reads to the same value rounded or not.
    counts.visit_str(text)
}

/// The byte offset of the last nonzero digit of decimal text (`-1.5e3`) that
/// stands for less than a nanosecond when the text counts units of
/// 10^`unit_digits` nanoseconds; `None` when there is none, or when the text
/// is not a number (which the count reader reports).
fn finer_than_nanos(text: &str, unit_digits: u32) -> Option<usize> {
    let bytes = text.as_bytes();
    let int_start = match bytes.first() {
        Some(b'-' | b'+') => 1,
        _ => 0,
    };
    let digits_from = |at: usize| {
        at + bytes[at..]
            .iter()
            .take_while(|byte| byte.is_ascii_digit())
            .count()
    };
    let int_end = digits_from(int_start);
    let mut at = int_end;
    let (frac_start, frac_end) = if bytes.get(at) == Some(&b'.') {
        let end = digits_from(at + 1);
        (at + 1, end)
    } else {
        (at, at)
    };
    at = frac_end;
    let exponent: i64 = match bytes.get(at) {
        None => 0,
        Some(b'e' | b'E') => {
            let rest = &text[at + 1..];
            let digits = rest.strip_prefix(&['-', '+'][..]).unwrap_or(rest);
            if digits.is_empty() || !digits.bytes().all(|byte| byte.is_ascii_digit()) {
                return None;
            }
            // Saturated far beyond the digits any text has.
            let value = digits.bytes().fold(0i64, |value, digit| {
                (value * 10 + i64::from(digit - b'0')).min(1 << 40)
            });
            if rest.starts_with('-') {
                -value
            } else {
                value
            }
        }
        Some(_) => return None,
    };
    // Digits at or after this fraction position count below a nanosecond.
    let finest = i64::from(unit_digits) + exponent;
    // The digits, integer and fraction, each with its place below the
    // point: integer digits have places <= 0.
    let int_digits = (int_start..int_end).map(|i| (i, -((int_end - 1 - i) as i64)));
    let frac_digits = (frac_start..frac_end).map(|i| (i, (i - frac_start) as i64 + 1));
    int_digits
        .chain(frac_digits)
        .rev()
        .find(|&(i, place)| place > finest && bytes[i] != b'0')
        .map(|(i, _)| i)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn counts_are_written_exactly() {
        let cases: &[(i128, Unit, &str)] = &[
            (2_500_000_000, SECONDS, "2.5"),
            (-1, SECONDS, "-0.000000001"),
            (1_500_000_000, MILLISECONDS, "1500"),
            (0, SECONDS, "0"),
            (-90_000_000_000, SECONDS, "-90"),
            (1_000_000_001, SECONDS, "1.000000001"),
            (250_001, MILLISECONDS, "0.250001"),
            (
                i128::MIN,
                SECONDS,
                "-170141183460469231731687303715.884105728",
            ),
        ];
        for (nanos, unit, want) in cases {
            let shown = Decimal {
                nanos: *nanos,
                unit: *unit,
            };
            assert_eq!(shown.to_string(), *want);
        }
    }

    #[test]
    fn digits_finer_than_a_nanosecond_are_found() {
        let cases: &[(&str, u32, Option<usize>)] = &[
            ("1.000000001", 9, None),
            ("1.0000000010", 9, None),
            ("1.0000000001", 9, Some(11)),
            ("-0.00000000015", 9, Some(13)),
            ("1.000001", 6, None),
            ("1.0000001", 6, Some(8)),
            ("1e-9", 9, None),
            ("1e-10", 9, Some(0)),
            ("15e-10", 9, Some(1)),
            ("10e-10", 9, None),
            ("1.5e-9", 9, Some(2)),
            ("0.0000000001e1", 9, None),
            ("1500", 0, None),
            ("1e-99999999999999", 9, Some(0)),
            // Not numbers: left to the count reader.
            ("1.5s", 9, None),
            ("", 9, None),
            ("1e", 9, None),
        ];
        for (text, digits, want) in cases {
            assert_eq!(finer_than_nanos(text, *digits), *want, "{:?}", text);
        }
    }
}
