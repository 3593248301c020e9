//! Conversions through another type that borrow the value on writing
//! (`ViaRef`, `TryViaRef`), for field types that are not `Clone`.

use std::convert::TryFrom;
use std::fmt::Display;
use std::marker::PhantomData;

use serde::{de, ser, Deserialize, Deserializer, Serialize, Serializer};

use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a value converted into `T` through `From<&F>` in `T`'s own
/// form, and deserializes a `T` converted back through `From<T>`.
///
/// As [`Via`](crate::Via), but the conversion borrows the value, so the
/// field type `F` need not be `Clone`: writing needs `T: From<&F>`,
/// reading `F: From<T>`.
///
/// ```
/// use calyxo::{serde_as, ViaRef};
/// use serde::{Deserialize, Serialize};
///
/// /// Owns a handle that cannot be cloned.
/// #[derive(Debug, PartialEq)]
/// struct Account { id: u64 }
///
/// impl From<&Account> for u64 {
///     fn from(account: &Account) -> u64 { account.id }
/// }
/// impl From<u64> for Account {
///     fn from(id: u64) -> Account { Account { id } }
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Transfer {
///     #[serde_as(as = "Vec<ViaRef<u64>>")]
///     accounts: Vec<Account>,
/// }
///
/// let transfer = Transfer { accounts: vec![Account { id: 7 }, Account { id: 9 }] };
/// let json = r#"{"accounts":[7,9]}"#;
/// assert_eq!(serde_json::to_string(&transfer).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Transfer>(json).unwrap(), transfer);
/// ```
pub struct ViaRef<T>(PhantomData<T>);

impl<F, T> SerializeAs<F> for ViaRef<T>
where
    for<'a> T: From<&'a F>,
    T: Serialize,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        T::from(source).serialize(serializer)
    }
}

impl<'de, F, T> DeserializeAs<'de, F> for ViaRef<T>
where
    F: From<T>,
    T: Deserialize<'de>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        T::deserialize(deserializer).map(F::from)
    }
}

/// Like [`ViaRef`], with fallible conversions: serializes a value converted
/// into `T` through `TryFrom<&F>` and deserializes a `T` converted back
/// through `TryFrom<T>`.
///
/// As [`TryVia`](crate::TryVia) without requiring `F: Clone`. A failed
/// conversion is a serialization or deserialization error whose message is
/// the conversion error's `Display` text.
///
/// ```
/// use std::convert::TryFrom;
/// use calyxo::{serde_as, TryViaRef};
/// use serde::{Deserialize, Serialize};
///
/// /// A non-empty list of names; not `Clone`.
/// #[derive(Debug, PartialEq)]
/// struct Names(Vec<String>);
///
/// impl TryFrom<&Names> for String {
///     type Error = &'static str;
///     fn try_from(names: &Names) -> Result<String, &'static str> {
///         if names.0.iter().any(|name| name.contains(',')) {
///             return Err("a name holds a comma");
///         }
///         Ok(names.0.join(","))
///     }
/// }
/// impl TryFrom<String> for Names {
///     type Error = &'static str;
///     fn try_from(text: String) -> Result<Names, &'static str> {
///         if text.is_empty() { return Err("no names"); }
///         Ok(Names(text.split(',').map(String::from).collect()))
///     }
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Team {
///     #[serde_as(as = "TryViaRef<String>")]
///     members: Names,
/// }
///
/// let team = Team { members: Names(vec!["ann".into(), "bo".into()]) };
/// assert_eq!(serde_json::to_string(&team).unwrap(), r#"{"members":"ann,bo"}"#);
/// assert_eq!(serde_json::from_str::<Team>(r#"{"members":"ann,bo"}"#).unwrap(), team);
/// let err = serde_json::from_str::<Team>(r#"{"members":""}"#).unwrap_err();
/// assert_eq!(err.to_string(), "no names at line 1 column 14");
/// ```
pub struct TryViaRef<T>(PhantomData<T>);

impl<F, T> SerializeAs<F> for TryViaRef<T>
where
    for<'a> T: TryFrom<&'a F>,
    for<'a> <T as TryFrom<&'a F>>::Error: Display,
    T: Serialize,
{
    fn serialize_as<S>(source: &F, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        match T::try_from(source) {
            Ok(value) => value.serialize(serializer),
            Err(err) => Err(ser::Error::custom(err)),
        }
    }
}

impl<'de, F, T> DeserializeAs<'de, F> for TryViaRef<T>
where
    F: TryFrom<T>,
    F::Error: Display,
    T: Deserialize<'de>,
{
    fn deserialize_as<D>(deserializer: D) -> Result<F, D::Error>
    where
        D: Deserializer<'de>,
    {
        let value = T::deserialize(deserializer)?;
        F::try_from(value).map_err(de::Error::custom)
    }
}
