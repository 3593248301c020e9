//! The time adapters against the established crates: whole-unit counts equal
//! to what chrono's `ts_*` modules, time's `serde::timestamp` and the
//! duration types' own `as_*`/`num_*`/`whole_*` give, byte for byte, on the
//! edges; nothing written that does not read back; the crates' own text
//! forms read; short errors.

use std::fmt::{Debug, Display};
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use calyxo::{
    DeserializeAs, DeserializeAsWrap, Micros, Millis, MillisF64, MillisText, Nanos, Rfc3339, Secs,
    SecsF64, SecsText, SerializeAs, SerializeAsWrap,
};

fn to_json<A: SerializeAs<T>, T>(value: &T) -> Result<String, String> {
    serde_json::to_string(&SerializeAsWrap::<T, A>::new(value)).map_err(|err| err.to_string())
}

fn from_json<A, T>(json: &str) -> Result<T, String>
where
    A: for<'de> DeserializeAs<'de, T>,
{
    serde_json::from_str::<DeserializeAsWrap<T, A>>(json)
        .map(DeserializeAsWrap::into_inner)
        .map_err(|err| err.to_string())
}

/// The JSON that a serde `serialize_with` function writes for `value`.
#[cfg(any(feature = "chrono", feature = "time"))]
fn json_with<T>(
    write: fn(&T, &mut serde_json::Serializer<&mut Vec<u8>>) -> Result<(), serde_json::Error>,
    value: &T,
) -> String {
    let mut out = Vec::new();
    write(value, &mut serde_json::Serializer::new(&mut out)).unwrap();
    String::from_utf8(out).unwrap()
}

/// A count as JSON, or `None` when it is beyond `i64` (where the count
/// adapters must refuse to write it).
#[cfg(any(feature = "chrono", feature = "time"))]
fn count_json(count: impl TryInto<i64>) -> Option<String> {
    count.try_into().ok().map(|count: i64| count.to_string())
}

/// Checks the four integer adapters on `value` against the counts `want`
/// (seconds, milliseconds, microseconds, nanoseconds; `None`: beyond the
/// i64 or u64 the adapters write, which they must refuse).
fn check_counts<T>(value: &T, want: [Option<String>; 4])
where
    T: Debug,
    Secs: SerializeAs<T>,
    Millis: SerializeAs<T>,
    Micros: SerializeAs<T>,
    Nanos: SerializeAs<T>,
{
    let ours = [
        to_json::<Secs, T>(value),
        to_json::<Millis, T>(value),
        to_json::<Micros, T>(value),
        to_json::<Nanos, T>(value),
    ];
    for (ours, want) in ours.iter().zip(&want) {
        match want {
            Some(want) => assert_eq!(ours.as_ref(), Ok(want), "{:?}", value),
            None => assert!(
                ours.as_ref().unwrap_err().contains("which does not fit in"),
                "{:?}: {:?}",
                value,
                ours
            ),
        }
    }
}

/// Nanoseconds from the epoch for the edges that every point-in-time type
/// has: the epoch ± 1 ns, ± 0.5 s, ± 1.5 s, the last nanosecond of a second
/// (after and before the epoch), the first and last nanoseconds of the
/// years 0 and 9999, and the last one before the year 0.
const EDGES: &[i128] = &[
    0,
    1,
    -1,
    500_000_000,
    -500_000_000,
    1_500_000_000,
    -1_500_000_000,
    1_709_210_096_999_999_999,
    -1_709_210_096_999_999_999,
    -62_167_219_200_000_000_000,
    -62_167_219_200_000_000_001,
    -62_135_596_800_000_000_001,
    253_402_300_799_999_999_999,
    253_370_764_800_000_000_000,
];

fn system_time(nanos: i128) -> SystemTime {
    let magnitude = Duration::new(
        (nanos.unsigned_abs() / 1_000_000_000) as u64,
        (nanos.unsigned_abs() % 1_000_000_000) as u32,
    );
    if nanos < 0 {
        UNIX_EPOCH - magnitude
    } else {
        UNIX_EPOCH + magnitude
    }
}

// ---------------------------------------------------------------- durations

