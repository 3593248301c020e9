//! `HumanDuration`: durations as text of whole units, `1h 30m`.

use std::fmt;
use std::marker::PhantomData;
use std::str;

use serde::de::{self, Unexpected, Visitor};
use serde::ser::Error as _;
use serde::{Deserializer, Serializer};

use super::{as_text, write_into, TimeValue};
use crate::error_text::{excerpt, AtCharacter};
use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a duration as text of whole units from the largest down,
/// separated by spaces: `1h 30m`, `2s 500ms`, `1d 2h`, `0s`, `1ns`, and a
/// leading `-` for a negative one (`-1m 5s`).
///
/// For [`std::time::Duration`]; with the `chrono` and `time` features also
/// `chrono::Duration` and `time::Duration`, which may be negative. The units
/// are `d` (86400 s), `h`, `m`, `s`, `ms`, `us` and `ns`.
///
/// Reading takes that text, the same without spaces (`1h30m`), the units
/// `min` for `m` and `µs` for `us`, and a decimal of a single unit
/// (`2.5s`, `0.5h`, `1.25d`), exact to the nanosecond. Units are lowercase
/// and go from the largest down, each at most once; a count may exceed the
/// next unit (`90m`). A decimal in a text of more than one part, a fraction
/// finer than a nanosecond (`0.5ns`), an unknown unit, a number without a
/// unit, a negative `std::time::Duration`, a value the type cannot hold and
/// anything else is an error that names the character where it is. The form
/// is a string in every format.
///
/// ```
/// use std::time::Duration;
/// use calyxo::{serde_as, HumanDuration};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Job {
///     #[serde_as(as = "HumanDuration")]
///     timeout: Duration,
///     #[serde_as(as = "Vec<HumanDuration>")]
///     backoff: Vec<Duration>,
/// }
///
/// let job = Job {
///     timeout: Duration::from_secs(5400),
///     backoff: vec![Duration::from_millis(2500), Duration::ZERO, Duration::from_nanos(1)],
/// };
/// let json = r#"{"timeout":"1h 30m","backoff":["2s 500ms","0s","1ns"]}"#;
/// assert_eq!(serde_json::to_string(&job).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Job>(json).unwrap(), job);
///
/// let read: Job = serde_json::from_str(r#"{"timeout":"1h30min","backoff":["2.5s","0.5h"]}"#).unwrap();
/// assert_eq!(read.timeout, Duration::from_secs(5400));
/// assert_eq!(read.backoff, [Duration::from_millis(2500), Duration::from_secs(1800)]);
///
/// let err = serde_json::from_str::<Job>(r#"{"timeout":"1h 30x","backoff":[]}"#).unwrap_err();
/// assert!(err.to_string().starts_with(r#"invalid duration "1h 30x": unknown unit "x" at character 6"#));
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct HumanDuration;

/// The types `HumanDuration` handles: the durations among the time values.
pub(crate) trait DurationValue: TimeValue {}

impl DurationValue for std::time::Duration {}
#[cfg(feature = "chrono")]
impl DurationValue for chrono::Duration {}
#[cfg(feature = "time")]
impl DurationValue for time::Duration {}

const NANOS_PER_DAY: i128 = 86_400 * 1_000_000_000;

/// The units written, from the largest down: name and nanoseconds.
const UNITS: [(&str, i128); 7] = [
    ("d", NANOS_PER_DAY),
    ("h", 3_600 * 1_000_000_000),
    ("m", 60 * 1_000_000_000),
    ("s", 1_000_000_000),
    ("ms", 1_000_000),
    ("us", 1_000),
    ("ns", 1),
];

/// The index in [`UNITS`] of a unit's name as read.
fn unit_index(name: &str) -> Option<usize> {
    Some(match name {
        "d" => 0,
        "h" => 1,
        "m" | "min" => 2,
        "s" => 3,
        "ms" => 4,
        // The micro sign and the Greek letter mu look the same.
        "us" | "\u{b5}s" | "\u{3bc}s" => 5,
        "ns" => 6,
        _ => return None,
    })
}

impl<T: DurationValue> SerializeAs<T> for HumanDuration {
    fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        // Seven parts of at most 23 characters and a sign.
        let mut buffer = [0u8; 192];
        let len = write_into(&mut buffer, format_args!("{}", Human(source.to_nanos())))
            .map_err(S::Error::custom)?;
        serializer.serialize_str(as_text(&buffer[..len]).map_err(S::Error::custom)?)
    }
}

/// A count of nanoseconds shown in whole units.
struct Human(i128);

impl fmt::Display for Human {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        if self.0 == 0 {
            return formatter.write_str("0s");
        }
        if self.0 < 0 {
            formatter.write_str("-")?;
        }
        let mut rest = self.0.unsigned_abs();
        let mut first = true;
        for (name, nanos) in UNITS {
            let nanos = nanos as u128;
            let count = rest / nanos;
            rest %= nanos;
            if count != 0 {
                let space = if first { "" } else { " " };
                write!(formatter, "{}{}{}", space, count, name)?;
                first = false;
            }
        }
        Ok(())
    }
}

