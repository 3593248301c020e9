//! `Strict`: an adapter that reads only the form it writes.

use std::marker::PhantomData;

use serde::{Deserializer, Serializer};

use crate::framework::{DeserializeAs, SerializeAs};

/// Writes as `A` and reads only the form `A` writes, in every format.
///
/// Several adapters read more than they write from human-readable formats:
/// the time adapters take integers, floats and decimal strings,
/// [`BoolAsIntLenient`](crate::BoolAsIntLenient) booleans and any integer,
/// [`SingleOrSeq`](crate::SingleOrSeq) and
/// [`SingleOrSeqCompact`](crate::SingleOrSeqCompact) a lone value,
/// [`BytesOrText`](crate::BytesOrText) a string, `Hex` and `HexUpper` either
/// case, the base64 adapters either padding. Under `Strict` they refuse
/// everything but their written form: `Strict<Millis>` reads `1500` and
/// refuses `"1500"` and `1500.5`, `Strict<SecsText>` reads `"90"` and
/// refuses `90` and `"1.5"`, `Strict<BoolAsIntLenient>` is
/// [`BoolAsInt`](crate::BoolAsInt), `Strict<SingleOrSeq>` refuses a lone
/// value, `Strict<Hex>` refuses `"AB"`, `Strict<Base64>` refuses unpadded
/// text and `Strict<Base64Url>` padded text. For the adapters that read one
/// form already, `Strict<A>` is `A`.
///
/// `Strict` goes around the adapter it restricts: `Vec<Strict<Millis>>`,
/// `Option<Strict<Secs>>`. An adapter of your own takes part by
/// implementing [`StrictForm`].
///
/// ```
/// use std::time::Duration;
/// use calyxo::{serde_as, Millis, SingleOrSeq, Strict};
/// use serde::{Deserialize, Serialize};
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Job {
///     #[serde_as(as = "Strict<Millis>")]
///     timeout: Duration,
///     #[serde_as(as = "Strict<SingleOrSeq>")]
///     tags: Vec<String>,
/// }
///
/// let job: Job = serde_json::from_str(r#"{"timeout":1500,"tags":["a"]}"#).unwrap();
/// assert_eq!(job.timeout, Duration::from_millis(1500));
/// assert_eq!(serde_json::to_string(&job).unwrap(), r#"{"timeout":1500,"tags":["a"]}"#);
///
/// assert!(serde_json::from_str::<Job>(r#"{"timeout":"1500","tags":[]}"#).is_err());
/// assert!(serde_json::from_str::<Job>(r#"{"timeout":1500.5,"tags":[]}"#).is_err());
/// assert!(serde_json::from_str::<Job>(r#"{"timeout":1500,"tags":"a"}"#).is_err());
/// ```
pub struct Strict<A>(PhantomData<A>);

impl<T: ?Sized, A: SerializeAs<T>> SerializeAs<T> for Strict<A> {
    fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        A::serialize_as(source, serializer)
    }
}

impl<'de, T, A> DeserializeAs<'de, T> for Strict<A>
where
    A: StrictForm<'de, T> + DeserializeAs<'de, T>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        A::deserialize_strict(deserializer)
    }
}

/// How an adapter reads under [`Strict`]: only the form it writes.
///
/// The default is the adapter's own reading, right for every adapter that
/// reads one form; an adapter that reads several overrides it. Implement it
/// for an adapter of your own to allow `Strict<YourAdapter>`:
///
/// ```
/// use calyxo::{serde_as, DeserializeAs, SerializeAs, Strict, StrictForm};
/// use serde::{Deserialize, Deserializer, Serialize, Serializer};
///
/// /// Writes a number as text.
/// struct Text;
///
/// impl SerializeAs<u32> for Text {
///     fn serialize_as<S: Serializer>(v: &u32, s: S) -> Result<S::Ok, S::Error> {
///         s.collect_str(v)
///     }
/// }
/// impl<'de> DeserializeAs<'de, u32> for Text {
///     fn deserialize_as<D: Deserializer<'de>>(d: D) -> Result<u32, D::Error> {
///         String::deserialize(d)?.parse().map_err(serde::de::Error::custom)
///     }
/// }
/// // One form only: the default reading.
/// impl<'de> StrictForm<'de, u32> for Text {}
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Port {
///     #[serde_as(as = "Strict<Text>")]
///     port: u32,
/// }
///
/// assert_eq!(serde_json::from_str::<Port>(r#"{"port":"80"}"#).unwrap(), Port { port: 80 });
/// ```
pub trait StrictForm<'de, T> {
    /// Reads a `T` in the form this adapter writes, and only that.
    ///
    /// ```
    /// use calyxo::{BoolAsIntLenient, StrictForm};
    ///
    /// let mut de = serde_json::Deserializer::from_str("1");
    /// assert!(<BoolAsIntLenient as StrictForm<bool>>::deserialize_strict(&mut de).unwrap());
    /// let mut de = serde_json::Deserializer::from_str("true");
    /// assert!(<BoolAsIntLenient as StrictForm<bool>>::deserialize_strict(&mut de).is_err());
    /// ```
    fn deserialize_strict<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
        Self: DeserializeAs<'de, T>,
    {
        Self::deserialize_as(deserializer)
    }
}

/// `StrictForm` with the default reading, for adapters that read one form.
macro_rules! single_form {
    ($($(#[$cfg:meta])* [$($param:ident),*] $adapter:ty;)*) => {$(
        $(#[$cfg])*
        impl<'de, T, $($param),*> StrictForm<'de, T> for $adapter {}
    )*};
}

single_form! {
    [] crate::Same;
    [] crate::DisplayFromStr;
    [] crate::NoneAsEmptyString;
    [] crate::BorrowCow;
    [] crate::BoolAsInt;
    [V] crate::Via<V>;
    [V] crate::TryVia<V>;
    [V] crate::ViaRef<V>;
    [V] crate::TryViaRef<V>;
    [A] crate::OrDefault<A>;
    [A] crate::NullAsDefault<A>;
    [A] crate::FirstOf<A>;
    [H, C] crate::HumanOrCompact<H, C>;
    [A] crate::Nullable<A>;
    [] crate::VariantsAsMap;
    [A] crate::SkipInvalid<A>;
    [K, V] crate::SkipInvalidEntries<K, V>;
    [K, V] crate::PairsAsMap<K, V>;
    [K, V] crate::MapAsPairs<K, V>;
    [K, V] crate::UniqueKeys<K, V>;
    [K, V] crate::FirstKeyWins<K, V>;
    [A] crate::UniqueElements<A>;
    [S] crate::Separated<S>;
    [] crate::Bytes;
    // It writes a lone element by itself and any other number as a
    // sequence, and reads both.
    [A] crate::SingleOrSeqCompact<A>;
    [] crate::Rfc3339;
    [] crate::HumanDuration;
    #[cfg(feature = "json")]
    [A] crate::JsonText<A>;
}

impl<'de> StrictForm<'de, bool> for crate::BoolAsIntLenient {
    fn deserialize_strict<D>(deserializer: D) -> Result<bool, D::Error>
    where
        D: Deserializer<'de>,
    {
        <crate::BoolAsInt as DeserializeAs<'de, bool>>::deserialize_as(deserializer)
    }
}