#[test]
fn std_durations_count_as_their_as_methods() {
    let durations = [
        Duration::ZERO,
        Duration::from_nanos(1),
        Duration::from_millis(500),
        Duration::from_millis(1500),
        Duration::new(1, 999_999_999),
        Duration::new(1_709_210_096, 999_999_999),
        Duration::from_secs(u64::MAX),
        Duration::MAX,
    ];
    for duration in durations {
        let want = [
            Some(duration.as_secs().to_string()),
            u64::try_from(duration.as_millis())
                .ok()
                .map(|n| n.to_string()),
            u64::try_from(duration.as_micros())
                .ok()
                .map(|n| n.to_string()),
            u64::try_from(duration.as_nanos())
                .ok()
                .map(|n| n.to_string()),
        ];
        check_counts(&duration, want);
        check_written_reads_back(&duration);
        assert_eq!(
            to_json::<SecsText, _>(&duration),
            Ok(format!("\"{}\"", duration.as_secs()))
        );
        assert_eq!(
            to_json::<MillisText, _>(&duration),
            Ok(format!("\"{}\"", duration.as_millis()))
        );
    }
}

// ---------------------------------------------------------------- SystemTime

/// Checks that every adapter that writes `value` reads what it wrote back,
/// and that the value read is within a unit of `value`; an adapter that
/// cannot write must say why.
fn check_written_reads_back<T>(value: &T)
where
    T: Debug + PartialEq,
    Secs: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    Millis: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    Micros: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    Nanos: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    SecsF64: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    MillisF64: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    SecsText: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    MillisText: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
{
    fn one<A, T>(name: &str, value: &T)
    where
        T: Debug + PartialEq,
        A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    {
        match to_json::<A, T>(value) {
            Ok(json) => {
                let back = from_json::<A, T>(&json);
                assert!(
                    back.is_ok(),
                    "{} wrote {} for {:?}: {:?}",
                    name,
                    json,
                    value,
                    back
                );
                // The exact counts write a whole unit that reads back as
                // itself.
                let back = back.unwrap();
                assert_eq!(to_json::<A, T>(&back), Ok(json), "{} {:?}", name, value);
            }
            Err(err) => assert!(
                err.contains("does not fit in")
                    || err.contains("too far out to read back")
                    || err.contains("would not read back"),
                "{} on {:?}: {}",
                name,
                value,
                err
            ),
        }
    }
    one::<Secs, T>("Secs", value);
    one::<Millis, T>("Millis", value);
    one::<Micros, T>("Micros", value);
    one::<Nanos, T>("Nanos", value);
    one::<SecsText, T>("SecsText", value);
    one::<MillisText, T>("MillisText", value);
    // A float far out is not exact, but must read back.
    fn float<A, T>(name: &str, value: &T)
    where
        T: Debug,
        A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    {
        if let Ok(json) = to_json::<A, T>(value) {
            let back = from_json::<A, T>(&json);
            assert!(
                back.is_ok(),
                "{} wrote {} for {:?}: {:?}",
                name,
                json,
                value,
                back
            );
        }
    }
    float::<SecsF64, T>("SecsF64", value);
    float::<MillisF64, T>("MillisF64", value);
}

#[test]
fn system_time_extremes_write_only_what_reads_back() {
    for nanos in EDGES {
        check_written_reads_back(&system_time(*nanos));
    }
    if cfg!(target_os = "linux") {
        // Linux holds i64 seconds either side of the epoch.
        let earliest = UNIX_EPOCH - Duration::from_secs(i64::MAX as u64) - Duration::from_secs(1);
        let latest = UNIX_EPOCH + Duration::new(i64::MAX as u64, 999_999_999);
        for value in [earliest, latest] {
            check_written_reads_back(&value);
        }
        assert_eq!(
            to_json::<Secs, _>(&earliest).as_deref(),
            Ok("-9223372036854775808")
        );
        assert_eq!(
            from_json::<Secs, SystemTime>("-9223372036854775808"),
            Ok(earliest)
        );
    }
}

#[test]
fn float_counts_keep_their_fractions() {
    let cases = [
        (system_time(-1), "-1e-9", "-1e-6"),
        (system_time(-1_500_000_000), "-1.5", "-1500.0"),
        (system_time(1_500_000_000), "1.5", "1500.0"),
        (system_time(-500_000_000), "-0.5", "-500.0"),
    ];
    for (value, secs, millis) in cases {
        assert_eq!(to_json::<SecsF64, _>(&value).as_deref(), Ok(secs));
        assert_eq!(to_json::<MillisF64, _>(&value).as_deref(), Ok(millis));
        assert_eq!(from_json::<SecsF64, SystemTime>(secs), Ok(value));
    }
}

