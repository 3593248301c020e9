//! The `time` crate's `OffsetDateTime`, `PrimitiveDateTime` and `Duration`.
//!
//! These types have no leap seconds: `23:59:60` reads as
//! `23:59:59.999999999`.

use ::time::{Duration, OffsetDateTime, PrimitiveDateTime, UtcOffset};

use super::rfc3339::Moment;
use super::{DateTimeValue, TimeValue, NANOS_PER_SEC};

/// The UTC date and time `nanos` nanoseconds from the epoch.
fn utc_from_nanos(nanos: i128) -> Option<OffsetDateTime> {
    // The constructor narrows the seconds to an i64 before it checks its
    // range, so a larger count must not reach it.
    i64::try_from(nanos.div_euclid(NANOS_PER_SEC)).ok()?;
    OffsetDateTime::from_unix_timestamp_nanos(nanos).ok()
}

impl TimeValue for OffsetDateTime {
    const NAME: &'static str = "time::OffsetDateTime";
    const SIGNED: bool = true;
    const POINT_IN_TIME: bool = true;

    fn to_nanos(&self) -> i128 {
        self.unix_timestamp_nanos()
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        utc_from_nanos(nanos)
    }
}

impl DateTimeValue for OffsetDateTime {
    const NAME: &'static str = "time::OffsetDateTime";
    const READS_OFFSET_FREE_TEXT: bool = false;

    fn to_moment(&self) -> Moment {
        Moment::from_nanos(self.unix_timestamp_nanos(), self.offset().whole_seconds())
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        let offset = UtcOffset::from_whole_seconds(moment.offset).ok()?;
        // Built from the local date and time, as time's own parser builds
        // it: the range of the years is that of the local date, so
        // 9999-12-31T23:30:00-01:00 reads although its UTC instant is in the
        // year 10000.
        let local = moment.clamped_nanos() + i128::from(moment.offset) * NANOS_PER_SEC;
        PrimitiveDateTime::from_nanos(local).map(|local| local.assume_offset(offset))
    }
}

impl TimeValue for PrimitiveDateTime {
    const NAME: &'static str = "time::PrimitiveDateTime";
    const SIGNED: bool = true;
    const POINT_IN_TIME: bool = true;

    fn to_nanos(&self) -> i128 {
        self.assume_utc().unix_timestamp_nanos()
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        utc_from_nanos(nanos).map(|utc| PrimitiveDateTime::new(utc.date(), utc.time()))
    }
}

impl DateTimeValue for PrimitiveDateTime {
    const NAME: &'static str = "time::PrimitiveDateTime";
    const READS_OFFSET_FREE_TEXT: bool = true;

    fn to_moment(&self) -> Moment {
        Moment::from_nanos(self.to_nanos(), 0)
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        PrimitiveDateTime::from_nanos(moment.clamped_nanos())
    }
}

impl TimeValue for Duration {
    const NAME: &'static str = "time::Duration";
    const SIGNED: bool = true;
    const POINT_IN_TIME: bool = false;

    fn to_nanos(&self) -> i128 {
        i128::from(self.whole_seconds()) * NANOS_PER_SEC + i128::from(self.subsec_nanoseconds())
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        // Seconds and nanoseconds of the same sign, as the constructor wants.
        let secs = i64::try_from(nanos / NANOS_PER_SEC).ok()?;
        Some(Duration::new(secs, (nanos % NANOS_PER_SEC) as i32))
    }
}
