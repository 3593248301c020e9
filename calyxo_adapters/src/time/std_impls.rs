//! `std::time::Duration` and `std::time::SystemTime`.

use std::time::{Duration, SystemTime, UNIX_EPOCH};

use super::rfc3339::Moment;
use super::{DateTimeValue, TimeValue, NANOS_PER_SEC};

fn duration_nanos(duration: &Duration) -> i128 {
    i128::from(duration.as_secs()) * NANOS_PER_SEC + i128::from(duration.subsec_nanos())
}

/// The duration of `nanos` nanoseconds, which are not negative.
fn duration_from_nanos(nanos: i128) -> Option<Duration> {
    let secs = u64::try_from(nanos / NANOS_PER_SEC).ok()?;
    Some(Duration::new(secs, (nanos % NANOS_PER_SEC) as u32))
}

impl TimeValue for Duration {
    const NAME: &'static str = "std::time::Duration";
    const SIGNED: bool = false;
    const POINT_IN_TIME: bool = false;

    fn to_nanos(&self) -> i128 {
        duration_nanos(self)
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        if nanos < 0 {
            return None;
        }
        duration_from_nanos(nanos)
    }
}

impl TimeValue for SystemTime {
    const NAME: &'static str = "SystemTime";
    const SIGNED: bool = true;
    const POINT_IN_TIME: bool = true;

    fn to_nanos(&self) -> i128 {
        match self.duration_since(UNIX_EPOCH) {
            Ok(after) => duration_nanos(&after),
            Err(before) => -duration_nanos(&before.duration()),
        }
    }

    fn from_nanos(nanos: i128) -> Option<Self> {
        if nanos >= 0 {
            UNIX_EPOCH.checked_add(duration_from_nanos(nanos)?)
        } else {
            let before = duration_from_nanos(nanos.checked_neg()?)?;
            // Linux's earliest time is 2^63 seconds before the epoch, which
            // one subtraction cannot reach on older compilers (their
            // standard library narrows the seconds to an i64 first); two
            // halves can.
            let half = before / 2;
            UNIX_EPOCH.checked_sub(half)?.checked_sub(before - half)
        }
    }
}

impl DateTimeValue for SystemTime {
    const NAME: &'static str = "SystemTime";
    const READS_OFFSET_FREE_TEXT: bool = false;

    fn to_moment(&self) -> Moment {
        Moment::from_nanos(self.to_nanos(), 0)
    }

    fn from_moment(moment: &Moment) -> Option<Self> {
        SystemTime::from_nanos(moment.clamped_nanos())
    }
}