// ---------------------------------------------------------------- short errors

#[test]
fn errors_quote_a_short_prefix_of_long_input() {
    let junk = "x".repeat(10 << 20);
    let quoted = format!("{}...", "x".repeat(64));
    let json = format!("\"{}\"", junk);
    let digits = format!("\"{}x\"", "1".repeat(10 << 20));
    let errors = [
        from_json::<Rfc3339, SystemTime>(&json).unwrap_err(),
        from_json::<Secs, Duration>(&json).unwrap_err(),
        from_json::<SecsText, SystemTime>(&digits).unwrap_err(),
    ];
    for err in &errors {
        assert!(err.len() < 300, "{} bytes: {}...", err.len(), &err[..300]);
    }
    assert!(errors[0].starts_with(&format!(
        "invalid RFC 3339 date and time \"{}\": expected a four-digit year at character 1",
        quoted
    )));
    assert!(errors[1].starts_with(&format!(
        "invalid value: string \"{}\", expected a number of seconds",
        quoted
    )));
    // A count too large for the type, written with a long fraction, is also
    // quoted short.
    let long = format!("\"1e30{}\"", "0".repeat(1000));
    let err = from_json::<Secs, Duration>(&long).unwrap_err();
    assert!(err.len() < 300, "{}", err);
    // Positions count characters from 1.
    assert!(
        from_json::<Rfc3339, SystemTime>("\"2024-02-29T12:3é:56Z\"")
            .unwrap_err()
            .starts_with(
                "invalid RFC 3339 date and time \"2024-02-29T12:3é:56Z\": expected two-digit minutes at character 15"
            )
    );
}

// ---------------------------------------------------------------- chrono

#[cfg(feature = "chrono")]
mod chrono_counts {
    use super::*;
    use chrono::{
        DateTime, FixedOffset, NaiveDate, NaiveDateTime, NaiveTime, TimeZone, Timelike, Utc,
    };

    fn utc(nanos: i128) -> DateTime<Utc> {
        let secs = nanos.div_euclid(1_000_000_000) as i64;
        let sub = nanos.rem_euclid(1_000_000_000) as u32;
        Utc.timestamp_opt(secs, sub).unwrap()
    }

    /// chrono's `ts_*` counts of `value`; `None` where chrono itself cannot
    /// write one (its nanoseconds are an i64, ±292 years).
    fn chrono_counts(value: &DateTime<Utc>) -> [Option<String>; 4] {
        use chrono::serde::{ts_microseconds, ts_milliseconds, ts_nanoseconds, ts_seconds};
        let nanos_fit = value.timestamp().checked_mul(1_000_000_000).is_some();
        [
            Some(json_with(|v, s| ts_seconds::serialize(v, s), value)),
            Some(json_with(|v, s| ts_milliseconds::serialize(v, s), value)),
            Some(json_with(|v, s| ts_microseconds::serialize(v, s), value)),
            if nanos_fit {
                Some(json_with(|v, s| ts_nanoseconds::serialize(v, s), value))
            } else {
                None
            },
        ]
    }

    #[test]
    fn date_time_counts_equal_chronos_timestamps() {
        let mut values: Vec<DateTime<Utc>> = EDGES.iter().map(|nanos| utc(*nanos)).collect();
        values.extend([DateTime::<Utc>::MIN_UTC, DateTime::<Utc>::MAX_UTC]);
        for value in &values {
            let want = chrono_counts(value);
            check_counts(value, want.clone());
            check_counts(&value.naive_utc(), want.clone());
            let east = value.with_timezone(&FixedOffset::east_opt(5 * 3600).unwrap());
            check_counts(&east, want.clone());
            // chrono reads its own counts as calyxo does.
            let read = from_json::<Secs, DateTime<Utc>>(want[0].as_ref().unwrap()).unwrap();
            let theirs: DateTime<Utc> = chrono::serde::ts_seconds::deserialize(
                &mut serde_json::Deserializer::from_str(want[0].as_ref().unwrap()),
            )
            .unwrap();
            assert_eq!(read, theirs);

            // The naive modules agree with the UTC ones.
            let naive = value.naive_utc();
            assert_eq!(
                Some(json_with(
                    |v, s| chrono::naive::serde::ts_milliseconds::serialize(v, s),
                    &naive
                )),
                want[1]
            );
            check_written_reads_back(value);
            check_written_reads_back(&naive);
            check_written_reads_back(&east);
        }
        assert_eq!(
            to_json::<Secs, _>(&DateTime::<Utc>::MAX_UTC).as_deref(),
            Ok("8210298412799")
        );
        assert_eq!(
            from_json::<Secs, DateTime<Utc>>("8210298412799")
                .unwrap()
                .naive_utc(),
            DateTime::<Utc>::MAX_UTC
                .naive_utc()
                .with_nanosecond(0)
                .unwrap()
        );
    }

