//! The adapter traits, the `As` entry point that serde's `with` calls, the
//! identity adapter and the wrappers that let adapters nest.

use std::fmt;
use std::marker::PhantomData;

use serde::{Deserialize, Deserializer, Serialize, Serializer};

/// An adapter that serializes values of type `T` on their behalf.
///
/// The adapter type itself is never instantiated: it only selects which
/// serialization code runs. Implement this trait (together with
/// [`DeserializeAs`]) to write an adapter of your own; it then composes with
/// every container adapter of this crate.
///
/// ```
/// use calyxo::SerializeAs;
/// use serde::{Serialize, Serializer};
///
/// /// Writes a bool as 0 or 1.
/// struct BoolAsInt;
///
/// impl SerializeAs<bool> for BoolAsInt {
///     fn serialize_as<S: Serializer>(source: &bool, serializer: S) -> Result<S::Ok, S::Error> {
///         serializer.serialize_u8(u8::from(*source))
///     }
/// }
///
/// #[derive(Serialize)]
/// struct Flags {
///     #[serde(with = "calyxo::As::<Vec<BoolAsInt>>")]
///     bits: Vec<bool>,
/// }
///
/// let json = serde_json::to_string(&Flags { bits: vec![true, false] }).unwrap();
/// assert_eq!(json, r#"{"bits":[1,0]}"#);
/// ```
#[cfg_attr(
    calyxo_diagnostic_namespace,
    diagnostic::on_unimplemented(
        message = "`{Self}` cannot serialize values of type `{T}`",
        label = "`{Self}` is not an adapter for `{T}`",
        note = "an adapter has the shape of the type it handles: `Vec<A>` handles `Vec<T>` when `A` handles `T`, and `Same` (`_`) stands for the value's own `Serialize`"
    )
)]
pub trait SerializeAs<T: ?Sized> {
    /// Serializes `source` with `serializer` in the form this adapter stands for.
    ///
    /// ```
    /// use calyxo::{DisplayFromStr, SerializeAs};
    ///
    /// let mut out = Vec::new();
    /// DisplayFromStr::serialize_as(&42u8, &mut serde_json::Serializer::new(&mut out)).unwrap();
    /// assert_eq!(out, br#""42""#);
    /// ```
    fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer;
}

/// An adapter that deserializes values of type `T` on their behalf.
///
/// The counterpart of [`SerializeAs`]; `'de` is the lifetime of the data the
/// deserializer reads, so an adapter can hand out values that borrow from it
/// (see [`BorrowCow`](crate::BorrowCow)).
///
/// ```
/// use calyxo::DeserializeAs;
/// use serde::{Deserialize, Deserializer};
///
/// /// Reads a bool from 0 or 1.
/// struct BoolAsInt;
///
/// impl<'de> DeserializeAs<'de, bool> for BoolAsInt {
///     fn deserialize_as<D: Deserializer<'de>>(deserializer: D) -> Result<bool, D::Error> {
///         match u8::deserialize(deserializer)? {
///             0 => Ok(false),
///             1 => Ok(true),
///             other => Err(serde::de::Error::custom(format!("{} is not a bit", other))),
///         }
///     }
/// }
///
/// #[derive(Deserialize)]
/// struct Flags {
///     #[serde(deserialize_with = "calyxo::As::<Option<BoolAsInt>>::deserialize")]
///     bit: Option<bool>,
/// }
///
/// let flags: Flags = serde_json::from_str(r#"{"bit":1}"#).unwrap();
/// assert_eq!(flags.bit, Some(true));
/// assert!(serde_json::from_str::<Flags>(r#"{"bit":2}"#).is_err());
/// ```
#[cfg_attr(
    calyxo_diagnostic_namespace,
    diagnostic::on_unimplemented(
        message = "`{Self}` cannot deserialize values of type `{T}`",
        label = "`{Self}` is not an adapter for `{T}`",
        note = "an adapter has the shape of the type it handles: `Vec<A>` handles `Vec<T>` when `A` handles `T`, and `Same` (`_`) stands for the value's own `Deserialize`"
    )
)]
pub trait DeserializeAs<'de, T>: Sized {
    /// Deserializes a `T` from `deserializer` in the form this adapter stands for.
    ///
    /// ```
    /// use calyxo::{DeserializeAs, DisplayFromStr};
    ///
    /// let mut de = serde_json::Deserializer::from_str(r#""42""#);
    /// let value: u8 = DisplayFromStr::deserialize_as(&mut de).unwrap();
    /// assert_eq!(value, 42);
    /// ```
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>;

    /// Deserializes a `T` that stands as a map key.
    ///
    /// The map adapters of this crate read keys through this method. Text
    /// formats write every key as a string and parse it back when an integer
    /// is asked for; an adapter that buffers its input overrides this to keep
    /// that reading of the buffered key. The default is
    /// [`deserialize_as`](Self::deserialize_as), which is right for every
    /// adapter that streams.
    #[doc(hidden)]
    #[inline]
    fn deserialize_key_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        Self::deserialize_as(deserializer)
    }
}

