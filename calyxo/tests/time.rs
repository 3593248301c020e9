//! The time adapters through serde_json (human-readable, self-describing),
//! bincode (compact, not self-describing), MessagePack (compact,
//! self-describing) and serde_test's token streams: counts of a unit for
//! durations and points in time, and RFC 3339 text.

use std::collections::BTreeMap;
use std::fmt::Debug;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use calyxo::{
    As, DeserializeAs, DeserializeAsWrap, DisplayFromStr, Micros, Millis, MillisF64, MillisText,
    Nanos, OrDefault, Rfc3339, Same, Secs, SecsF64, SecsText, SerializeAs, SerializeAsWrap,
};
use serde::{Deserialize, Serialize};
use serde_test::{
    assert_de_tokens, assert_de_tokens_error, assert_tokens, Configure, Readable, Token,
};

/// JSON written for `value` through the adapter `A`.
fn to_json<A: SerializeAs<T>, T>(value: &T) -> Result<String, String> {
    serde_json::to_string(&SerializeAsWrap::<T, A>::new(value)).map_err(|err| err.to_string())
}

/// The value read from `json` through the adapter `A`.
fn from_json<A, T>(json: &str) -> Result<T, String>
where
    A: for<'de> DeserializeAs<'de, T>,
{
    serde_json::from_str::<DeserializeAsWrap<T, A>>(json)
        .map(DeserializeAsWrap::into_inner)
        .map_err(|err| err.to_string())
}

/// bincode's bytes for `value` through `A`, and the value they read back as.
fn bincode_round_trip<A, T>(value: &T) -> (Vec<u8>, T)
where
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
{
    let bytes = bincode::serialize(&SerializeAsWrap::<T, A>::new(value)).unwrap();
    let back = bincode::deserialize::<DeserializeAsWrap<T, A>>(&bytes)
        .unwrap()
        .into_inner();
    (bytes, back)
}

fn after_epoch(secs: u64, nanos: u32) -> SystemTime {
    UNIX_EPOCH + Duration::new(secs, nanos)
}

fn before_epoch(secs: u64, nanos: u32) -> SystemTime {
    UNIX_EPOCH - Duration::new(secs, nanos)
}

