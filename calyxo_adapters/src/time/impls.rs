//! Which time adapter handles which type: the one table of
//! [`TimeAdapter`] impls, each forwarding to the type's view. Compiler
//! errors for a type that no adapter handles point here.

use super::TimeAdapter;

/// Makes every unit adapter handle each listed type (which has a
/// `TimeValue` view), through [`TimeAdapter`].
macro_rules! unit_adapter_impls {
    ($($ty:ty),* $(,)?) => {
        $(
            unit_adapter_impls!(@each $ty; Secs Millis Micros Nanos SecsF64 MillisF64 SecsText MillisText);
        )*
    };
    (@each $ty:ty; $($adapter:ident)*) => {
        $(
            impl TimeAdapter<$ty> for super::$adapter {
                fn serialize_time<S>(value: &$ty, serializer: S) -> Result<S::Ok, S::Error>
                where
                    S: serde::Serializer,
                {
                    super::serialize_count::<Self, $ty, S>(value, serializer)
                }

                fn deserialize_time<'de, D>(deserializer: D) -> Result<$ty, D::Error>
                where
                    D: serde::Deserializer<'de>,
                {
                    super::deserialize_count::<Self, $ty, D>(deserializer)
                }
            }
        )*
    };
}

/// Makes `Rfc3339` handle each listed type (which has a `DateTimeValue`
/// view), through [`TimeAdapter`].
macro_rules! rfc3339_impls {
    ($($ty:ty),* $(,)?) => {
        $(
            impl TimeAdapter<$ty> for super::Rfc3339 {
                fn serialize_time<S>(value: &$ty, serializer: S) -> Result<S::Ok, S::Error>
                where
                    S: serde::Serializer,
                {
                    super::rfc3339::serialize::<$ty, S>(value, serializer)
                }

                fn deserialize_time<'de, D>(deserializer: D) -> Result<$ty, D::Error>
                where
                    D: serde::Deserializer<'de>,
                {
                    super::rfc3339::deserialize::<$ty, D>(deserializer)
                }
            }
        )*
    };
}

unit_adapter_impls!(std::time::Duration, std::time::SystemTime);
rfc3339_impls!(std::time::SystemTime);

#[cfg(feature = "chrono")]
unit_adapter_impls!(
    chrono::NaiveDateTime,
    chrono::DateTime<chrono::Utc>,
    chrono::DateTime<chrono::FixedOffset>,
    chrono::Duration,
);
#[cfg(feature = "chrono")]
rfc3339_impls!(
    chrono::NaiveDateTime,
    chrono::DateTime<chrono::Utc>,
    chrono::DateTime<chrono::FixedOffset>,
);

#[cfg(feature = "time")]
unit_adapter_impls!(
    ::time::OffsetDateTime,
    ::time::PrimitiveDateTime,
    ::time::Duration,
);
#[cfg(feature = "time")]
rfc3339_impls!(::time::OffsetDateTime, ::time::PrimitiveDateTime);