/// Turns an adapter `T` into the `serialize`/`deserialize` pair that serde's
/// field attributes call.
///
/// Name it in `#[serde(with = "calyxo::As::<T>")]`, or use one direction
/// only with `serialize_with = "calyxo::As::<T>::serialize"` and
/// `deserialize_with = "calyxo::As::<T>::deserialize"`. The type is a marker
/// and has no values.
///
/// ```
/// use calyxo::{As, DisplayFromStr, Same};
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Pair {
///     #[serde(with = "As::<(DisplayFromStr, Same)>")]
///     pair: (u32, bool),
/// }
///
/// let json = r#"{"pair":["7",true]}"#;
/// let pair = Pair { pair: (7, true) };
/// assert_eq!(serde_json::to_string(&pair).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Pair>(json).unwrap(), pair);
/// ```
pub struct As<T: ?Sized>(PhantomData<T>);

impl<T: ?Sized> As<T> {
    /// Serializes `value` through the adapter `T`.
    ///
    /// ```
    /// use calyxo::{As, DisplayFromStr};
    /// use serde::Serialize;
    ///
    /// #[derive(Serialize)]
    /// struct Port {
    ///     #[serde(serialize_with = "As::<DisplayFromStr>::serialize")]
    ///     port: u16,
    /// }
    ///
    /// assert_eq!(serde_json::to_string(&Port { port: 80 }).unwrap(), r#"{"port":"80"}"#);
    /// ```
    #[inline]
    pub fn serialize<S, I>(value: &I, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
        I: ?Sized + SerializeThrough<T>,
    {
        value.serialize_through(serializer)
    }

    /// Deserializes a value through the adapter `T`.
    ///
    /// ```
    /// use calyxo::{As, DisplayFromStr};
    /// use serde::Deserialize;
    ///
    /// #[derive(Deserialize)]
    /// struct Port {
    ///     #[serde(deserialize_with = "As::<DisplayFromStr>::deserialize")]
    ///     port: u16,
    /// }
    ///
    /// let port: Port = serde_json::from_str(r#"{"port":"80"}"#).unwrap();
    /// assert_eq!(port.port, 80);
    /// ```
    #[inline]
    pub fn deserialize<'de, D, I>(deserializer: D) -> Result<I, D::Error>
    where
        D: Deserializer<'de>,
        I: DeserializeThrough<'de, T>,
    {
        I::deserialize_through(deserializer)
    }
}

// The bounds of `As::serialize` and `As::deserialize` are stated on the value
// type rather than on the adapter. The compiler checks a call's bounds before
// it knows the argument and result types, and a bound on the adapter that no
// impl can meet would be reported right there, with the value type still
// unknown ("cannot serialize values of type `_`"). A bound whose subject is
// the still unknown value type waits until the type is known, and its failure
// then names both the adapter and the type.

/// `Self` is serialized through the adapter `U`: implemented for every type
/// that an adapter handles. Named in [`As::serialize`]'s bounds; implied by
/// `U: SerializeAs<Self>`, which is the bound to write in your own code.
///
/// ```
/// use calyxo::{DisplayFromStr, SerializeThrough};
///
/// let mut out = Vec::new();
/// let mut serializer = serde_json::Serializer::new(&mut out);
/// SerializeThrough::<DisplayFromStr>::serialize_through(&7u8, &mut serializer).unwrap();
/// assert_eq!(out, br#""7""#);
/// ```
pub trait SerializeThrough<U: ?Sized> {
    /// Serializes `self` through `U`.
    ///
    /// ```
    /// use calyxo::SerializeThrough;
    ///
    /// let mut out = Vec::new();
    /// let mut serializer = serde_json::Serializer::new(&mut out);
    /// SerializeThrough::<calyxo::Same>::serialize_through(&1u8, &mut serializer).unwrap();
    /// assert_eq!(out, b"1");
    /// ```
    fn serialize_through<S>(&self, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer;
}

impl<T, U> SerializeThrough<U> for T
where
    T: ?Sized,
    U: SerializeAs<T> + ?Sized,
{
    #[inline]
    fn serialize_through<S>(&self, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(self, serializer)
    }
}

/// `Self` is deserialized through the adapter `U`: implemented for every
/// type that an adapter handles. Named in [`As::deserialize`]'s bounds;
/// implied by `U: DeserializeAs<'de, Self>`, which is the bound to write in
/// your own code.
///
/// ```
/// use calyxo::{DisplayFromStr, DeserializeThrough};
///
/// let mut de = serde_json::Deserializer::from_str(r#""7""#);
/// let value = <u8 as DeserializeThrough<DisplayFromStr>>::deserialize_through(&mut de).unwrap();
/// assert_eq!(value, 7);
/// ```
pub trait DeserializeThrough<'de, U: ?Sized>: Sized {
    /// Deserializes a `Self` through `U`.
    ///
    /// ```
    /// use calyxo::{DeserializeThrough, Same};
    ///
    /// let mut de = serde_json::Deserializer::from_str("true");
    /// let value = <bool as DeserializeThrough<Same>>::deserialize_through(&mut de).unwrap();
    /// assert!(value);
    /// ```
    fn deserialize_through<D>(deserializer: D) -> Result<Self, D::Error>
    where
        D: Deserializer<'de>;
}

impl<'de, T, U> DeserializeThrough<'de, U> for T
where
    U: DeserializeAs<'de, T>,
{
    #[inline]
    fn deserialize_through<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        U::deserialize_as(deserializer)
    }
}

/// The identity adapter: the value's own `Serialize` and `Deserialize`.
///
/// Use it for the parts of a composed adapter that need no change; the
/// placeholder `_` in a `#[serde_as(as = "...")]` annotation stands for it.
///
/// ```
/// use std::collections::BTreeMap;
/// use calyxo::{DisplayFromStr, Same};
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Scores {
///     // Keys as numbers in strings, values unchanged.
///     #[serde(with = "calyxo::As::<BTreeMap<Same, DisplayFromStr>>")]
///     by_name: BTreeMap<String, u32>,
/// }
///
/// let scores = Scores { by_name: BTreeMap::from([("ann".to_string(), 3)]) };
/// let json = r#"{"by_name":{"ann":"3"}}"#;
/// assert_eq!(serde_json::to_string(&scores).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Scores>(json).unwrap(), scores);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct Same;

impl<T> SerializeAs<T> for Same
where
    T: Serialize + ?Sized,
{
    #[inline]
    fn serialize_as<S>(source: &T, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        source.serialize(serializer)
    }
}

impl<'de, T> DeserializeAs<'de, T> for Same
where
    T: Deserialize<'de>,
{
    #[inline]
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        T::deserialize(deserializer)
    }
}

/// A reference to a `T` that implements `Serialize` through the adapter `U`.
///
/// This is how a container adapter hands its elements to the element
/// adapter: wrap each element and serialize the wrapper.
///
/// ```
/// use calyxo::{DisplayFromStr, SerializeAsWrap};
///
/// let value = 5u8;
/// let wrapped = SerializeAsWrap::<u8, DisplayFromStr>::new(&value);
/// assert_eq!(serde_json::to_string(&wrapped).unwrap(), r#""5""#);
/// ```
pub struct SerializeAsWrap<'a, T: ?Sized, U: ?Sized> {
    value: &'a T,
    marker: PhantomData<U>,
}