impl<'de, T: DurationValue> DeserializeAs<'de, T> for HumanDuration {
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_str(HumanVisitor(PhantomData))
    }
}

struct HumanVisitor<T>(PhantomData<T>);

impl<'de, T: DurationValue> Visitor<'de> for HumanVisitor<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a duration text such as \"1h 30m\"")
    }

    fn visit_str<E: de::Error>(self, text: &str) -> Result<T, E> {
        let fail = |problem: Problem, at: usize| {
            E::custom(format_args!(
                "invalid duration {:?}: {} {}",
                excerpt(text),
                problem,
                AtCharacter::of(text, at)
            ))
        };
        let (negative, nanos) = parse(text).map_err(|(problem, at)| fail(problem, at))?;
        if negative && nanos != 0 && !T::SIGNED {
            return Err(fail(Problem::Negative(T::NAME), 0));
        }
        let nanos = if negative { -nanos } else { nanos };
        T::from_nanos(nanos).ok_or_else(|| {
            E::custom(format_args!(
                "the duration {:?} is outside the range of {}",
                excerpt(text),
                T::NAME
            ))
        })
    }

    fn visit_bytes<E: de::Error>(self, bytes: &[u8]) -> Result<T, E> {
        match str::from_utf8(bytes) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(E::invalid_type(Unexpected::Bytes(bytes), &self)),
        }
    }
}

/// What is wrong with a duration text, at a byte offset.
#[derive(Debug, Clone, PartialEq)]
enum Problem {
    Empty,
    Number,
    Unit,
    UnknownUnit(String),
    Order(&'static str),
    DecimalInParts,
    TooFine,
    TooLarge,
    Negative(&'static str),
}

impl fmt::Display for Problem {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Problem::Empty => formatter.write_str("the text is empty"),
            Problem::Number => formatter.write_str("expected a number"),
            Problem::Unit => {
                formatter.write_str("expected a unit (d, h, m or min, s, ms, us or \u{b5}s, ns)")
            }
            Problem::UnknownUnit(unit) => write!(formatter, "unknown unit {:?}", unit),
            Problem::Order(unit) => write!(
                formatter,
                "{:?} follows a unit no larger (units go from the largest down, each once)",
                unit
            ),
            Problem::DecimalInParts => {
                formatter.write_str("a decimal is allowed only in a duration of one part")
            }
            Problem::TooFine => formatter.write_str("the fraction is finer than a nanosecond"),
            Problem::TooLarge => formatter.write_str("the duration is too large"),
            Problem::Negative(name) => write!(formatter, "a {} cannot be negative", name),
        }
    }
}

/// Reads a duration text: whether it has a leading `-`, and its magnitude in
/// nanoseconds; or the problem and its byte offset.
fn parse(text: &str) -> Result<(bool, i128), (Problem, usize)> {
    let bytes = text.as_bytes();
    if bytes.is_empty() {
        return Err((Problem::Empty, 0));
    }
    let negative = bytes[0] == b'-';
    let mut at = usize::from(negative);
    let mut total: i128 = 0;
    // The index of the last unit read, and where a decimal was.
    let mut last_unit: Option<usize> = None;
    let mut decimal_at: Option<usize> = None;
    let mut parts = 0;
    loop {
        let start = at;
        let int_end = digits_end(bytes, at);
        if int_end == at {
            return Err((Problem::Number, at));
        }
        let mut frac = &bytes[at..at];
        at = int_end;
        if bytes.get(at) == Some(&b'.') {
            let frac_end = digits_end(bytes, at + 1);
            if frac_end == at + 1 {
                return Err((Problem::Number, at + 1));
            }
            frac = &bytes[at + 1..frac_end];
            decimal_at = decimal_at.or(Some(start));
            at = frac_end;
        }
        let unit_start = at;
        let unit_len = text[at..]
            .char_indices()
            .find(|&(_, c)| !(c.is_alphabetic()))
            .map_or(text.len() - at, |(offset, _)| offset);
        if unit_len == 0 {
            return Err((Problem::Unit, at));
        }
        let unit_name = &text[at..at + unit_len];
        let unit = unit_index(unit_name)
            .ok_or_else(|| (Problem::UnknownUnit(unit_name.to_string()), unit_start))?;
        if last_unit.map_or(false, |last| unit <= last) {
            return Err((Problem::Order(UNITS[unit].0), unit_start));
        }
        last_unit = Some(unit);
        at += unit_len;
        parts += 1;

        let nanos = UNITS[unit].1;
        let whole = accumulate(&bytes[start..int_end])
            .and_then(|count| count.checked_mul(nanos))
            .ok_or((Problem::TooLarge, start))?;
        let fraction =
            fraction_nanos(frac, nanos).map_err(|digit| (Problem::TooFine, int_end + 1 + digit))?;
        total = whole
            .checked_add(fraction)
            .and_then(|part| total.checked_add(part))
            .ok_or((Problem::TooLarge, start))?;

        if parts > 1 {
            if let Some(decimal) = decimal_at {
                return Err((Problem::DecimalInParts, decimal));
            }
        }
        match bytes.get(at) {
            None => return Ok((negative, total)),
            Some(b' ') => at += 1,
            Some(_) => {}
        }
    }
}

