//! The time adapters under `Strict`: the count in the one form each
//! writes, in every format.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{self, Unexpected, Visitor};
use serde::Deserializer;

use super::decimal::{exact_text, MillisDecimal, SecsDecimal};
use super::{
    CountVisitor, Form, Micros, Millis, MillisF64, MillisText, Nanos, Secs, SecsF64, SecsText,
    TimeValue, Unit, UnitAdapter, MILLISECONDS, SECONDS,
};
use crate::strict::StrictForm;

/// The one form a time adapter writes.
#[derive(Clone, Copy)]
enum Written {
    Integer,
    Float,
    /// The integer count as text: an optional `-` and digits.
    WholeText,
    /// The exact count as text: also a point and fraction digits.
    DecimalText,
}

macro_rules! strict_impls {
    ($($adapter:ident: $unit:expr, $written:expr;)*) => {$(
        impl<'de, T: TimeValue> StrictForm<'de, T> for $adapter {
            fn deserialize_strict<D>(deserializer: D) -> Result<T, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserialize_written::<T, D>($unit, $written, deserializer)
            }
        }
    )*};
}

/// The written form of a unit adapter.
const fn written(form: Form) -> Written {
    match form {
        Form::Integer => Written::Integer,
        Form::Float => Written::Float,
        Form::Text => Written::WholeText,
    }
}

strict_impls! {
    Secs: Secs::UNIT, written(Secs::FORM);
    Millis: Millis::UNIT, written(Millis::FORM);
    Micros: Micros::UNIT, written(Micros::FORM);
    Nanos: Nanos::UNIT, written(Nanos::FORM);
    SecsF64: SecsF64::UNIT, written(SecsF64::FORM);
    MillisF64: MillisF64::UNIT, written(MillisF64::FORM);
    SecsText: SecsText::UNIT, written(SecsText::FORM);
    MillisText: MillisText::UNIT, written(MillisText::FORM);
    SecsDecimal: SECONDS, Written::DecimalText;
    MillisDecimal: MILLISECONDS, Written::DecimalText;
}

fn deserialize_written<'de, T, D>(
    unit: Unit,
    written: Written,
    deserializer: D,
) -> Result<T, D::Error>
where
    T: TimeValue,
    D: Deserializer<'de>,
{
    let visitor = OneForm {
        counts: CountVisitor::<T> {
            unit,
            marker: PhantomData,
        },
        written,
    };
    match written {
        Written::Integer if T::SIGNED => deserializer.deserialize_i64(visitor),
        Written::Integer => deserializer.deserialize_u64(visitor),
        Written::Float => deserializer.deserialize_f64(visitor),
        Written::WholeText | Written::DecimalText => deserializer.deserialize_str(visitor),
    }
}

/// Hands the count reader only values of the written form; serde's default
/// for every other kind of value is the "invalid type" error.
struct OneForm<T> {
    counts: CountVisitor<T>,
    written: Written,
}

impl<T: TimeValue> OneForm<T> {
    fn refuse<E: de::Error, V>(&self, unexpected: Unexpected<'_>) -> Result<V, E> {
        Err(E::invalid_type(unexpected, self))
    }
}

impl<'de, T: TimeValue> Visitor<'de> for OneForm<T> {
    type Value = T;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let unit = self.counts.unit.name;
        match self.written {
            Written::Integer => write!(formatter, "an integer number of {}", unit),
            Written::Float => write!(formatter, "a float number of {}", unit),
            Written::WholeText => write!(formatter, "a string of an integer number of {}", unit),
            Written::DecimalText => write!(formatter, "a string of a decimal number of {}", unit),
        }
    }

    fn visit_i64<E: de::Error>(self, value: i64) -> Result<T, E> {
        match self.written {
            Written::Integer => self.counts.visit_i64(value),
            _ => self.refuse(Unexpected::Signed(value)),
        }
    }

    fn visit_u64<E: de::Error>(self, value: u64) -> Result<T, E> {
        match self.written {
            Written::Integer => self.counts.visit_u64(value),
            _ => self.refuse(Unexpected::Unsigned(value)),
        }
    }

    fn visit_i128<E: de::Error>(self, value: i128) -> Result<T, E> {
        match self.written {
            Written::Integer => self.counts.visit_i128(value),
            _ => self.refuse(Unexpected::Other("a 128-bit integer")),
        }
    }

    fn visit_u128<E: de::Error>(self, value: u128) -> Result<T, E> {
        match self.written {
            Written::Integer => self.counts.visit_u128(value),
            _ => self.refuse(Unexpected::Other("a 128-bit integer")),
        }
    }

    fn visit_f64<E: de::Error>(self, value: f64) -> Result<T, E> {
        match self.written {
            Written::Float => self.counts.visit_f64(value),
            _ => self.refuse(Unexpected::Float(value)),
        }
    }

    fn visit_str<E: de::Error>(self, text: &str) -> Result<T, E> {
        let digits = text.strip_prefix('-').unwrap_or(text);
        let (whole, fraction) = match digits.split_once('.') {
            Some((whole, fraction)) => (whole, Some(fraction)),
            None => (digits, None),
        };
        let all_digits = |part: &str| !part.is_empty() && part.bytes().all(|b| b.is_ascii_digit());
        let written = match (self.written, fraction) {
            (Written::WholeText, None) => all_digits(whole),
            (Written::DecimalText, None) => all_digits(whole),
            (Written::DecimalText, Some(fraction)) => all_digits(whole) && all_digits(fraction),
            (Written::WholeText, Some(_)) | (Written::Integer | Written::Float, _) => false,
        };
        match self.written {
            Written::Integer | Written::Float => self.refuse(Unexpected::Str(text)),
            _ if !written => Err(E::invalid_value(Unexpected::Str(text), &self)),
            Written::DecimalText => exact_text(self.counts, text),
            Written::WholeText => self.counts.visit_str(text),
        }
    }

    fn visit_bytes<E: de::Error>(self, bytes: &[u8]) -> Result<T, E> {
        match std::str::from_utf8(bytes) {
            Ok(text) => self.visit_str(text),
            Err(_) => self.refuse(Unexpected::Bytes(bytes)),
        }
    }
}
