//! RFC 3339 text (`2024-02-29T12:34:56.5+02:00`) and the proleptic Gregorian
//! calendar arithmetic behind it.

use std::fmt;
use std::marker::PhantomData;
use std::str;

use serde::de::{self, Visitor};
use serde::ser::Error as _;
use serde::{Deserializer, Serializer};

use super::{as_text, write_into, DateTimeValue, NANOS_PER_SEC};
use crate::error_text::{excerpt, AtCharacter};

const SECS_PER_DAY: i128 = 86_400;

/// An instant and the offset it is shown in.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub(crate) struct Moment {
    /// Whole seconds from the Unix epoch, in UTC; a leap second counts as
    /// the second before it (23:59:59).
    pub(crate) secs: i128,
    /// Nanoseconds into that second (or into the leap second), below 10^9.
    pub(crate) nanos: u32,
    /// Whether this is a leap second, which follows the second `secs`. Only
    /// the one after 23:59:59 UTC (`23:59:60`) has RFC 3339 text.
    pub(crate) leap: bool,
    /// Offset from UTC in seconds, east positive.
    pub(crate) offset: i32,
}

impl Moment {
    /// The instant `nanos` nanoseconds from the epoch, in UTC.
    pub(crate) fn from_nanos(nanos: i128, offset: i32) -> Moment {
        Moment {
            secs: nanos.div_euclid(NANOS_PER_SEC),
            nanos: nanos.rem_euclid(NANOS_PER_SEC) as u32,
            leap: false,
            offset,
        }
    }

    /// Nanoseconds from the epoch; a leap second is the last nanosecond
    /// before the next day.
    pub(crate) fn clamped_nanos(&self) -> i128 {
        let nanos = if self.leap {
            NANOS_PER_SEC - 1
        } else {
            i128::from(self.nanos)
        };
        self.secs * NANOS_PER_SEC + nanos
    }
}

/// Days from 1970-01-01 to the given date of the proleptic Gregorian
/// calendar (negative before it). `month` is 1..=12.
pub(crate) fn days_from_civil(year: i64, month: u32, day: u32) -> i64 {
    // Years start in March, so that the leap day ends the year.
    let year = if month <= 2 { year - 1 } else { year };
    let era = year.div_euclid(400);
    let year_of_era = year.rem_euclid(400);
    let month_from_march = i64::from((month + 9) % 12);
    let day_of_year = (153 * month_from_march + 2) / 5 + i64::from(day) - 1;
    let day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    era * 146_097 + day_of_era - 719_468
}

/// The date `days` days from 1970-01-01: year, month 1..=12, day 1..=31.
pub(crate) fn civil_from_days(days: i64) -> (i64, u32, u32) {
    let days = days + 719_468;
    let era = days.div_euclid(146_097);
    let day_of_era = days.rem_euclid(146_097);
    let year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36_524 - day_of_era / 146_096) / 365;
    let day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    let month_from_march = (5 * day_of_year + 2) / 153;
    let day = (day_of_year - (153 * month_from_march + 2) / 5 + 1) as u32;
    let month = ((month_from_march + 2) % 12 + 1) as u32;
    let year = era * 400 + year_of_era + i64::from(month <= 2);
    (year, month, day)
}

pub(crate) fn is_leap_year(year: i64) -> bool {
    year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)
}

pub(crate) fn days_in_month(year: i64, month: u32) -> u32 {
    match month {
        2 if is_leap_year(year) => 29,
        2 => 28,
        4 | 6 | 9 | 11 => 30,
        _ => 31,
    }
}

const MONTH_NAMES: [&str; 12] = [
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
];

// ---------------------------------------------------------------- writing