/// The end of the ASCII digits that start at `at`.
fn digits_end(bytes: &[u8], at: usize) -> usize {
    at + bytes[at.min(bytes.len())..]
        .iter()
        .take_while(|byte| byte.is_ascii_digit())
        .count()
}

/// The digits as an integer; `None` on overflow.
fn accumulate(digits: &[u8]) -> Option<i128> {
    digits.iter().try_fold(0i128, |value, digit| {
        value.checked_mul(10)?.checked_add(i128::from(digit - b'0'))
    })
}

/// The nanoseconds of the fraction `0.digits` of a unit of `unit_nanos`, or
/// the index of its last digit when it is not a whole number of
/// nanoseconds.
fn fraction_nanos(digits: &[u8], unit_nanos: i128) -> Result<i128, usize> {
    let significant = digits
        .iter()
        .rposition(|&digit| digit != b'0')
        .map_or(0, |last| last + 1);
    let digits = &digits[..significant];
    // A unit is at most 2^16 * 3^3 * 5^11 nanoseconds: a fraction of more
    // than 16 significant decimals is never whole.
    if digits.len() > 16 {
        return Err(significant - 1);
    }
    let value = accumulate(digits).ok_or(significant.saturating_sub(1))?;
    let scale = 10i128.pow(digits.len() as u32);
    let scaled = value * unit_nanos;
    if scaled % scale != 0 {
        return Err(significant - 1);
    }
    Ok(scaled / scale)
}

#[cfg(test)]
mod tests {
    use super::*;

    const S: i128 = 1_000_000_000;

    #[test]
    fn texts_read_exactly() {
        let cases: &[(&str, (bool, i128))] = &[
            ("0s", (false, 0)),
            ("1ns", (false, 1)),
            ("1h 30m", (false, 5400 * S)),
            ("1h30m", (false, 5400 * S)),
            ("1h30min", (false, 5400 * S)),
            ("2s 500ms", (false, 2 * S + S / 2)),
            ("1d 2h", (false, 93_600 * S)),
            ("-1m 5s", (true, 65 * S)),
            ("90m", (false, 5400 * S)),
            ("2.5s", (false, 2 * S + S / 2)),
            ("0.5h", (false, 1800 * S)),
            ("1.000000001s", (false, S + 1)),
            ("1.50000000000000000000000s", (false, S + S / 2)),
            ("0.000001d", (false, 86_400_000)),
            ("1\u{b5}s", (false, 1000)),
            ("1d 1h 1m 1s 1ms 1us 1ns", (false, 90_061_001_001_001)),
        ];
        for (text, want) in cases {
            assert_eq!(parse(text), Ok(*want), "{:?}", text);
        }
    }

    #[test]
    fn problems_name_their_place() {
        let cases: &[(&str, Problem, usize)] = &[
            ("", Problem::Empty, 0),
            ("-", Problem::Number, 1),
            ("h", Problem::Number, 0),
            ("+1s", Problem::Number, 0),
            (" 1s", Problem::Number, 0),
            ("1s ", Problem::Number, 3),
            ("1h  2m", Problem::Number, 3),
            ("1", Problem::Unit, 1),
            ("1 s", Problem::Unit, 1),
            ("1.s", Problem::Number, 2),
            ("1H", Problem::UnknownUnit("H".into()), 1),
            ("1sec", Problem::UnknownUnit("sec".into()), 1),
            ("1s 1h", Problem::Order("h"), 4),
            ("1m 1min", Problem::Order("m"), 4),
            ("1.5h 2m", Problem::DecimalInParts, 0),
            ("1h 2.5m", Problem::DecimalInParts, 3),
            ("0.5ns", Problem::TooFine, 2),
            ("1.0000000015s", Problem::TooFine, 11),
            ("0.00000000000000000001d", Problem::TooFine, 21),
            ("999999999999999999999999999999d", Problem::TooLarge, 0),
            ("1s-1s", Problem::Number, 2),
            // The same unit in two spellings.
            ("7us 3\u{b5}s", Problem::Order("us"), 5),
        ];
        for (text, problem, at) in cases {
            assert_eq!(parse(text), Err((problem.clone(), *at)), "{:?}", text);
        }
    }

    #[test]
    fn writing_uses_whole_units_from_the_largest() {
        let cases: &[(i128, &str)] = &[
            (0, "0s"),
            (1, "1ns"),
            (5400 * S, "1h 30m"),
            (2 * S + S / 2, "2s 500ms"),
            (93_600 * S, "1d 2h"),
            (-65 * S, "-1m 5s"),
            (90_061_001_001_001, "1d 1h 1m 1s 1ms 1us 1ns"),
        ];
        for (nanos, want) in cases {
            assert_eq!(Human(*nanos).to_string(), *want);
        }
        // Beyond every duration type, and still within the buffer.
        assert!(Human(i128::MIN).to_string().len() < 192);
    }
}
