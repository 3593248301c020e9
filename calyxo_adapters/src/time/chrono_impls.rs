//! chrono's `DateTime<Utc>`, `DateTime<FixedOffset>`, `NaiveDateTime` and
//! `Duration`.
//!
//! Only constructors and accessors that every chrono 0.4 release from 0.4.20
//! on has, undeprecated, are used: dates go through days from the common era
//! and times through seconds from midnight.
//!
//! chrono keeps a leap second as a nanosecond field of 10^9 or more. Such a
//! value after 23:59:59 UTC is written as the RFC 3339 leap second
//! `23:59:60`, and that text reads back into it; the rare leap second chrono
//! allows after another second (`12:00:60`) has no RFC 3339 text, and writing
//! it is an error. Counts have no leap seconds: a leap second counts as the
//! last nanosecond of the second it follows (23:59:59.999999999).

use chrono::{
    DateTime, Datelike, Duration, FixedOffset, NaiveDate, NaiveDateTime, NaiveTime, TimeZone,
    Timelike, Utc,
};

use super::rfc3339::Moment;
use super::{DateTimeValue, TimeValue, NANOS_PER_SEC};

/// Days from 0001-01-01 (day 1 of the common era) to 1970-01-01.
const EPOCH_DAYS_FROM_CE: i64 = 719_162;

/// chrono's dates span about ±262,000 years; further out, the day count
/// does not even reach its date constructor (whose arithmetic would
/// overflow).
const MAX_DAYS: i128 = 200_000_000;

/// The UTC instant of a naive date and time.
fn naive_moment(naive: &NaiveDateTime, offset: i32) -> Moment {
    let days = i64::from(naive.num_days_from_ce()) - 1 - EPOCH_DAYS_FROM_CE;
    let second_of_day = naive.num_seconds_from_midnight();
    let mut nanos = naive.nanosecond();
    let leap = i128::from(nanos) >= NANOS_PER_SEC;
    if leap {
        nanos -= NANOS_PER_SEC as u32;
    }
    Moment {
        secs: i128::from(days) * 86_400 + i128::from(second_of_day),
        nanos,
        leap,
        offset,
    }
}

/// The naive UTC date and time of `moment`, with its leap second.
fn naive_from_moment(moment: &Moment) -> Option<NaiveDateTime> {
    let days = moment.secs.div_euclid(86_400);
    if days.abs() > MAX_DAYS {
        return None;
    }
    let day_from_ce = i32::try_from(days + i128::from(EPOCH_DAYS_FROM_CE) + 1).ok()?;
    let date = NaiveDate::from_num_days_from_ce_opt(day_from_ce)?;
    let nanos = if moment.leap {
        moment.nanos + NANOS_PER_SEC as u32
    } else {
        moment.nanos
    };
    let time = NaiveTime::from_num_seconds_from_midnight_opt(
        moment.secs.rem_euclid(86_400) as u32,
        nanos,
    )?;
    Some(NaiveDateTime::new(date, time))
}

impl DateTimeValue for NaiveDateTime {
    const NAME: &'static str = "chrono::NaiveDateTime";
    const READS_OFFSET_FREE_TEXT: bool = true;

    fn to_moment(&self) -> Moment {
        naive_moment(self, 0)
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        naive_from_moment(moment)
    }
}

impl DateTimeValue for DateTime<Utc> {
    const NAME: &'static str = "chrono::DateTime<Utc>";
    const READS_OFFSET_FREE_TEXT: bool = false;

    fn to_moment(&self) -> Moment {
        naive_moment(&self.naive_utc(), 0)
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        naive_from_moment(moment).map(|naive| Utc.from_utc_datetime(&naive))
    }
}

impl DateTimeValue for DateTime<FixedOffset> {
    const NAME: &'static str = "chrono::DateTime<FixedOffset>";
    const READS_OFFSET_FREE_TEXT: bool = false;

    fn to_moment(&self) -> Moment {
        naive_moment(&self.naive_utc(), self.offset().local_minus_utc())
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        let offset = FixedOffset::east_opt(moment.offset)?;
        naive_from_moment(moment).map(|naive| offset.from_utc_datetime(&naive))
    }
}

/// Implements the count view of a chrono point in time through its
/// `DateTimeValue` view, in UTC.
macro_rules! counts_through_moment {
    ($($ty:ty),*) => {
        $(
            impl TimeValue for $ty {
                const NAME: &'static str = <$ty as DateTimeValue>::NAME;
                const SIGNED: bool = true;
                const POINT_IN_TIME: bool = true;

                fn to_nanos(&self) -> i128 {
                    self.to_moment().clamped_nanos()
                }

                fn from_nanos(nanos: i128) -> Option<Self> {
                    <$ty as DateTimeValue>::from_moment(&Moment::from_nanos(nanos, 0))
                }
            }
        )*
    };
}

counts_through_moment!(NaiveDateTime, DateTime<Utc>, DateTime<FixedOffset>);

impl TimeValue for Duration {
    const NAME: &'static str = "chrono::Duration";
    const SIGNED: bool = true;
    const POINT_IN_TIME: bool = false;

    fn to_nanos(&self) -> i128 {
        let secs = self.num_seconds();
        // Below a second, so within the nanosecond range.
        let sub = self
            .checked_sub(&Duration::seconds(secs))
            .and_then(|rest| rest.num_nanoseconds())
            .unwrap_or(0);
        i128::from(secs) * NANOS_PER_SEC + i128::from(sub)
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        // chrono's range is about i64::MAX milliseconds either way, and its
        // seconds constructor panics beyond that; halves of at most this
        // many seconds stay inside.
        const LIMIT_SECS: i64 = i64::MAX / 1000 + 1;
        let secs = i64::try_from(nanos.div_euclid(NANOS_PER_SEC)).ok()?;
        if secs.checked_abs()? > LIMIT_SECS {
            return None;
        }
        let sub = nanos.rem_euclid(NANOS_PER_SEC) as i64;
        // The fraction joins the first half, so that a sum near the lower
        // end is in range exactly when the value is.
        let half = secs / 2;
        Duration::seconds(half)
            .checked_add(&Duration::nanoseconds(sub))?
            .checked_add(&Duration::seconds(secs - half))
    }
}