/// Why a point in time has no RFC 3339 text.
enum WriteProblem {
    Year {
        name: &'static str,
        year: i64,
    },
    /// A leap second after another second than 23:59:59 UTC, given as
    /// seconds into its UTC day.
    LeapSecond {
        name: &'static str,
        after: u32,
    },
    OffsetSeconds(i32),
    OffsetRange(i32),
    Buffer(&'static str),
}

impl fmt::Display for WriteProblem {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            WriteProblem::Year { name, year } => write!(
                formatter,
                "the {} falls in the year {}, outside the years 0000 to 9999 that RFC 3339 text can hold",
                name, year
            ),
            WriteProblem::LeapSecond { name, after } => write!(
                formatter,
                "the {} is a leap second after {:02}:{:02}:{:02} UTC, which RFC 3339 text cannot place: its leap seconds follow 23:59:59 UTC",
                name,
                after / 3600,
                after / 60 % 60,
                after % 60
            ),
            WriteProblem::OffsetSeconds(offset) => write!(
                formatter,
                "the offset {} has seconds, which RFC 3339 text cannot hold",
                ShowOffset(offset)
            ),
            WriteProblem::OffsetRange(offset) => write!(
                formatter,
                "the offset {} is beyond the ±23:59 that RFC 3339 text can hold",
                ShowOffset(offset)
            ),
            WriteProblem::Buffer(problem) => formatter.write_str(problem),
        }
    }
}

/// An offset in seconds as `+hh:mm:ss`.
struct ShowOffset(i32);

impl fmt::Display for ShowOffset {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let sign = if self.0 < 0 { '-' } else { '+' };
        let abs = self.0.unsigned_abs();
        write!(
            formatter,
            "{}{:02}:{:02}:{:02}",
            sign,
            abs / 3600,
            abs / 60 % 60,
            abs % 60
        )
    }
}

/// The year of `local` (seconds from the epoch in the time's own offset)
/// when it is outside the years 0000 to 9999 that RFC 3339 text can hold.
fn year_outside(local: i128) -> Option<i64> {
    // The seconds of 0000-01-01T00:00:00 and 10000-01-01T00:00:00.
    let first = i128::from(days_from_civil(0, 1, 1)) * SECS_PER_DAY;
    let end = i128::from(days_from_civil(10_000, 1, 1)) * SECS_PER_DAY;
    if local >= first && local < end {
        return None;
    }
    let days = local.div_euclid(SECS_PER_DAY);
    // Far outside, the exact year matters less than not overflowing.
    let year = i64::try_from(days)
        .ok()
        .filter(|days| days.unsigned_abs() < 1 << 40)
        .map_or(if local < first { i64::MIN } else { i64::MAX }, |days| {
            civil_from_days(days).0
        });
    Some(year)
}

/// Where a time is shown: `UTC`, or its offset as `+hh:mm`.
struct ShowZone(i32);

impl fmt::Display for ShowZone {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        if self.0 == 0 {
            return formatter.write_str("UTC");
        }
        let sign = if self.0 < 0 { '-' } else { '+' };
        let minutes = self.0.unsigned_abs() / 60;
        write!(formatter, "{}{:02}:{:02}", sign, minutes / 60, minutes % 60)
    }
}

/// Writes `moment` as RFC 3339 text into `buffer`; returns the length.
fn format(moment: &Moment, name: &'static str, buffer: &mut [u8]) -> Result<usize, WriteProblem> {
    let offset = moment.offset;
    if offset % 60 != 0 {
        return Err(WriteProblem::OffsetSeconds(offset));
    }
    if offset.unsigned_abs() >= 24 * 3600 {
        return Err(WriteProblem::OffsetRange(offset));
    }
    let utc_second = moment.secs.rem_euclid(SECS_PER_DAY) as u32;
    if moment.leap && utc_second != 86_399 {
        return Err(WriteProblem::LeapSecond {
            name,
            after: utc_second,
        });
    }
    let local = moment.secs + i128::from(offset);
    if let Some(year) = year_outside(local) {
        return Err(WriteProblem::Year { name, year });
    }
    let days = local.div_euclid(SECS_PER_DAY) as i64;
    let second_of_day = local.rem_euclid(SECS_PER_DAY) as u32;
    let (year, month, day) = civil_from_days(days);
    let second = second_of_day % 60 + u32::from(moment.leap);
    let len = write_into(
        buffer,
        format_args!(
            "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}",
            year,
            month,
            day,
            second_of_day / 3600,
            second_of_day / 60 % 60,
            second
        ),
    )
    .map_err(WriteProblem::Buffer)?;
    let mut total = len;
    if moment.nanos != 0 {
        let mut fraction = moment.nanos;
        let mut width = 9;
        while fraction % 10 == 0 {
            fraction /= 10;
            width -= 1;
        }
        total += write_into(
            &mut buffer[total..],
            format_args!(".{:0width$}", fraction, width = width),
        )
        .map_err(WriteProblem::Buffer)?;
    }
    total += if offset == 0 {
        write_into(&mut buffer[total..], format_args!("Z"))
    } else {
        let sign = if offset < 0 { '-' } else { '+' };
        let minutes = offset.unsigned_abs() / 60;
        write_into(
            &mut buffer[total..],
            format_args!("{}{:02}:{:02}", sign, minutes / 60, minutes % 60),
        )
    }
    .map_err(WriteProblem::Buffer)?;
    Ok(total)
}