impl<'a, T: ?Sized, U: ?Sized> SerializeAsWrap<'a, T, U> {
    /// Wraps `value` for serialization through `U`.
    ///
    /// ```
    /// use calyxo::{Same, SerializeAsWrap};
    ///
    /// let wrapped = SerializeAsWrap::<str, Same>::new("hi");
    /// assert_eq!(serde_json::to_string(&wrapped).unwrap(), r#""hi""#);
    /// ```
    #[inline]
    pub fn new(value: &'a T) -> Self {
        SerializeAsWrap {
            value,
            marker: PhantomData,
        }
    }
}

impl<'a, T, U> Serialize for SerializeAsWrap<'a, T, U>
where
    T: ?Sized,
    U: SerializeAs<T> + ?Sized,
{
    #[inline]
    fn serialize<S>(&self, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        U::serialize_as(self.value, serializer)
    }
}

// Written by hand: a derive would demand `T: Clone` and `U: Clone` although
// only a reference is copied.
impl<'a, T: ?Sized, U: ?Sized> Clone for SerializeAsWrap<'a, T, U> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<'a, T: ?Sized, U: ?Sized> Copy for SerializeAsWrap<'a, T, U> {}

impl<'a, T: fmt::Debug + ?Sized, U: ?Sized> fmt::Debug for SerializeAsWrap<'a, T, U> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("SerializeAsWrap").field(&self.value).finish()
    }
}