type Writer<T> = fn(&T) -> Result<String, String>;
type Reader<T> = fn(&str) -> Result<T, String>;
/// An adapter's writer, a value, and the JSON expected (or an error).
type WriteCase<T> = (Writer<T>, T, &'static str);
/// An adapter's reader, JSON, and the value expected.
type ReadCase<T> = (Reader<T>, &'static str, T);

// ---------------------------------------------------------------- writing counts

#[test]
fn duration_counts_truncate_toward_zero() {
    let max_secs = Duration::from_secs(u64::MAX);
    let cases: &[WriteCase<Duration>] = &[
        (to_json::<Secs, _>, Duration::ZERO, "0"),
        (to_json::<Secs, _>, Duration::from_millis(1500), "1"),
        (to_json::<Secs, _>, Duration::new(1, 999_999_999), "1"),
        (to_json::<Secs, _>, Duration::from_millis(2500), "2"),
        (to_json::<Millis, _>, Duration::from_micros(1999), "1"),
        (to_json::<Millis, _>, Duration::from_micros(999), "0"),
        (to_json::<Micros, _>, Duration::from_nanos(1_500), "1"),
        (to_json::<Micros, _>, Duration::from_nanos(999), "0"),
        (to_json::<Nanos, _>, Duration::new(1, 5), "1000000005"),
        (to_json::<SecsF64, _>, Duration::from_millis(1500), "1.5"),
        (to_json::<SecsF64, _>, Duration::new(1, 1), "1.000000001"),
        (to_json::<SecsF64, _>, Duration::ZERO, "0.0"),
        (to_json::<MillisF64, _>, Duration::from_micros(1250), "1.25"),
        (to_json::<MillisF64, _>, Duration::from_nanos(1), "1e-6"),
        (
            to_json::<SecsText, _>,
            Duration::from_millis(1500),
            r#""1""#,
        ),
        (
            to_json::<MillisText, _>,
            Duration::from_micros(1_500_900),
            r#""1500""#,
        ),
        // The largest values: what fits the u64 is written, the rest is an error.
        (to_json::<Secs, _>, max_secs, "18446744073709551615"),
        (to_json::<Secs, _>, Duration::MAX, "18446744073709551615"),
        (
            to_json::<SecsF64, _>,
            Duration::from_secs(1 << 63),
            "9.223372036854776e18",
        ),
        (
            to_json::<SecsText, _>,
            max_secs,
            r#""18446744073709551615""#,
        ),
        (
            to_json::<MillisText, _>,
            max_secs,
            r#""18446744073709551615000""#,
        ),
        (
            to_json::<Nanos, _>,
            Duration::from_nanos(u64::MAX),
            "18446744073709551615",
        ),
    ];
    for (write, value, json) in cases {
        assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
    }

    let errors: &[WriteCase<Duration>] = &[
        (
            to_json::<Millis, _>,
            max_secs,
            "the std::time::Duration is 18446744073709551615000 milliseconds, which does not fit in a u64 count; use a coarser unit or a text form",
        ),
        // As a float, the largest durations round up past the largest.
        (
            to_json::<SecsF64, _>,
            max_secs,
            "the std::time::Duration is 18446744073709552000 seconds as a float, which rounds past the range of std::time::Duration and would not read back; use an integer or a text form",
        ),
        (
            to_json::<Nanos, _>,
            Duration::from_nanos(u64::MAX) + Duration::from_nanos(1),
            "the std::time::Duration is 18446744073709551616 nanoseconds, which does not fit in a u64 count; use a coarser unit or a text form",
        ),
    ];
    for (write, value, message) in errors {
        assert_eq!(write(value), Err(message.to_string()), "{:?}", value);
    }
}

#[test]
fn system_time_counts_are_signed_and_floored_toward_the_past() {
    let cases: &[WriteCase<SystemTime>] = &[
        (to_json::<Secs, _>, UNIX_EPOCH, "0"),
        (to_json::<Secs, _>, after_epoch(1, 500_000_000), "1"),
        (to_json::<Secs, _>, after_epoch(0, 999_999_999), "0"),
        (to_json::<Secs, _>, before_epoch(1, 500_000_000), "-2"),
        (to_json::<Secs, _>, before_epoch(1, 0), "-1"),
        (to_json::<Secs, _>, before_epoch(0, 1), "-1"),
        (to_json::<Millis, _>, before_epoch(0, 1), "-1"),
        (to_json::<Millis, _>, before_epoch(0, 1_000_000), "-1"),
        (to_json::<Micros, _>, before_epoch(0, 1_500), "-2"),
        (to_json::<Micros, _>, after_epoch(0, 1_999), "1"),
        (to_json::<Nanos, _>, before_epoch(2, 5), "-2000000005"),
        (to_json::<SecsF64, _>, before_epoch(1, 500_000_000), "-1.5"),
        (to_json::<MillisF64, _>, before_epoch(0, 1_250_000), "-1.25"),
        (to_json::<SecsText, _>, before_epoch(90, 0), r#""-90""#),
        (to_json::<SecsText, _>, before_epoch(0, 1), r#""-1""#),
        (
            to_json::<MillisText, _>,
            after_epoch(1_700_000_000, 123_456_789),
            r#""1700000000123""#,
        ),
    ];
    for (write, value, json) in cases {
        assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
    }

    // Linux's SystemTime holds i64 seconds either way: an i64 of
    // milliseconds cannot hold them all, text can.
    if cfg!(target_os = "linux") {
        let far = after_epoch(i64::MAX as u64, 0);
        assert_eq!(
            to_json::<Secs, _>(&far).as_deref(),
            Ok("9223372036854775807")
        );
        assert_eq!(
            to_json::<Millis, _>(&far),
            Err("the SystemTime is 9223372036854775807000 milliseconds, which does not fit in an i64 count; use a coarser unit or a text form".to_string())
        );
        assert_eq!(
            to_json::<MillisText, _>(&far).as_deref(),
            Ok(r#""9223372036854775807000""#)
        );
        assert_eq!(
            from_json::<MillisText, SystemTime>(r#""9223372036854775807000""#),
            Ok(far)
        );
    }
}

// ---------------------------------------------------------------- reading counts

#[test]
fn reading_is_lenient_about_the_form_and_exact_about_the_value() {
    let ms1500 = Duration::from_millis(1500);
    let cases: &[ReadCase<Duration>] = &[
        // Every adapter reads every form of its unit.
        (from_json::<Millis, _>, "1500", ms1500),
        (from_json::<Millis, _>, "1500.0", ms1500),
        (from_json::<Millis, _>, r#""1500""#, ms1500),
        (from_json::<Millis, _>, r#""1.5e3""#, ms1500),
        (from_json::<MillisF64, _>, r#""1500""#, ms1500),
        (from_json::<MillisText, _>, "1500", ms1500),
        (from_json::<MillisText, _>, "1.5e3", ms1500),
        (from_json::<Secs, _>, "1.5", ms1500),
        (from_json::<Secs, _>, r#""1.5""#, ms1500),
        (from_json::<Secs, _>, r#""15E-1""#, ms1500),
        (from_json::<Secs, _>, r#""+.5""#, Duration::from_millis(500)),
        (from_json::<SecsF64, _>, "1", Duration::from_secs(1)),
        (from_json::<SecsText, _>, "0.25", Duration::from_millis(250)),
        (
            from_json::<Micros, _>,
            r#""0.001""#,
            Duration::from_nanos(1),
        ),
        (from_json::<Nanos, _>, "7", Duration::from_nanos(7)),
        // To the nearest nanosecond, ties away from zero; text is exact.
        (
            from_json::<Secs, _>,
            r#""0.0000000015""#,
            Duration::from_nanos(2),
        ),
        (
            from_json::<Secs, _>,
            r#""0.00000000149""#,
            Duration::from_nanos(1),
        ),
        (from_json::<Nanos, _>, r#""2.5""#, Duration::from_nanos(3)),
        (from_json::<Nanos, _>, "2.5", Duration::from_nanos(3)),
        (from_json::<Secs, _>, "1e-10", Duration::ZERO),
        (from_json::<Secs, _>, "-0", Duration::ZERO),
        (from_json::<Secs, _>, "-0.0", Duration::ZERO),
        (from_json::<Secs, _>, r#""-0""#, Duration::ZERO),
        // 0.1 as a float is a little above a tenth; text is a tenth.
        (from_json::<Secs, _>, "0.1", Duration::from_millis(100)),
        (
            from_json::<Secs, _>,
            r#""12345678901.123456789""#,
            Duration::new(12_345_678_901, 123_456_789),
        ),
        // The largest durations.
        (
            from_json::<Secs, _>,
            "18446744073709551615",
            Duration::from_secs(u64::MAX),
        ),
        (
            from_json::<Secs, _>,
            r#""18446744073709551615.999999999""#,
            Duration::MAX,
        ),
        (
            from_json::<Nanos, _>,
            "18446744073709551615",
            Duration::from_nanos(u64::MAX),
        ),
    ];
    for (read, json, expected) in cases {
        assert_eq!(read(json).as_ref(), Ok(expected), "{}", json);
    }
}

#[test]
fn reading_names_what_is_wrong_with_a_count() {
    let cases: &[(Reader<Duration>, &str, &str)] = &[
        (from_json::<Secs, _>, "-1", "invalid value: integer `-1`, expected a non-negative number of seconds"),
        (from_json::<Secs, _>, "-0.5", "invalid value: floating point `-0.5`, expected a non-negative number of seconds"),
        (from_json::<Millis, _>, r#""-1""#, r#"invalid value: string "-1", expected a non-negative number of milliseconds"#),
        // Negative, even though it rounds to zero nanoseconds.
        (from_json::<Secs, _>, r#""-1e-12""#, r#"invalid value: string "-1e-12", expected a non-negative number of seconds"#),
        (from_json::<Secs, _>, r#""NaN""#, r#"invalid value: string "NaN", expected a number of seconds"#),
        (from_json::<Secs, _>, r#""inf""#, r#"invalid value: string "inf", expected a number of seconds"#),
        (from_json::<Secs, _>, r#""abc""#, r#"invalid value: string "abc", expected a number of seconds"#),
        (from_json::<Secs, _>, r#""""#, r#"invalid value: string "", expected a number of seconds"#),
        (from_json::<Secs, _>, r#""1.5s""#, r#"invalid value: string "1.5s", expected a number of seconds"#),
        (from_json::<Secs, _>, r#"" 1""#, r#"invalid value: string " 1", expected a number of seconds"#),
        (from_json::<Secs, _>, "true", "invalid type: boolean `true`, expected a number of seconds (an integer, a float or a decimal string)"),
        (from_json::<Secs, _>, "null", "invalid type: null, expected a number of seconds (an integer, a float or a decimal string)"),
        (from_json::<Secs, _>, "[1]", "invalid type: sequence, expected a number of seconds (an integer, a float or a decimal string)"),
        // Out of range: one past the largest, after rounding too.
        (from_json::<Secs, _>, r#""18446744073709551616""#, r#"invalid value: string "18446744073709551616", expected a number of seconds within the range of std::time::Duration"#),
        (from_json::<Secs, _>, r#""18446744073709551615.9999999995""#, r#"invalid value: string "18446744073709551615.9999999995", expected a number of seconds within the range of std::time::Duration"#),
        (from_json::<Secs, _>, "1.8446744073709552e19", "invalid value: floating point `18446744073709552000`, expected a number of seconds within the range of std::time::Duration"),
        (from_json::<Secs, _>, "1e20", "invalid value: floating point `100000000000000000000`, expected a number of seconds within the range of std::time::Duration"),
        (from_json::<Secs, _>, r#""1e999999999999""#, r#"invalid value: string "1e999999999999", expected a number of seconds within the range of std::time::Duration"#),
        (from_json::<Millis, _>, "18446744073709551615000", "invalid value: floating point `18446744073709552000000`, expected a number of milliseconds within the range of std::time::Duration"),
    ];
    for (read, json, message) in cases {
        let err = read(json).unwrap_err();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }

    // A float NaN or infinity cannot come from JSON; it can from a token stream.
    #[derive(Deserialize, Debug)]
    struct Timeout {
        #[serde(with = "As::<SecsF64>")]
        #[allow(dead_code)]
        after: Duration,
    }
    for (float, message) in [
        (
            f64::NAN,
            "invalid value: floating point `NaN`, expected a finite number of seconds",
        ),
        (
            f64::INFINITY,
            "invalid value: floating point `inf`, expected a finite number of seconds",
        ),
        (
            f64::NEG_INFINITY,
            "invalid value: floating point `-inf`, expected a finite number of seconds",
        ),
    ] {
        assert_de_tokens_error::<Readable<Timeout>>(
            &[
                Token::Struct {
                    name: "Timeout",
                    len: 1,
                },
                Token::Str("after"),
                Token::F64(float),
            ],
            message,
        );
    }
}

#[test]
fn system_time_reads_before_and_after_the_epoch() {
    let cases: &[ReadCase<SystemTime>] = &[
        (from_json::<Secs, _>, "-2", before_epoch(2, 0)),
        (from_json::<Secs, _>, "-1.5", before_epoch(1, 500_000_000)),
        (
            from_json::<Secs, _>,
            r#""-1.5""#,
            before_epoch(1, 500_000_000),
        ),
        (from_json::<Nanos, _>, r#""-2.5""#, before_epoch(0, 3)),
        (
            from_json::<Millis, _>,
            "1700000000123",
            after_epoch(1_700_000_000, 123_000_000),
        ),
        (
            from_json::<SecsF64, _>,
            "-0.25",
            before_epoch(0, 250_000_000),
        ),
    ];
    for (read, json, expected) in cases {
        assert_eq!(read(json).as_ref(), Ok(expected), "{}", json);
    }
    if cfg!(target_os = "linux") {
        let err = from_json::<Secs, SystemTime>("18446744073709551615").unwrap_err();
        assert_eq!(err, "invalid value: integer `18446744073709551615`, expected a number of seconds within the range of SystemTime at line 1 column 20");
    }
}

#[test]
fn wide_integers_read_with_overflow_checks() {
    use serde::de::value::Error;
    use serde::de::IntoDeserializer;

    fn secs_i128(value: i128) -> Result<Duration, String> {
        Secs::deserialize_as(IntoDeserializer::<Error>::into_deserializer(value))
            .map_err(|err| err.to_string())
    }
    fn nanos_u128(value: u128) -> Result<SystemTime, String> {
        Nanos::deserialize_as(IntoDeserializer::<Error>::into_deserializer(value))
            .map_err(|err| err.to_string())
    }
    assert_eq!(secs_i128(90), Ok(Duration::from_secs(90)));
    assert_eq!(
        secs_i128(-1),
        Err("invalid value: -1, expected a non-negative number of seconds".to_string())
    );
    // Multiplying by 10^9 nanoseconds would overflow an i128.
    assert_eq!(
        secs_i128(i128::MAX),
        Err(format!(
            "invalid value: {}, expected a number of seconds within the range of std::time::Duration",
            i128::MAX
        ))
    );
    assert_eq!(nanos_u128(5), Ok(after_epoch(0, 5)));
    assert_eq!(
        nanos_u128(u128::MAX),
        Err(format!(
            "invalid value: {}, expected a number of nanoseconds within the range of SystemTime",
            u128::MAX
        ))
    );
}

// ---------------------------------------------------------------- formats

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Timings {
    first: u8,
    #[serde(with = "As::<Secs>")]
    secs: Duration,
    #[serde(with = "As::<Millis>")]
    millis: SystemTime,
    #[serde(with = "As::<Micros>")]
    micros: Duration,
    #[serde(with = "As::<Nanos>")]
    nanos: SystemTime,
    #[serde(with = "As::<SecsF64>")]
    secs_f64: Duration,
    #[serde(with = "As::<MillisF64>")]
    millis_f64: SystemTime,
    #[serde(with = "As::<SecsText>")]
    secs_text: SystemTime,
    #[serde(with = "As::<MillisText>")]
    millis_text: Duration,
    #[serde(with = "As::<Rfc3339>")]
    rfc3339: SystemTime,
    last: String,
}

fn timings() -> Timings {
    Timings {
        first: 1,
        secs: Duration::from_secs(90),
        millis: before_epoch(1, 250_000_000),
        micros: Duration::from_micros(7),
        nanos: before_epoch(3, 5),
        secs_f64: Duration::from_millis(1500),
        millis_f64: before_epoch(0, 2_500_000),
        secs_text: before_epoch(60, 0),
        millis_text: Duration::from_millis(1500),
        rfc3339: after_epoch(1_709_210_096, 500_000_000),
        last: "end".to_string(),
    }
}

#[test]
fn every_adapter_round_trips_through_every_format() {
    let value = timings();
    let json = r#"{"first":1,"secs":90,"millis":-1250,"micros":7,"nanos":-3000000005,"secs_f64":1.5,"millis_f64":-2.5,"secs_text":"-60","millis_text":"1500","rfc3339":"2024-02-29T12:34:56.5Z","last":"end"}"#;
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    assert_eq!(serde_json::from_str::<Timings>(json).unwrap(), value);

    let bytes = bincode::serialize(&value).unwrap();
    assert_eq!(bincode::deserialize::<Timings>(&bytes).unwrap(), value);

    let packed = rmp_serde::to_vec(&value).unwrap();
    assert_eq!(rmp_serde::from_slice::<Timings>(&packed).unwrap(), value);
}

#[test]
fn compact_formats_carry_exactly_the_written_form() {
    // bincode cannot say what comes next, so each adapter reads the type it
    // writes: u64 for a Duration, i64 for a SystemTime, f64, or a string.
    let (bytes, back) = bincode_round_trip::<Secs, _>(&Duration::from_secs(90));
    assert_eq!(
        (bytes, back),
        (90u64.to_le_bytes().to_vec(), Duration::from_secs(90))
    );

    let earlier = before_epoch(1, 500_000_000);
    let (bytes, _) = bincode_round_trip::<Secs, _>(&earlier);
    assert_eq!(bytes, (-2i64).to_le_bytes());
    let (bytes, back) = bincode_round_trip::<Nanos, _>(&earlier);
    assert_eq!(
        (bytes, back),
        ((-1_500_000_000i64).to_le_bytes().to_vec(), earlier)
    );

    let (bytes, back) = bincode_round_trip::<SecsF64, _>(&earlier);
    assert_eq!((bytes, back), ((-1.5f64).to_le_bytes().to_vec(), earlier));

    let (bytes, back) = bincode_round_trip::<MillisText, _>(&Duration::from_millis(1500));
    let mut expected = 4u64.to_le_bytes().to_vec();
    expected.extend_from_slice(b"1500");
    assert_eq!((bytes, back), (expected, Duration::from_millis(1500)));

    let moment = after_epoch(0, 1);
    let (bytes, back) = bincode_round_trip::<Rfc3339, _>(&moment);
    assert!(bytes.ends_with(b"1970-01-01T00:00:00.000000001Z"));
    assert_eq!(back, moment);

    // Text in a compact format is still read as an exact decimal.
    let mut text = 3u64.to_le_bytes().to_vec();
    text.extend_from_slice(b"1.5");
    let read: DeserializeAsWrap<Duration, SecsText> = bincode::deserialize(&text).unwrap();
    assert_eq!(read.into_inner(), Duration::from_millis(1500));

    // MessagePack says what it holds: a float written by another program
    // still reads.
    let float = rmp_serde::to_vec(&1.5f64).unwrap();
    let read: DeserializeAsWrap<Duration, Secs> = rmp_serde::from_slice(&float).unwrap();
    assert_eq!(read.into_inner(), Duration::from_millis(1500));
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Timeout {
    #[serde(with = "As::<Secs>")]
    after: Duration,
}

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Stamp {
    #[serde(with = "As::<Rfc3339>")]
    at: SystemTime,
}

#[test]
fn token_streams() {
    let head = [
        Token::Struct {
            name: "Timeout",
            len: 1,
        },
        Token::Str("after"),
    ];
    let tokens = |value: Token| [head[0], head[1], value, Token::StructEnd];
    // Written as an integer in either mode.
    let whole = Timeout {
        after: Duration::from_secs(2),
    };
    assert_tokens(&whole.clone().readable(), &tokens(Token::U64(2)));
    assert_tokens(&whole.compact(), &tokens(Token::U64(2)));
    // Read from any number form when readable.
    for form in [
        Token::F64(1.5),
        Token::F32(1.5),
        Token::Str("1.5"),
        Token::String("1.5"),
        Token::BorrowedStr("1.5"),
        Token::Bytes(b"1.5"),
    ] {
        let timeout = Timeout {
            after: Duration::from_millis(1500),
        };
        assert_de_tokens(&timeout.readable(), &tokens(form));
    }
    assert_de_tokens_error::<Readable<Timeout>>(
        &tokens(Token::I8(-2)),
        "invalid value: integer `-2`, expected a non-negative number of seconds",
    );
    assert_de_tokens_error::<Readable<Timeout>>(
        &tokens(Token::Bytes(b"\xff")),
        "invalid type: byte array, expected a number of seconds (an integer, a float or a decimal string)",
    );

    let stamp = Stamp {
        at: after_epoch(0, 0),
    };
    let tokens = [
        Token::Struct {
            name: "Stamp",
            len: 1,
        },
        Token::Str("at"),
        Token::Str("1970-01-01T00:00:00Z"),
        Token::StructEnd,
    ];
    assert_tokens(&stamp.clone().readable(), &tokens);
    assert_tokens(&stamp.compact(), &tokens);
}

#[test]
fn composes_with_containers_and_other_adapters() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Schedule {
        #[serde(with = "As::<Vec<Option<Millis>>>")]
        delays: Vec<Option<Duration>>,
        #[serde(with = "As::<BTreeMap<Rfc3339, Same>>")]
        events: BTreeMap<SystemTime, String>,
        // Map keys are strings in JSON; counts read from them too.
        #[serde(with = "As::<BTreeMap<Secs, DisplayFromStr>>")]
        limits: BTreeMap<Duration, u8>,
        // Buffered and replayed: every form still reads.
        #[serde(with = "As::<Vec<OrDefault<SecsF64>>>")]
        waits: Vec<Duration>,
    }
    let schedule = Schedule {
        delays: vec![Some(Duration::from_millis(5)), None],
        events: BTreeMap::from([(after_epoch(86_400, 0), "second day".to_string())]),
        limits: BTreeMap::from([(Duration::from_secs(30), 3)]),
        waits: vec![Duration::from_millis(1500), Duration::from_secs(2)],
    };
    let json = r#"{"delays":[5,null],"events":{"1970-01-02T00:00:00Z":"second day"},"limits":{"30":"3"},"waits":[1.5,2.0]}"#;
    assert_eq!(serde_json::to_string(&schedule).unwrap(), json);
    assert_eq!(serde_json::from_str::<Schedule>(json).unwrap(), schedule);

    let other_forms = r#"{"delays":["5",null],"events":{"1970-01-02T02:00:00+02:00":"second day"},"limits":{"3e1":"3"},"waits":["1.5",2,"oops",-1]}"#;
    let mut read = serde_json::from_str::<Schedule>(other_forms).unwrap();
    assert_eq!(read.waits.split_off(2), [Duration::ZERO, Duration::ZERO]);
    assert_eq!(read, schedule);
}

// ---------------------------------------------------------------- RFC 3339 for SystemTime

#[test]
fn rfc3339_writes_utc_with_the_fraction_digits_needed() {
    let cases = [
        (UNIX_EPOCH, "1970-01-01T00:00:00Z"),
        (after_epoch(1_709_210_096, 0), "2024-02-29T12:34:56Z"),
        (before_epoch(0, 1), "1969-12-31T23:59:59.999999999Z"),
        (before_epoch(62_167_219_200, 0), "0000-01-01T00:00:00Z"),
        (
            after_epoch(253_402_300_799, 999_999_999),
            "9999-12-31T23:59:59.999999999Z",
        ),
    ];
    for (value, text) in cases {
        assert_eq!(to_json::<Rfc3339, _>(&value), Ok(format!("\"{}\"", text)));
        assert_eq!(
            from_json::<Rfc3339, SystemTime>(&format!("\"{}\"", text)),
            Ok(value)
        );
    }
    // Zero to nine digits, trailing zeros dropped.
    let mut nanos = 0;
    for digits in 0..=9u32 {
        if digits > 0 {
            nanos += digits * 10u32.pow(9 - digits);
        }
        let fraction = if digits == 0 {
            String::new()
        } else {
            format!(".{}", &"123456789"[..digits as usize])
        };
        let text = format!("\"2024-02-29T12:34:56{}Z\"", fraction);
        let value = after_epoch(1_709_210_096, nanos);
        assert_eq!(to_json::<Rfc3339, _>(&value).as_ref(), Ok(&text));
        assert_eq!(from_json::<Rfc3339, SystemTime>(&text), Ok(value));
    }
    assert_eq!(
        to_json::<Rfc3339, _>(&after_epoch(0, 500_000_000)).as_deref(),
        Ok(r#""1970-01-01T00:00:00.5Z""#)
    );

    // RFC 3339 has four-digit years.
    for value in [
        after_epoch(253_402_300_800, 0),
        before_epoch(62_167_219_200, 1),
    ] {
        let err = to_json::<Rfc3339, _>(&value).unwrap_err();
        assert!(
            err.starts_with("the SystemTime falls in the year ")
                && err.ends_with(", outside the years 0000 to 9999 that RFC 3339 text can hold"),
            "{}",
            err
        );
    }
}

/// (RFC 3339 text, the UTC text it reads as, or the year the error names)
type EdgeCase = (&'static str, Result<&'static str, i64>);

/// Text near the ends of the years 0000 to 9999 whose UTC time may fall
/// outside them: what a type without an offset reads must write back.
const UTC_EDGES: &[EdgeCase] = &[
    ("9999-12-31T23:59:59-01:00", Err(10_000)),
    ("9999-12-31T23:00:00-00:59", Ok("9999-12-31T23:59:00Z")),
    (
        "9999-12-31T23:59:59.999999999Z",
        Ok("9999-12-31T23:59:59.999999999Z"),
    ),
    ("0000-01-01T00:00:00+00:01", Err(-1)),
    ("0000-01-01T00:00:00-00:01", Ok("0000-01-01T00:01:00Z")),
];

/// Checks `UTC_EDGES` for one type without an offset.
fn check_utc_edges<T>(name: &str)
where
    T: Debug + PartialEq,
    Rfc3339: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
{
    for (text, expected) in UTC_EDGES {
        let json = format!("\"{}\"", text);
        match expected {
            Ok(utc) => {
                let read = from_json::<Rfc3339, T>(&json).unwrap();
                assert_eq!(to_json::<Rfc3339, _>(&read), Ok(format!("\"{}\"", utc)));
            }
            Err(year) => {
                let err = from_json::<Rfc3339, T>(&json).unwrap_err();
                let message = format!(
                    "the date and time {:?} converts to the year {} in UTC, outside the years 0000 to 9999 that RFC 3339 text can hold",
                    text, year
                );
                assert!(err.starts_with(&message), "{}: {}", name, err);
            }
        }
    }
}

#[test]
fn rfc3339_reads_only_what_it_can_write_back() {
    check_utc_edges::<SystemTime>("SystemTime");
}

#[test]
fn rfc3339_reads_any_offset_into_utc() {
    let instant = after_epoch(1_709_210_096, 0); // 2024-02-29T12:34:56Z
    let leap_second_end = after_epoch(1_483_228_799, 999_999_999);
    let cases = [
        ("2024-02-29T12:34:56Z", instant),
        ("2024-02-29t12:34:56z", instant),
        ("2024-02-29T14:34:56+02:00", instant),
        ("2024-02-29T12:04:56-00:30", instant),
        ("2024-02-29T12:34:56-00:00", instant),
        ("2024-03-01T00:34:56+12:00", instant),
        // Past the ninth digit, the fraction is cut, never rounded up.
        (
            "2024-02-29T12:34:56.1234567899Z",
            after_epoch(1_709_210_096, 123_456_789),
        ),
        (
            "2024-02-29T12:34:56.99999999999Z",
            after_epoch(1_709_210_096, 999_999_999),
        ),
        // A leap second is the last instant before the next day.
        ("2016-12-31T23:59:60Z", leap_second_end),
        ("2016-12-31T23:59:60.5Z", leap_second_end),
        ("2017-01-01T00:59:60+01:00", leap_second_end),
        ("1969-12-31T23:59:59.5Z", before_epoch(0, 500_000_000)),
    ];
    for (text, expected) in cases {
        assert_eq!(
            from_json::<Rfc3339, SystemTime>(&format!("\"{}\"", text)),
            Ok(expected),
            "{}",
            text
        );
    }
}

#[test]
fn rfc3339_names_what_is_wrong() {
    let cases = [
        (
            "2023-02-29T00:00:00Z",
            "day 29 does not exist in February 2023",
        ),
        (
            "2024-02-30T00:00:00Z",
            "day 30 does not exist in February 2024",
        ),
        ("2024-13-01T00:00:00Z", "month 13 does not exist"),
        ("2024-01-01T24:00:00Z", "hour 24 does not exist"),
        ("2024-01-01T00:00:61Z", "second 61 does not exist"),
        (
            "2024-01-01T12:00:60Z",
            "second 60 is a leap second, which only follows 23:59:59 UTC",
        ),
        (
            "2024-01-01T00:00:00+24:00",
            "the offset's hour 24 does not exist",
        ),
        (
            "2024-01-01_00:00:00Z",
            "expected 'T' or a space between the date and the time at character 11",
        ),
        (
            "2024-01-01T00:00:00",
            "expected an offset: 'Z', '+hh:mm' or '-hh:mm' at character 20",
        ),
        (
            "2024-01-01T00:00:00.Z",
            "expected a digit after the decimal point at character 21",
        ),
        (
            "2024-01-01",
            "expected 'T' or a space between the date and the time at character 11",
        ),
        ("yesterday", "expected a four-digit year at character 1"),
    ];
    for (text, problem) in cases {
        let err = from_json::<Rfc3339, SystemTime>(&format!("\"{}\"", text)).unwrap_err();
        let expected = format!("invalid RFC 3339 date and time {:?}: {}", text, problem);
        assert!(err.starts_with(&expected), "{}", err);
    }
    assert!(from_json::<Rfc3339, SystemTime>("1700000000")
        .unwrap_err()
        .starts_with(
            "invalid type: integer `1700000000`, expected an RFC 3339 date and time string"
        ));
}

// ---------------------------------------------------------------- chrono

#[cfg(feature = "chrono")]
mod chrono_types {
    use super::*;
    use chrono::{DateTime, FixedOffset, NaiveDate, NaiveDateTime, TimeZone, Timelike, Utc};

    fn utc(text: &str) -> DateTime<Utc> {
        DateTime::parse_from_rfc3339(text)
            .unwrap()
            .with_timezone(&Utc)
    }

    fn fixed(text: &str) -> DateTime<FixedOffset> {
        DateTime::parse_from_rfc3339(text).unwrap()
    }

    #[test]
    fn date_times_as_counts() {
        let before = utc("1969-12-31T23:59:58.5Z");
        let cases: &[WriteCase<DateTime<Utc>>] = &[
            (
                to_json::<Secs, _>,
                utc("2024-02-29T12:34:56Z"),
                "1709210096",
            ),
            (to_json::<Secs, _>, before, "-2"),
            (to_json::<Millis, _>, before, "-1500"),
            (to_json::<Nanos, _>, before, "-1500000000"),
            (to_json::<SecsF64, _>, before, "-1.5"),
            (to_json::<MillisText, _>, before, r#""-1500""#),
        ];
        for (write, value, json) in cases {
            assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
        }
        assert_eq!(from_json::<Secs, DateTime<Utc>>(r#""-1.5""#), Ok(before));
        assert_eq!(
            from_json::<Millis, NaiveDateTime>("-1500"),
            Ok(before.naive_utc())
        );

        // A fixed offset counts from the same epoch and reads back as +00:00.
        let east = fixed("2024-02-29T14:34:56+02:00");
        assert_eq!(to_json::<Secs, _>(&east).as_deref(), Ok("1709210096"));
        let read = from_json::<Secs, DateTime<FixedOffset>>("1709210096").unwrap();
        assert_eq!((read, read.offset().local_minus_utc()), (east, 0));

        // chrono's dates end near the year 262143.
        assert!(from_json::<Secs, DateTime<Utc>>("9223372036854775807")
            .unwrap_err()
            .starts_with("invalid value: integer `9223372036854775807`, expected a number of seconds within the range of chrono::DateTime<Utc>"));
        assert!(from_json::<Secs, NaiveDateTime>(r#""-1e20""#)
            .unwrap_err()
            .starts_with(r#"invalid value: string "-1e20", expected a number of seconds within the range of chrono::NaiveDateTime"#));
    }

    #[test]
    fn date_times_as_rfc3339() {
        // DateTime<FixedOffset> keeps its offset; a zero offset is Z.
        for text in [
            "2024-02-29T14:34:56+02:00",
            "2024-02-29T12:04:56.25-00:30",
            "2024-02-29T12:34:56Z",
            "0000-01-01T00:00:00+01:00",
        ] {
            let value = fixed(text);
            let json = format!("\"{}\"", text);
            assert_eq!(to_json::<Rfc3339, _>(&value).as_ref(), Ok(&json));
            let read = from_json::<Rfc3339, DateTime<FixedOffset>>(&json).unwrap();
            assert_eq!((read, read.offset()), (value, value.offset()));
        }
        assert_eq!(
            to_json::<Rfc3339, _>(&fixed("2024-02-29T12:34:56-00:00")).as_deref(),
            Ok(r#""2024-02-29T12:34:56Z""#)
        );
        // Types without an offset are written and read in UTC.
        let json = r#""2024-02-29T14:34:56.5+02:00""#;
        let value = utc("2024-02-29T12:34:56.5Z");
        assert_eq!(from_json::<Rfc3339, DateTime<Utc>>(json), Ok(value));
        assert_eq!(
            from_json::<Rfc3339, NaiveDateTime>(json),
            Ok(value.naive_utc())
        );
        assert_eq!(
            to_json::<Rfc3339, _>(&value.naive_utc()).as_deref(),
            Ok(r#""2024-02-29T12:34:56.5Z""#)
        );
        assert!(
            from_json::<Rfc3339, DateTime<Utc>>(r#""2023-02-29T00:00:00Z""#)
                .unwrap_err()
                .contains("day 29 does not exist in February 2023")
        );

        // Offsets and years that RFC 3339 text cannot hold.
        let odd = FixedOffset::east_opt(3630)
            .unwrap()
            .timestamp_opt(0, 0)
            .unwrap();
        assert_eq!(
            to_json::<Rfc3339, _>(&odd),
            Err("the offset +01:00:30 has seconds, which RFC 3339 text cannot hold".to_string())
        );
        let far = NaiveDate::from_ymd_opt(10_000, 1, 1)
            .unwrap()
            .and_hms_opt(0, 0, 0)
            .unwrap();
        assert_eq!(
            to_json::<Rfc3339, _>(&far),
            Err("the chrono::NaiveDateTime falls in the year 10000, outside the years 0000 to 9999 that RFC 3339 text can hold".to_string())
        );
    }

    #[test]
    fn utc_types_read_only_what_they_can_write_back() {
        check_utc_edges::<DateTime<Utc>>("DateTime<Utc>");
        check_utc_edges::<NaiveDateTime>("NaiveDateTime");
        // A type that keeps its offset writes the text back as it came.
        for (text, _) in UTC_EDGES {
            let json = format!("\"{}\"", text);
            let read = from_json::<Rfc3339, DateTime<FixedOffset>>(&json).unwrap();
            assert_eq!(to_json::<Rfc3339, _>(&read), Ok(json));
        }
    }

    #[test]
    fn leap_seconds_are_kept() {
        let json = r#""2016-12-31T23:59:60.5Z""#;
        let leap = from_json::<Rfc3339, NaiveDateTime>(json).unwrap();
        assert_eq!((leap.second(), leap.nanosecond()), (59, 1_500_000_000));
        assert_eq!(to_json::<Rfc3339, _>(&leap).as_deref(), Ok(json));
        // In another offset, still the same leap second.
        let east =
            from_json::<Rfc3339, DateTime<FixedOffset>>(r#""2017-01-01T01:59:60+02:00""#).unwrap();
        assert_eq!(east.naive_utc().nanosecond(), 1_000_000_000);
        assert_eq!(
            to_json::<Rfc3339, _>(&east).as_deref(),
            Ok(r#""2017-01-01T01:59:60+02:00""#)
        );
        // Counts have no leap seconds: the last nanosecond of the day.
        assert_eq!(
            to_json::<Nanos, _>(&leap).as_deref(),
            Ok("1483228799999999999")
        );
        assert_eq!(to_json::<Secs, _>(&leap).as_deref(), Ok("1483228799"));
    }

    #[test]
    fn durations_are_signed() {
        let cases: &[WriteCase<chrono::Duration>] = &[
            (
                to_json::<Secs, _>,
                chrono::Duration::milliseconds(-1500),
                "-1",
            ),
            (
                to_json::<Secs, _>,
                chrono::Duration::milliseconds(-999),
                "0",
            ),
            (
                to_json::<Millis, _>,
                chrono::Duration::microseconds(2999),
                "2",
            ),
            (to_json::<Nanos, _>, chrono::Duration::nanoseconds(-7), "-7"),
            (
                to_json::<SecsF64, _>,
                chrono::Duration::milliseconds(-1500),
                "-1.5",
            ),
            (
                to_json::<SecsText, _>,
                chrono::Duration::seconds(-90),
                r#""-90""#,
            ),
            (
                to_json::<Millis, _>,
                chrono::Duration::max_value(),
                "9223372036854775807",
            ),
        ];
        for (write, value, json) in cases {
            assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
        }
        assert!(to_json::<Micros, _>(&chrono::Duration::max_value())
            .unwrap_err()
            .starts_with("the chrono::Duration is 9223372036854775807000 microseconds, which does not fit in an i64 count"));

        let reads: &[ReadCase<chrono::Duration>] = &[
            (
                from_json::<Secs, _>,
                "-1.5",
                chrono::Duration::milliseconds(-1500),
            ),
            (
                from_json::<Secs, _>,
                r#""-0.000000001""#,
                chrono::Duration::nanoseconds(-1),
            ),
            (
                from_json::<Millis, _>,
                "9223372036854775807",
                chrono::Duration::max_value(),
            ),
            (
                from_json::<Millis, _>,
                "-9223372036854775807",
                -chrono::Duration::max_value(),
            ),
        ];
        for (read, json, expected) in reads {
            assert_eq!(read(json).as_ref(), Ok(expected), "{}", json);
        }
        for json in ["9223372036854775807", r#""9223372036854775808""#, "1e300"] {
            let err = from_json::<Secs, chrono::Duration>(json).unwrap_err();
            assert!(
                err.contains("expected a number of seconds within the range of chrono::Duration"),
                "{}",
                err
            );
        }
        let (_, back) = bincode_round_trip::<Nanos, _>(&chrono::Duration::nanoseconds(-5));
        assert_eq!(back, chrono::Duration::nanoseconds(-5));
    }
}

// ---------------------------------------------------------------- time

#[cfg(feature = "time")]
mod time_types {
    use super::*;
    use ::time::{Duration, OffsetDateTime, PrimitiveDateTime, UtcOffset};

    fn at(nanos: i128, offset_secs: i32) -> OffsetDateTime {
        OffsetDateTime::from_unix_timestamp_nanos(nanos)
            .unwrap()
            .to_offset(UtcOffset::from_whole_seconds(offset_secs).unwrap())
    }

    fn primitive(nanos: i128) -> PrimitiveDateTime {
        let utc = at(nanos, 0);
        PrimitiveDateTime::new(utc.date(), utc.time())
    }

    #[test]
    fn date_times_as_counts() {
        let before = at(-1_500_000_000, 0);
        let cases: &[WriteCase<OffsetDateTime>] = &[
            (
                to_json::<Secs, _>,
                at(1_709_210_096_000_000_000, 0),
                "1709210096",
            ),
            (to_json::<Secs, _>, before, "-2"),
            (to_json::<Micros, _>, before, "-1500000"),
            (to_json::<MillisF64, _>, before, "-1500.0"),
            // The count is of the instant, whatever the offset.
            (to_json::<Secs, _>, at(0, 7200), "0"),
        ];
        for (write, value, json) in cases {
            assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
        }
        assert_eq!(from_json::<Secs, OffsetDateTime>("-1.5"), Ok(before));
        assert_eq!(
            from_json::<Millis, PrimitiveDateTime>("-1500"),
            Ok(primitive(-1_500_000_000))
        );
        // time's years end at 9999 (without its large-dates feature).
        let err = from_json::<Secs, OffsetDateTime>("253402300800").unwrap_err();
        assert!(err.starts_with("invalid value: integer `253402300800`, expected a number of seconds within the range of time::OffsetDateTime"), "{}", err);
        // Far beyond i64 seconds, nothing wraps around into range.
        let err = from_json::<Nanos, PrimitiveDateTime>(r#""18446744073709551616e9""#).unwrap_err();
        assert!(
            err.contains("within the range of time::PrimitiveDateTime"),
            "{}",
            err
        );
    }

    #[test]
    fn date_times_as_rfc3339() {
        let instant = 1_709_210_096_500_000_000; // 2024-02-29T12:34:56.5Z
        for (value, text) in [
            (at(instant, 7200), "2024-02-29T14:34:56.5+02:00"),
            (at(instant, -1800), "2024-02-29T12:04:56.5-00:30"),
            (at(instant, 0), "2024-02-29T12:34:56.5Z"),
        ] {
            let json = format!("\"{}\"", text);
            assert_eq!(to_json::<Rfc3339, _>(&value).as_ref(), Ok(&json));
            let read = from_json::<Rfc3339, OffsetDateTime>(&json).unwrap();
            assert_eq!((read, read.offset()), (value, value.offset()));
        }
        let json = r#""2024-02-29T14:34:56.5+02:00""#;
        assert_eq!(
            from_json::<Rfc3339, PrimitiveDateTime>(json),
            Ok(primitive(instant))
        );
        assert_eq!(
            to_json::<Rfc3339, _>(&primitive(instant)).as_deref(),
            Ok(r#""2024-02-29T12:34:56.5Z""#)
        );
        // No leap seconds here: the last nanosecond before the next day.
        let leap = from_json::<Rfc3339, OffsetDateTime>(r#""2016-12-31T23:59:60.5Z""#).unwrap();
        assert_eq!(leap, at(1_483_228_799_999_999_999, 0));
        // A UTC instant past 9999, in an offset where it is still 9999: the
        // type holds it, as time's own RFC 3339 reading does.
        for json in [
            r#""9999-12-31T23:30:00-01:00""#,
            r#""9999-12-31T23:59:59.999999999-23:59""#,
            r#""0000-01-01T00:00:00+23:59""#,
        ] {
            let read = from_json::<Rfc3339, OffsetDateTime>(json).unwrap();
            let theirs: OffsetDateTime =
                ::time::serde::rfc3339::deserialize(&mut serde_json::Deserializer::from_str(json))
                    .unwrap();
            assert_eq!((read, read.offset()), (theirs, theirs.offset()), "{}", json);
            assert_eq!(to_json::<Rfc3339, _>(&read).as_deref(), Ok(json));
        }

        let odd = at(0, 3630);
        assert_eq!(
            to_json::<Rfc3339, _>(&odd),
            Err("the offset +01:00:30 has seconds, which RFC 3339 text cannot hold".to_string())
        );
    }

    #[test]
    fn durations_are_signed() {
        let cases: &[WriteCase<Duration>] = &[
            (to_json::<Secs, _>, Duration::milliseconds(-1500), "-1"),
            (to_json::<Secs, _>, Duration::milliseconds(1999), "1"),
            (to_json::<Nanos, _>, Duration::nanoseconds(-7), "-7"),
            (to_json::<SecsF64, _>, Duration::milliseconds(-1500), "-1.5"),
            (
                to_json::<Secs, _>,
                Duration::new(i64::MAX, 0),
                "9223372036854775807",
            ),
            (
                to_json::<Secs, _>,
                Duration::new(i64::MIN, 0),
                "-9223372036854775808",
            ),
            // Truncated, the extremes still fit.
            (to_json::<Secs, _>, Duration::MAX, "9223372036854775807"),
            (to_json::<Secs, _>, Duration::MIN, "-9223372036854775808"),
            (
                to_json::<MillisText, _>,
                Duration::MIN,
                r#""-9223372036854775808999""#,
            ),
        ];
        for (write, value, json) in cases {
            assert_eq!(write(value).as_deref(), Ok(*json), "{:?}", value);
        }
        for (write, value, message) in [
            (
                to_json::<Millis, _> as Writer<Duration>,
                Duration::MAX,
                "the time::Duration is 9223372036854775807999 milliseconds",
            ),
            (
                to_json::<Micros, _>,
                Duration::MIN,
                "the time::Duration is -9223372036854775808999999 microseconds",
            ),
        ] {
            let err = write(&value).unwrap_err();
            assert!(
                err.starts_with(message) && err.contains("does not fit in an i64 count"),
                "{}",
                err
            );
        }

        let reads: &[ReadCase<Duration>] = &[
            (from_json::<Secs, _>, "-1.5", Duration::milliseconds(-1500)),
            (
                from_json::<Secs, _>,
                r#""-2.0000000005""#,
                Duration::new(-2, -1),
            ),
            (
                from_json::<Secs, _>,
                r#""9223372036854775807.999999999""#,
                Duration::MAX,
            ),
            (
                from_json::<Secs, _>,
                r#""-9223372036854775808.999999999""#,
                Duration::MIN,
            ),
        ];
        for (read, json, expected) in reads {
            assert_eq!(read(json).as_ref(), Ok(expected), "{}", json);
        }
        let err = from_json::<Secs, Duration>(r#""9223372036854775808""#).unwrap_err();
        assert!(
            err.contains("expected a number of seconds within the range of time::Duration"),
            "{}",
            err
        );
        let (_, back) = bincode_round_trip::<Secs, _>(&Duration::seconds(-90));
        assert_eq!(back, Duration::seconds(-90));
    }
}