pub(crate) fn serialize<T, S>(value: &T, serializer: S) -> Result<S::Ok, S::Error>
where
    T: DateTimeValue,
    S: Serializer,
{
    // The longest text, 9999-12-31T23:59:60.999999999+23:59, has 35 bytes.
    let mut buffer = [0u8; 40];
    let len = format(&value.to_moment(), T::NAME, &mut buffer).map_err(S::Error::custom)?;
    serializer.serialize_str(as_text(&buffer[..len]).map_err(S::Error::custom)?)
}

// ---------------------------------------------------------------- reading

/// Why text is not an RFC 3339 date and time.
#[derive(Debug, PartialEq, Eq)]
pub(crate) enum ParseProblem {
    /// The text does not follow the grammar: what was expected, and the
    /// 0-based index of the character where. Everything before it was
    /// ASCII, so that is also its byte offset.
    Expected(&'static str, usize),
    Month(u32),
    Day {
        year: i64,
        month: u32,
        day: u32,
    },
    Hour(u32),
    Minute(u32),
    Second(u32),
    LeapSecond,
    OffsetHour(u32),
    OffsetMinute(u32),
}

impl fmt::Display for ParseProblem {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            ParseProblem::Expected(what, at) => {
                write!(
                    formatter,
                    "expected {} {}",
                    what,
                    AtCharacter::from_index(at)
                )
            }
            ParseProblem::Month(month) => write!(formatter, "month {} does not exist", month),
            ParseProblem::Day { year, month, day } => write!(
                formatter,
                "day {} does not exist in {} {:04}",
                day,
                MONTH_NAMES
                    .get((month as usize).wrapping_sub(1))
                    .unwrap_or(&"month"),
                year
            ),
            ParseProblem::Hour(hour) => write!(formatter, "hour {} does not exist", hour),
            ParseProblem::Minute(minute) => write!(formatter, "minute {} does not exist", minute),
            ParseProblem::Second(second) => write!(formatter, "second {} does not exist", second),
            ParseProblem::LeapSecond => {
                formatter.write_str("second 60 is a leap second, which only follows 23:59:59 UTC")
            }
            ParseProblem::OffsetHour(hour) => {
                write!(formatter, "the offset's hour {} does not exist", hour)
            }
            ParseProblem::OffsetMinute(minute) => {
                write!(formatter, "the offset's minute {} does not exist", minute)
            }
        }
    }
}

struct Cursor<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Cursor<'a> {
    fn peek(&self) -> Option<u8> {
        self.bytes.get(self.pos).copied()
    }

    fn fail<T>(&self, what: &'static str) -> Result<T, ParseProblem> {
        Err(ParseProblem::Expected(what, self.pos))
    }

    /// Exactly `count` digits as a number; an error points at the first.
    fn digits(&mut self, count: usize, what: &'static str) -> Result<u32, ParseProblem> {
        let start = self.pos;
        let mut value = 0;
        for _ in 0..count {
            match self.peek() {
                Some(digit @ b'0'..=b'9') => {
                    value = value * 10 + u32::from(digit - b'0');
                    self.pos += 1;
                }
                _ => {
                    self.pos = start;
                    return self.fail(what);
                }
            }
        }
        Ok(value)
    }

    /// One byte out of `accepted`; returns it.
    fn one_of(&mut self, accepted: &[u8], what: &'static str) -> Result<u8, ParseProblem> {
        match self.peek() {
            Some(byte) if accepted.contains(&byte) => {
                self.pos += 1;
                Ok(byte)
            }
            _ => self.fail(what),
        }
    }
}