    #[test]
    fn duration_counts_equal_chronos_num_methods() {
        use chrono::Duration;
        let nanos = [
            0i64,
            1,
            -1,
            500_000_000,
            -500_000_000,
            1_500_000_000,
            -1_500_000_000,
            1_999_999_999,
            -1_999_999_999,
        ];
        let mut durations: Vec<Duration> =
            nanos.iter().map(|n| Duration::nanoseconds(*n)).collect();
        durations.extend([Duration::max_value(), Duration::min_value()]);
        for duration in &durations {
            let want = [
                count_json(duration.num_seconds()),
                count_json(duration.num_milliseconds()),
                duration.num_microseconds().and_then(count_json),
                duration.num_nanoseconds().and_then(count_json),
            ];
            check_counts(duration, want);
            check_written_reads_back(duration);
        }
    }

    #[test]
    fn leap_seconds_count_in_the_second_they_follow() {
        // 2016-12-31T23:59:60.5Z and chrono's leap second after 12:00:59.
        let leap = NaiveDate::from_ymd_opt(2016, 12, 31)
            .unwrap()
            .and_hms_nano_opt(23, 59, 59, 1_500_000_000)
            .unwrap();
        let midday = NaiveDate::from_ymd_opt(2024, 1, 1)
            .unwrap()
            .and_hms_nano_opt(12, 0, 59, 1_000_000_000)
            .unwrap();
        // chrono's ts_seconds counts the second before, as calyxo does;
        // its finer units go past the end of that second, calyxo's stop at
        // its last nanosecond, so that a count stays in its second.
        for (value, secs, millis) in [
            (leap, "1483228799", "1483228799999"),
            (midday, "1704110459", "1704110459999"),
        ] {
            assert_eq!(to_json::<Secs, _>(&value).as_deref(), Ok(secs));
            assert_eq!(
                json_with(
                    |v, s| chrono::naive::serde::ts_seconds::serialize(v, s),
                    &value
                ),
                secs
            );
            assert_eq!(to_json::<Millis, _>(&value).as_deref(), Ok(millis));
        }
        // RFC 3339 places a leap second only after 23:59:59 UTC.
        assert_eq!(
            to_json::<Rfc3339, _>(&leap).as_deref(),
            Ok(r#""2016-12-31T23:59:60.5Z""#)
        );
        assert_eq!(
            to_json::<Rfc3339, _>(&Utc.from_utc_datetime(&midday)),
            Err("the chrono::DateTime<Utc> is a leap second after 12:00:59 UTC, which RFC 3339 text cannot place: its leap seconds follow 23:59:59 UTC".to_string())
        );
        assert!(to_json::<Rfc3339, _>(&midday)
            .unwrap_err()
            .starts_with("the chrono::NaiveDateTime is a leap second after 12:00:59 UTC"));
        // In an offset, what matters is the UTC time.
        let shown_at_midnight = FixedOffset::east_opt(12 * 3600)
            .unwrap()
            .from_utc_datetime(&midday);
        assert!(to_json::<Rfc3339, _>(&shown_at_midnight)
            .unwrap_err()
            .contains("a leap second after 12:00:59 UTC"));
    }

    #[test]
    fn rfc3339_reads_chronos_default_text() {
        let times = [
            NaiveTime::from_hms_opt(12, 34, 56).unwrap(),
            NaiveTime::from_hms_milli_opt(12, 34, 56, 500).unwrap(),
            NaiveTime::from_hms_micro_opt(12, 34, 56, 1).unwrap(),
            NaiveTime::from_hms_nano_opt(12, 34, 56, 123_456_789).unwrap(),
            NaiveTime::from_hms_nano_opt(23, 59, 59, 1_500_000_000).unwrap(),
        ];
        for time in times {
            let naive = NaiveDate::from_ymd_opt(2016, 12, 31)
                .unwrap()
                .and_time(time);
            // `2016-12-31T12:34:56.500`: no offset.
            let text = serde_json::to_string(&naive).unwrap();
            assert!(!text.ends_with("Z\""), "{}", text);
            assert_eq!(
                from_json::<Rfc3339, NaiveDateTime>(&text),
                Ok(naive),
                "{}",
                text
            );
            // Types with an instant need the offset, which chrono writes.
            assert!(from_json::<Rfc3339, DateTime<Utc>>(&text)
                .unwrap_err()
                .contains("expected an offset"));
            let utc = Utc.from_utc_datetime(&naive);
            let text = serde_json::to_string(&utc).unwrap();
            assert_eq!(
                from_json::<Rfc3339, DateTime<Utc>>(&text),
                Ok(utc),
                "{}",
                text
            );
            let east = utc.with_timezone(&FixedOffset::east_opt(3600).unwrap());
            let text = serde_json::to_string(&east).unwrap();
            let read = from_json::<Rfc3339, DateTime<FixedOffset>>(&text).unwrap();
            assert_eq!((read, read.offset()), (east, east.offset()), "{}", text);
        }
        // calyxo writes as few fraction digits as needed and `Z` for a zero
        // offset; chrono three, six or nine digits and `+00:00`.
        let value = FixedOffset::east_opt(0)
            .unwrap()
            .with_ymd_and_hms(2024, 2, 29, 12, 34, 56)
            .unwrap()
            + chrono::Duration::milliseconds(500);
        assert_eq!(
            serde_json::to_string(&value).unwrap(),
            r#""2024-02-29T12:34:56.500+00:00""#
        );
        assert_eq!(
            to_json::<Rfc3339, _>(&value).as_deref(),
            Ok(r#""2024-02-29T12:34:56.5Z""#)
        );
    }
}

// ---------------------------------------------------------------- time

#[cfg(feature = "time")]
mod time_counts {
    use super::*;
    use ::time::{Date, OffsetDateTime, PrimitiveDateTime, Time, UtcOffset};

    fn at(nanos: i128) -> OffsetDateTime {
        OffsetDateTime::from_unix_timestamp_nanos(nanos).unwrap()
    }

    fn extremes() -> [OffsetDateTime; 2] {
        [
            Date::MIN.midnight().assume_utc(),
            Date::MAX
                .with_time(Time::from_hms_nano(23, 59, 59, 999_999_999).unwrap())
                .assume_utc(),
        ]
    }

    #[test]
    fn date_time_seconds_equal_times_timestamp() {
        let mut values: Vec<OffsetDateTime> = EDGES.iter().map(|nanos| at(*nanos)).collect();
        values.extend(extremes());
        for value in &values {
            let theirs = json_with(|v, s| ::time::serde::timestamp::serialize(v, s), value);
            assert_eq!(
                to_json::<Secs, _>(value).as_ref(),
                Ok(&theirs),
                "{:?}",
                value
            );
            let primitive = PrimitiveDateTime::new(value.date(), value.time());
            assert_eq!(to_json::<Secs, _>(&primitive).as_ref(), Ok(&theirs));
            let read = from_json::<Secs, OffsetDateTime>(&theirs).unwrap();
            let back: OffsetDateTime = ::time::serde::timestamp::deserialize(
                &mut serde_json::Deserializer::from_str(&theirs),
            )
            .unwrap();
            assert_eq!(read, back);
            // The finer units floor the same way.
            let nanos = value.unix_timestamp_nanos();
            check_counts(
                value,
                [
                    count_json(nanos.div_euclid(1_000_000_000)),
                    count_json(nanos.div_euclid(1_000_000)),
                    count_json(nanos.div_euclid(1_000)),
                    count_json(nanos),
                ],
            );
            check_written_reads_back(value);
            check_written_reads_back(&primitive);
        }
    }

    #[test]
    fn duration_counts_equal_times_whole_methods() {
        use ::time::Duration;
        let nanos = [
            0i64,
            1,
            -1,
            500_000_000,
            -500_000_000,
            1_500_000_000,
            -1_500_000_000,
            1_999_999_999,
            -1_999_999_999,
        ];
        let mut durations: Vec<Duration> =
            nanos.iter().map(|n| Duration::nanoseconds(*n)).collect();
        durations.extend([Duration::MAX, Duration::MIN]);
        for duration in &durations {
            check_counts(
                duration,
                [
                    count_json(duration.whole_seconds()),
                    count_json(duration.whole_milliseconds()),
                    count_json(duration.whole_microseconds()),
                    count_json(duration.whole_nanoseconds()),
                ],
            );
            check_written_reads_back(duration);
        }
    }

    #[test]
    fn rfc3339_writes_as_times_rfc3339_module() {
        let offsets = [0, 7200, -1800, 23 * 3600 + 59 * 60];
        let mut values = Vec::new();
        for nanos in EDGES {
            for offset in offsets {
                let offset = UtcOffset::from_whole_seconds(offset).unwrap();
                values.push(at(*nanos).to_offset(offset));
            }
        }
        values.push(
            PrimitiveDateTime::new(
                Date::from_calendar_date(9999, ::time::Month::December, 31).unwrap(),
                Time::from_hms(23, 30, 0).unwrap(),
            )
            .assume_offset(UtcOffset::from_hms(-1, 0, 0).unwrap()),
        );
        for value in &values {
            let mut theirs = Vec::new();
            let written = ::time::serde::rfc3339::serialize(
                value,
                &mut serde_json::Serializer::new(&mut theirs),
            );
            let ours = to_json::<Rfc3339, _>(value);
            match written {
                Ok(()) => {
                    let theirs = String::from_utf8(theirs).unwrap();
                    assert_eq!(ours.as_ref(), Ok(&theirs), "{:?}", value);
                    let read = from_json::<Rfc3339, OffsetDateTime>(&theirs).unwrap();
                    assert_eq!(
                        (read, read.offset()),
                        (*value, value.offset()),
                        "{}",
                        theirs
                    );
                }
                // Both refuse the years RFC 3339 cannot hold.
                Err(_) => assert!(
                    ours.as_ref()
                        .unwrap_err()
                        .contains("outside the years 0000 to 9999"),
                    "{:?}: {:?}",
                    value,
                    ours
                ),
            }
        }
        // Counts of an instant the offset-free reading cannot reach: the
        // UTC year is 10000, which `from_unix_timestamp` refuses.
        let far = values.last().unwrap();
        assert!(to_json::<Secs, _>(far)
            .unwrap_err()
            .contains("too far out to read back into a time::OffsetDateTime"));
    }

    #[test]
    fn rfc3339_reads_times_default_text() {
        for (text, nanos) in [
            ("2024-02-29 12:34:56.5", 1_709_210_096_500_000_000i128),
            ("2024-02-29 12:34:56.0", 1_709_210_096_000_000_000),
            ("1969-12-31 23:59:59.999999999", -1),
        ] {
            let value = at(nanos);
            let primitive = PrimitiveDateTime::new(value.date(), value.time());
            let json = serde_json::to_string(&primitive).unwrap();
            assert_eq!(json, format!("\"{}\"", text));
            assert_eq!(
                from_json::<Rfc3339, PrimitiveDateTime>(&json),
                Ok(primitive)
            );
            // Written in calyxo's own form, which time's RFC 3339 reads.
            let ours = to_json::<Rfc3339, _>(&primitive).unwrap();
            let theirs: OffsetDateTime =
                ::time::serde::rfc3339::deserialize(&mut serde_json::Deserializer::from_str(&ours))
                    .unwrap();
            assert_eq!(theirs, value);
            assert!(from_json::<Rfc3339, OffsetDateTime>(&json)
                .unwrap_err()
                .contains("expected an offset"));
        }
    }
}

// ---------------------------------------------------------------- formats

mod formats {
    use super::*;
    use calyxo::serde_as;
    use serde::de::DeserializeOwned;
    use serde::{Deserialize, Serialize};

    type Trip<T> = fn(&T) -> Result<T, String>;

    fn err(err: impl Display) -> String {
        err.to_string()
    }

    fn json<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        serde_json::from_str(&serde_json::to_string(value).map_err(err)?).map_err(err)
    }
    fn toml<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        ::toml::from_str(&::toml::to_string(value).map_err(err)?).map_err(err)
    }
    fn yaml<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        serde_yaml::from_str(&serde_yaml::to_string(value).map_err(err)?).map_err(err)
    }
    fn ron<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        ::ron::from_str(&::ron::to_string(value).map_err(err)?).map_err(err)
    }
    fn cbor<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        serde_cbor::from_slice(&serde_cbor::to_vec(value).map_err(err)?).map_err(err)
    }
    fn rmp_arrays<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        rmp_serde::from_slice(&rmp_serde::to_vec(value).map_err(err)?).map_err(err)
    }
    fn rmp_named<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        rmp_serde::from_slice(&rmp_serde::to_vec_named(value).map_err(err)?).map_err(err)
    }
    fn bincode<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        ::bincode::deserialize(&::bincode::serialize(value).map_err(err)?).map_err(err)
    }
    /// One record with a header line.
    fn csv<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        let mut writer = ::csv::Writer::from_writer(Vec::new());
        writer.serialize(value).map_err(err)?;
        let bytes = writer.into_inner().map_err(err)?;
        let mut reader = ::csv::Reader::from_reader(&bytes[..]);
        let record = reader.deserialize().next();
        record.ok_or("no record")?.map_err(err)
    }
    fn urlencoded<T: Serialize + DeserializeOwned>(value: &T) -> Result<T, String> {
        serde_urlencoded::from_str(&serde_urlencoded::to_string(value).map_err(err)?).map_err(err)
    }

    fn every_format<T: Serialize + DeserializeOwned>() -> Vec<(&'static str, Trip<T>)> {
        vec![
            ("json", json::<T>),
            ("toml", toml::<T>),
            ("yaml", yaml::<T>),
            ("ron", ron::<T>),
            ("cbor", cbor::<T>),
            ("rmp arrays", rmp_arrays::<T>),
            ("rmp named", rmp_named::<T>),
            ("bincode", bincode::<T>),
        ]
    }

    /// Every format for a flat record of scalars: also csv and
    /// urlencoded, where every value is text.
    fn flat_formats<T: Serialize + DeserializeOwned>() -> Vec<(&'static str, Trip<T>)> {
        let mut formats = every_format::<T>();
        formats.push(("csv", csv::<T>));
        formats.push(("urlencoded", urlencoded::<T>));
        formats
    }

    fn check<T: Debug + PartialEq>(value: &T, formats: Vec<(&'static str, Trip<T>)>) {
        for (name, trip) in formats {
            assert_eq!(trip(value).as_ref(), Ok(value), "{}", name);
        }
    }

    /// Every time adapter on std's types, with values each adapter writes
    /// exactly (whole units for the integer and text counts).
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct StdTimes {
        #[serde_as(as = "Secs")]
        secs: Duration,
        #[serde_as(as = "Millis")]
        millis: SystemTime,
        #[serde_as(as = "Micros")]
        micros: Duration,
        #[serde_as(as = "Nanos")]
        nanos: SystemTime,
        #[serde_as(as = "SecsF64")]
        secs_f64: SystemTime,
        #[serde_as(as = "MillisF64")]
        millis_f64: Duration,
        #[serde_as(as = "SecsText")]
        secs_text: SystemTime,
        #[serde_as(as = "MillisText")]
        millis_text: Duration,
        #[serde_as(as = "Rfc3339")]
        rfc3339: SystemTime,
        #[serde_as(as = "Rfc3339")]
        last_rfc3339: SystemTime,
    }

    #[test]
    fn std_types_round_trip_in_every_format() {
        let value = StdTimes {
            secs: Duration::from_secs(90),
            millis: system_time(-1_250_000_000),
            micros: Duration::from_micros(7),
            nanos: system_time(-3_000_000_005),
            secs_f64: system_time(-1),
            millis_f64: Duration::from_micros(2_500),
            secs_text: system_time(-62_167_219_200_000_000_000),
            millis_text: Duration::from_secs(u64::MAX),
            rfc3339: system_time(1_709_210_096_500_000_000),
            last_rfc3339: system_time(253_402_300_799_999_999_999),
        };
        check(&value, flat_formats());
    }

    /// The adapters inside the compositions users write.
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Nested {
        #[serde_as(as = "Option<Secs>")]
        timeout: Option<Duration>,
        #[serde_as(as = "Option<Rfc3339>")]
        missing: Option<SystemTime>,
        #[serde_as(as = "Vec<MillisText>")]
        backoff: Vec<Duration>,
        #[serde_as(as = "Vec<(Rfc3339, Nanos)>")]
        spans: Vec<(SystemTime, SystemTime)>,
    }

    #[test]
    fn compositions_round_trip_in_every_format() {
        let value = Nested {
            timeout: Some(Duration::from_secs(30)),
            missing: None,
            backoff: vec![Duration::from_millis(100), Duration::ZERO],
            spans: vec![(system_time(-1), system_time(-1))],
        };
        // toml has no null: a None field is left out and read as None.
        check(&value, every_format());
    }

    #[cfg(feature = "chrono")]
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct ChronoTimes {
        #[serde_as(as = "Secs")]
        secs: chrono::DateTime<chrono::Utc>,
        #[serde_as(as = "Nanos")]
        nanos: chrono::NaiveDateTime,
        #[serde_as(as = "MillisText")]
        millis_text: chrono::DateTime<chrono::Utc>,
        #[serde_as(as = "Rfc3339")]
        offset: chrono::DateTime<chrono::FixedOffset>,
        #[serde_as(as = "Rfc3339")]
        leap: chrono::NaiveDateTime,
        #[serde_as(as = "Micros")]
        duration: chrono::Duration,
        #[serde_as(as = "SecsF64")]
        duration_f64: chrono::Duration,
    }

    #[cfg(feature = "chrono")]
    #[test]
    fn chrono_types_round_trip_in_every_format() {
        use chrono::{FixedOffset, NaiveDate, TimeZone, Utc};
        let leap = NaiveDate::from_ymd_opt(2016, 12, 31)
            .unwrap()
            .and_hms_nano_opt(23, 59, 59, 1_500_000_000)
            .unwrap();
        let value = ChronoTimes {
            secs: chrono::DateTime::<Utc>::MAX_UTC - chrono::Duration::nanoseconds(999_999_999),
            nanos: Utc.timestamp_opt(-1, 999_999_999).unwrap().naive_utc(),
            millis_text: chrono::DateTime::<Utc>::MIN_UTC,
            offset: FixedOffset::west_opt(3600)
                .unwrap()
                .with_ymd_and_hms(9999, 12, 31, 23, 30, 0)
                .unwrap(),
            leap,
            duration: chrono::Duration::microseconds(-1_500_001),
            duration_f64: chrono::Duration::milliseconds(-1500),
        };
        check(&value, flat_formats());
    }

    #[cfg(feature = "time")]
    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct TimeTimes {
        #[serde_as(as = "Secs")]
        secs: ::time::OffsetDateTime,
        #[serde_as(as = "Millis")]
        millis: ::time::PrimitiveDateTime,
        #[serde_as(as = "Rfc3339")]
        offset: ::time::OffsetDateTime,
        #[serde_as(as = "Rfc3339")]
        primitive: ::time::PrimitiveDateTime,
        #[serde_as(as = "Nanos")]
        duration: ::time::Duration,
        #[serde_as(as = "MillisText")]
        duration_text: ::time::Duration,
    }

    #[cfg(feature = "time")]
    #[test]
    fn time_types_round_trip_in_every_format() {
        use ::time::{Date, Month, OffsetDateTime, PrimitiveDateTime, Time, UtcOffset};
        let last_day = Date::from_calendar_date(9999, Month::December, 31).unwrap();
        let value = TimeTimes {
            secs: Date::MIN.midnight().assume_utc(),
            millis: PrimitiveDateTime::new(
                last_day,
                Time::from_hms_milli(23, 59, 59, 999).unwrap(),
            ),
            offset: PrimitiveDateTime::new(last_day, Time::from_hms(23, 30, 0).unwrap())
                .assume_offset(UtcOffset::from_hms(-1, 0, 0).unwrap()),
            primitive: {
                let at = OffsetDateTime::from_unix_timestamp_nanos(-1).unwrap();
                PrimitiveDateTime::new(at.date(), at.time())
            },
            duration: ::time::Duration::nanoseconds(-1_500_000_001),
            duration_text: ::time::Duration::new(i64::MIN, -999_000_000),
        };
        check(&value, flat_formats());
    }
}