/// A `T` that implements `Deserialize` through the adapter `U`.
///
/// The deserialization counterpart of [`SerializeAsWrap`]: deserialize the
/// wrapper, then take the value out with [`into_inner`](Self::into_inner).
///
/// ```
/// use calyxo::{DeserializeAsWrap, DisplayFromStr};
///
/// let wrapped: DeserializeAsWrap<u8, DisplayFromStr> = serde_json::from_str(r#""5""#).unwrap();
/// assert_eq!(wrapped.into_inner(), 5);
/// ```
pub struct DeserializeAsWrap<T, U> {
    value: T,
    marker: PhantomData<U>,
}

impl<T, U> DeserializeAsWrap<T, U> {
    /// Returns the deserialized value.
    ///
    /// ```
    /// use calyxo::{DeserializeAsWrap, Same};
    ///
    /// let wrapped: Vec<DeserializeAsWrap<bool, Same>> = serde_json::from_str("[true]").unwrap();
    /// let values: Vec<bool> = wrapped.into_iter().map(DeserializeAsWrap::into_inner).collect();
    /// assert_eq!(values, [true]);
    /// ```
    #[inline]
    pub fn into_inner(self) -> T {
        self.value
    }
}

impl<'de, T, U> Deserialize<'de> for DeserializeAsWrap<T, U>
where
    U: DeserializeAs<'de, T>,
{
    #[inline]
    fn deserialize<D>(deserializer: D) -> Result<Self, D::Error>
    where
        D: Deserializer<'de>,
    {
        U::deserialize_as(deserializer).map(|value| DeserializeAsWrap {
            value,
            marker: PhantomData,
        })
    }
}

/// Like [`DeserializeAsWrap`], for a map key: reads through
/// [`DeserializeAs::deserialize_key_as`].
pub(crate) type DeserializeKeyAsWrap<T, U> = DeserializeAsWrap<T, AsKey<U>>;

/// Reads what `U` reads, as a map key.
pub(crate) struct AsKey<U>(PhantomData<U>);

impl<'de, T, U> DeserializeAs<'de, T> for AsKey<U>
where
    U: DeserializeAs<'de, T>,
{
    #[inline]
    fn deserialize_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        U::deserialize_key_as(deserializer)
    }

    #[inline]
    fn deserialize_key_as<D>(deserializer: D) -> Result<T, D::Error>
    where
        D: Deserializer<'de>,
    {
        U::deserialize_key_as(deserializer)
    }
}

impl<T: fmt::Debug, U> fmt::Debug for DeserializeAsWrap<T, U> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("DeserializeAsWrap")
            .field(&self.value)
            .finish()
    }
}