/// Reads RFC 3339 text: `yyyy-mm-ddThh:mm:ss[.f…](Z|±hh:mm)`, `t` and `z`
/// in either case, and a space for the `T` (which RFC 3339 allows for
/// readability). Digits past the ninth fraction digit are dropped. With
/// `offset_free`, the offset may be left out and the time is taken as UTC.
pub(crate) fn parse(text: &str, offset_free: bool) -> Result<Moment, ParseProblem> {
    let mut cursor = Cursor {
        bytes: text.as_bytes(),
        pos: 0,
    };
    let year = i64::from(cursor.digits(4, "a four-digit year")?);
    cursor.one_of(b"-", "'-' after the year")?;
    let month = cursor.digits(2, "a two-digit month")?;
    cursor.one_of(b"-", "'-' after the month")?;
    let day = cursor.digits(2, "a two-digit day")?;
    cursor.one_of(b"Tt ", "'T' or a space between the date and the time")?;
    let hour = cursor.digits(2, "a two-digit hour")?;
    cursor.one_of(b":", "':' after the hour")?;
    let minute = cursor.digits(2, "two-digit minutes")?;
    cursor.one_of(b":", "':' after the minutes")?;
    let second = cursor.digits(2, "two-digit seconds")?;
    let mut nanos = 0;
    if cursor.peek() == Some(b'.') {
        cursor.pos += 1;
        let start = cursor.pos;
        while let Some(digit @ b'0'..=b'9') = cursor.peek() {
            if cursor.pos - start < 9 {
                nanos = nanos * 10 + u32::from(digit - b'0');
            }
            cursor.pos += 1;
        }
        let count = cursor.pos - start;
        if count == 0 {
            return cursor.fail("a digit after the decimal point");
        }
        for _ in count..9 {
            nanos *= 10;
        }
    }
    let offset = if offset_free && cursor.peek().is_none() {
        b'Z'
    } else {
        cursor.one_of(b"Zz+-", "an offset: 'Z', '+hh:mm' or '-hh:mm'")?
    };
    let offset_minutes = match offset {
        b'Z' | b'z' => 0,
        sign => {
            let offset_hour = cursor.digits(2, "a two-digit offset hour")?;
            cursor.one_of(b":", "':' in the offset")?;
            let offset_minute = cursor.digits(2, "two-digit offset minutes")?;
            if offset_hour > 23 {
                return Err(ParseProblem::OffsetHour(offset_hour));
            }
            if offset_minute > 59 {
                return Err(ParseProblem::OffsetMinute(offset_minute));
            }
            let minutes = (offset_hour * 60 + offset_minute) as i32;
            if sign == b'-' {
                -minutes
            } else {
                minutes
            }
        }
    };
    if cursor.pos != cursor.bytes.len() {
        return cursor.fail("the end of the text after the offset");
    }

    if !(1..=12).contains(&month) {
        return Err(ParseProblem::Month(month));
    }
    if day < 1 || day > days_in_month(year, month) {
        return Err(ParseProblem::Day { year, month, day });
    }
    if hour > 23 {
        return Err(ParseProblem::Hour(hour));
    }
    if minute > 59 {
        return Err(ParseProblem::Minute(minute));
    }
    if second > 60 {
        return Err(ParseProblem::Second(second));
    }
    let local_minute = (hour * 60 + minute) as i32;
    let leap = second == 60;
    if leap && (local_minute - offset_minutes).rem_euclid(24 * 60) != 24 * 60 - 1 {
        return Err(ParseProblem::LeapSecond);
    }
    let local = i128::from(days_from_civil(year, month, day)) * SECS_PER_DAY
        + i128::from(local_minute) * 60
        + i128::from(second.min(59));
    Ok(Moment {
        secs: local - i128::from(offset_minutes) * 60,
        nanos,
        leap,
        offset: offset_minutes * 60,
    })
}

pub(crate) fn deserialize<'de, T, D>(deserializer: D) -> Result<T, D::Error>
where
    T: DateTimeValue,
    D: Deserializer<'de>,
{
    deserializer.deserialize_str(Rfc3339Visitor(PhantomData))
}

struct Rfc3339Visitor<T>(PhantomData<T>);

impl<'de, T: DateTimeValue> Visitor<'de> for Rfc3339Visitor<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("an RFC 3339 date and time string")
    }

    fn visit_str<E: de::Error>(self, text: &str) -> Result<T, E> {
        // Junk can be long (and so can a fraction): errors quote the start.
        let moment = parse(text, T::READS_OFFSET_FREE_TEXT).map_err(|problem| {
            E::custom(format_args!(
                "invalid RFC 3339 date and time {:?}: {}",
                excerpt(text),
                problem
            ))
        })?;
        let value = T::from_moment(&moment).ok_or_else(|| {
            E::custom(format_args!(
                "the date and time {:?} is outside the range of {}",
                excerpt(text),
                T::NAME
            ))
        })?;
        // A type that keeps no offset holds the time in UTC, where text near
        // the ends of the years 0000 to 9999 can fall outside them; such a
        // value could not be written back, so it does not read either.
        let written = value.to_moment();
        if let Some(year) = year_outside(written.secs + i128::from(written.offset)) {
            return Err(E::custom(format_args!(
                "the date and time {:?} converts to the year {} in {}, outside the years 0000 to 9999 that RFC 3339 text can hold",
                excerpt(text),
                year,
                ShowZone(written.offset)
            )));
        }
        Ok(value)
    }

    fn visit_bytes<E: de::Error>(self, bytes: &[u8]) -> Result<T, E> {
        match str::from_utf8(bytes) {
            Ok(text) => self.visit_str(text),
            Err(_) => Err(E::invalid_type(de::Unexpected::Bytes(bytes), &self)),
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn calendar_round_trips_every_day_of_four_centuries_and_more() {
        // 0000-03-01 to 2400-03-01 and beyond, against a day-by-day walk.
        let mut days = days_from_civil(0, 1, 1);
        for year in 0..=2400 {
            for month in 1..=12 {
                for day in 1..=days_in_month(year, month) {
                    assert_eq!(days_from_civil(year, month, day), days);
                    assert_eq!(civil_from_days(days), (year, month, day));
                    days += 1;
                }
            }
        }
        assert_eq!(days_from_civil(1970, 1, 1), 0);
        assert_eq!(days_from_civil(2000, 3, 1), 11_017);
        assert_eq!(civil_from_days(-1), (1969, 12, 31));
        assert_eq!(civil_from_days(days_from_civil(-4, 2, 29)), (-4, 2, 29));
        assert_eq!(civil_from_days(days_from_civil(-1, 3, 1) - 1), (-1, 2, 28));
    }

    fn moment(secs: i128, nanos: u32, leap: bool, offset: i32) -> Moment {
        Moment {
            secs,
            nanos,
            leap,
            offset,
        }
    }

    #[test]
    fn parses_fields_offsets_and_fractions() {
        let leap_day = 1_709_210_096; // 2024-02-29T12:34:56Z
        let end_2016 = 1_483_228_799; // 2016-12-31T23:59:59Z
        let cases = [
            ("2024-02-29T12:34:56Z", moment(leap_day, 0, false, 0)),
            ("2024-02-29t12:34:56z", moment(leap_day, 0, false, 0)),
            (
                "2024-02-29T14:34:56+02:00",
                moment(leap_day, 0, false, 7200),
            ),
            (
                "2024-02-29T12:04:56-00:30",
                moment(leap_day, 0, false, -1800),
            ),
            ("2024-02-29T12:34:56-00:00", moment(leap_day, 0, false, 0)),
            (
                "2024-02-29T12:34:56.5Z",
                moment(leap_day, 500_000_000, false, 0),
            ),
            (
                "2024-02-29T12:34:56.000000001Z",
                moment(leap_day, 1, false, 0),
            ),
            (
                "2024-02-29T12:34:56.1234567899Z",
                moment(leap_day, 123_456_789, false, 0),
            ),
            (
                "2024-02-29T12:34:56.9999999999999Z",
                moment(leap_day, 999_999_999, false, 0),
            ),
            ("1970-01-01T00:00:00Z", moment(0, 0, false, 0)),
            ("1969-12-31T23:59:59.75Z", moment(-1, 750_000_000, false, 0)),
            ("0000-01-01T00:00:00Z", moment(-62_167_219_200, 0, false, 0)),
            ("9999-12-31T23:59:59Z", moment(253_402_300_799, 0, false, 0)),
            ("2016-12-31T23:59:60Z", moment(end_2016, 0, true, 0)),
            (
                "2016-12-31T23:59:60.5Z",
                moment(end_2016, 500_000_000, true, 0),
            ),
            ("2017-01-01T00:59:60+01:00", moment(end_2016, 0, true, 3600)),
            (
                "2016-12-31T23:29:60-00:30",
                moment(end_2016, 0, true, -1800),
            ),
        ];
        for (text, expected) in cases {
            assert_eq!(parse(text, false), Ok(expected), "{}", text);
        }
    }

    #[test]
    fn offset_free_text_reads_as_utc_where_allowed() {
        let leap_day = 1_709_210_096; // 2024-02-29T12:34:56Z
        let cases = [
            // chrono's and time's own forms of their offset-free types.
            (
                "2024-02-29T12:34:56.500",
                moment(leap_day, 500_000_000, false, 0),
            ),
            (
                "2024-02-29 12:34:56.5",
                moment(leap_day, 500_000_000, false, 0),
            ),
            ("2024-02-29 12:34:56.0", moment(leap_day, 0, false, 0)),
            ("2024-02-29T12:34:56", moment(leap_day, 0, false, 0)),
            (
                "2016-12-31T23:59:60.5",
                moment(1_483_228_799, 500_000_000, true, 0),
            ),
            // An offset is still read.
            (
                "2024-02-29 14:34:56+02:00",
                moment(leap_day, 0, false, 7200),
            ),
        ];
        for (text, expected) in cases {
            assert_eq!(parse(text, true), Ok(expected), "{}", text);
        }
        assert_eq!(
            parse("2024-02-29T12:34:56.500", false),
            Err(ParseProblem::Expected(
                "an offset: 'Z', '+hh:mm' or '-hh:mm'",
                23
            ))
        );
        assert_eq!(
            parse("2024-02-29T12:34:56 ", true),
            Err(ParseProblem::Expected(
                "an offset: 'Z', '+hh:mm' or '-hh:mm'",
                19
            ))
        );
        assert_eq!(
            parse("2024-01-01T12:00:60", true),
            Err(ParseProblem::LeapSecond)
        );
    }

    #[test]
    fn names_what_is_wrong() {
        use ParseProblem::*;
        let cases = [
            ("", Expected("a four-digit year", 0)),
            ("24-02-29T12:34:56Z", Expected("a four-digit year", 0)),
            ("2024/02/29T12:34:56Z", Expected("'-' after the year", 4)),
            ("2024-2-29T12:34:56Z", Expected("a two-digit month", 5)),
            (
                "2024-02-29_12:34:56Z",
                Expected("'T' or a space between the date and the time", 10),
            ),
            ("2024-02-29T12:34Z", Expected("':' after the minutes", 16)),
            (
                "2024-02-29T12:34:56.Z",
                Expected("a digit after the decimal point", 20),
            ),
            (
                "2024-02-29T12:34:56",
                Expected("an offset: 'Z', '+hh:mm' or '-hh:mm'", 19),
            ),
            (
                "2024-02-29T12:34:56+0200",
                Expected("':' in the offset", 22),
            ),
            ("2024-02-29T12:34:56+02", Expected("':' in the offset", 22)),
            (
                "2024-02-29T12:34:56ZZ",
                Expected("the end of the text after the offset", 20),
            ),
            (
                "2024-02-29T12:34:56Z ",
                Expected("the end of the text after the offset", 20),
            ),
            ("2024-13-01T00:00:00Z", Month(13)),
            ("2024-00-01T00:00:00Z", Month(0)),
            (
                "2023-02-29T00:00:00Z",
                Day {
                    year: 2023,
                    month: 2,
                    day: 29,
                },
            ),
            (
                "1900-02-29T00:00:00Z",
                Day {
                    year: 1900,
                    month: 2,
                    day: 29,
                },
            ),
            (
                "2024-02-30T00:00:00Z",
                Day {
                    year: 2024,
                    month: 2,
                    day: 30,
                },
            ),
            (
                "2024-04-31T00:00:00Z",
                Day {
                    year: 2024,
                    month: 4,
                    day: 31,
                },
            ),
            (
                "2024-01-00T00:00:00Z",
                Day {
                    year: 2024,
                    month: 1,
                    day: 0,
                },
            ),
            ("2024-01-01T24:00:00Z", Hour(24)),
            ("2024-01-01T00:60:00Z", Minute(60)),
            ("2024-01-01T00:00:61Z", Second(61)),
            ("2024-01-01T12:00:60Z", LeapSecond),
            ("2016-12-31T23:59:60+01:00", LeapSecond),
            ("2024-01-01T00:00:00+24:00", OffsetHour(24)),
            ("2024-01-01T00:00:00+01:60", OffsetMinute(60)),
        ];
        for (text, expected) in cases {
            assert_eq!(parse(text, false), Err(expected), "{}", text);
        }
        // Leap days exist in leap years only.
        assert!(parse("2000-02-29T00:00:00Z", false).is_ok());
        assert_eq!(
            Day {
                year: 2023,
                month: 2,
                day: 29
            }
            .to_string(),
            "day 29 does not exist in February 2023"
        );
    }

    fn written(moment: &Moment) -> Result<String, String> {
        let mut buffer = [0u8; 40];
        format(moment, "value", &mut buffer)
            .map(|len| String::from_utf8(buffer[..len].to_vec()).unwrap())
            .map_err(|problem| problem.to_string())
    }

    #[test]
    fn writes_what_it_reads() {
        for text in [
            "2024-02-29T12:34:56Z",
            "2024-02-29T14:34:56+02:00",
            "2024-02-29T12:04:56-00:30",
            "2024-02-29T12:34:56.5Z",
            "2024-02-29T12:34:56.05Z",
            "2024-02-29T12:34:56.123456789Z",
            "2024-02-29T12:34:56.000000001+23:59",
            "1969-12-31T23:59:59.75Z",
            "0000-01-01T00:00:00Z",
            "9999-12-31T23:59:59.999999999Z",
            "2016-12-31T23:59:60.5Z",
            "2017-01-01T00:59:60+01:00",
        ] {
            let moment = parse(text, false).unwrap();
            assert_eq!(written(&moment).as_deref(), Ok(text));
        }
    }

    #[test]
    fn refuses_what_text_cannot_hold() {
        let cases = [
            (
                moment(253_402_300_800, 0, false, 0),
                "the value falls in the year 10000, outside the years 0000 to 9999 that RFC 3339 text can hold",
            ),
            (
                moment(-62_167_219_201, 0, false, 0),
                "the value falls in the year -1, outside the years 0000 to 9999 that RFC 3339 text can hold",
            ),
            // In UTC it is 9999, but not in its own offset.
            (
                moment(253_402_300_799, 0, false, 3600),
                "the value falls in the year 10000, outside the years 0000 to 9999 that RFC 3339 text can hold",
            ),
            (
                moment(i128::MAX / 2, 0, false, 0),
                &format!("the value falls in the year {}, outside the years 0000 to 9999 that RFC 3339 text can hold", i64::MAX),
            ),
            (
                moment(0, 0, false, 3630),
                "the offset +01:00:30 has seconds, which RFC 3339 text cannot hold",
            ),
            // A leap second only has text after 23:59:59 UTC, in any offset.
            (
                moment(43_259, 0, true, 0),
                "the value is a leap second after 12:00:59 UTC, which RFC 3339 text cannot place: its leap seconds follow 23:59:59 UTC",
            ),
            (
                moment(86_399 - 7200, 0, true, 7200),
                "the value is a leap second after 21:59:59 UTC, which RFC 3339 text cannot place: its leap seconds follow 23:59:59 UTC",
            ),
            (
                moment(0, 0, false, -25 * 3600),
                "the offset -25:00:00 is beyond the ±23:59 that RFC 3339 text can hold",
            ),
        ];
        for (moment, message) in cases {
            assert_eq!(written(&moment), Err(message.to_string()), "{:?}", moment);
        }
    }
}
