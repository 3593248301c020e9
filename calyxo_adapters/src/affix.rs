//! `with_prefix!` and `with_suffix!`: a struct's or map's keys written with
//! a prefix or suffix, for `#[serde(flatten, with = "...")]`.
//!
//! The modules the macros make call [`serialize`] and [`deserialize`] here,
//! which wrap the serializer and the deserializer: a struct or map written
//! through the wrapper becomes a map whose keys carry the affix, and reading
//! asks for a map and hands the value's own `Deserialize` only the entries
//! whose keys carry it, stripped.

use std::fmt;
use std::marker::PhantomData;
use std::str;

use serde::de::value::{BorrowedStrDeserializer, StrDeserializer};
use serde::de::{self, DeserializeSeed, Deserializer, IgnoredAny, MapAccess, Visitor};
use serde::ser::{self, Impossible, Serialize, SerializeMap, SerializeStruct, Serializer};
use serde::Deserialize;

/// Makes a module `NAME` whose `serialize` and `deserialize` functions add
/// `"prefix"` to every key of a struct or map on writing, and on reading keep
/// only the keys that start with it, stripped. Written
/// `with_prefix!(NAME "prefix")`, optionally with a visibility before `NAME`
/// (`with_prefix!(pub NAME "prefix")`) and attributes or doc comments before
/// that.
///
/// Its use is `#[serde(flatten, with = "NAME")]`, which puts the prefixed
/// keys beside the other fields:
///
/// ```
/// use std::collections::BTreeMap;
/// use serde::{Deserialize, Serialize};
///
/// calyxo::with_prefix!(db "db_");
/// calyxo::with_prefix!(pub label "label.");
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Db {
///     host: String,
///     port: u16,
/// }
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Service {
///     name: String,
///     #[serde(flatten, with = "db")]
///     db: Db,
///     #[serde(flatten, with = "label")]
///     labels: BTreeMap<String, String>,
/// }
///
/// let service = Service {
///     name: "x".into(),
///     db: Db { host: "h".into(), port: 5 },
///     labels: BTreeMap::from([("team".to_string(), "core".to_string())]),
/// };
/// let json = r#"{"name":"x","db_host":"h","db_port":5,"label.team":"core"}"#;
/// assert_eq!(serde_json::to_string(&service).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Service>(json).unwrap(), service);
/// ```
///
/// Prefixed structs nest: a struct read through one prefix module may
/// flatten another, and its keys then carry both prefixes (`db_conn_host`).
/// The value must be a struct or a map (or a newtype around one); map keys
/// must be strings, characters, integers or unit enum variants, written as
/// their text. Anything else is a serialization error.
///
/// Reading follows serde's flatten rules. serde collects the entries that
/// the struct's own fields do not take and offers them to each flattened
/// field in turn; a flattened plain struct takes the entries it reads, while
/// a flattened map (and a prefix module, which reads its value as a map)
/// takes none. So a later catch-all `#[serde(flatten)] rest: HashMap<..>`
/// also receives the prefixed keys (`db_host` above), and a key that merely
/// starts with the prefix (`db_extra`) is offered to the prefixed struct,
/// which ignores it unless it has `deny_unknown_fields`.
///
/// Without `flatten`, `#[serde(with = "NAME")]` writes the field as a nested
/// map with prefixed keys.
#[macro_export]
macro_rules! with_prefix {
    ($(#[$attr:meta])* $vis:vis $name:ident $prefix:literal) => {
        $crate::__affix_module!($(#[$attr])* $vis $name, $crate::__private__::Affix::Prefix($prefix));
    };
}

/// Makes a module `NAME` whose `serialize` and `deserialize` functions add
/// `"suffix"` to every key of a struct or map on writing, and on reading keep
/// only the keys that end with it, stripped: [`with_prefix!`] at the other
/// end of the key. Written `with_suffix!(NAME "suffix")`, optionally with a
/// visibility before `NAME`.
///
/// ```
/// use serde::{Deserialize, Serialize};
///
/// calyxo::with_suffix!(ms "_ms");
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Timeouts {
///     connect: u32,
///     read: u32,
/// }
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Client {
///     url: String,
///     #[serde(flatten, with = "ms")]
///     timeouts: Timeouts,
/// }
///
/// let client = Client { url: "u".into(), timeouts: Timeouts { connect: 50, read: 900 } };
/// let json = r#"{"url":"u","connect_ms":50,"read_ms":900}"#;
/// assert_eq!(serde_json::to_string(&client).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Client>(json).unwrap(), client);
/// ```
#[macro_export]
macro_rules! with_suffix {
    ($(#[$attr:meta])* $vis:vis $name:ident $suffix:literal) => {
        $crate::__affix_module!($(#[$attr])* $vis $name, $crate::__private__::Affix::Suffix($suffix));
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __affix_module {
    ($(#[$attr:meta])* $vis:vis $name:ident, $affix:expr) => {
        $(#[$attr])*
        $vis mod $name {
            /// Writes the value with the module's affix on every key.
            pub fn serialize<T, S>(
                value: &T,
                serializer: S,
            ) -> $crate::__private__::Result<S::Ok, S::Error>
            where
                T: ?Sized + $crate::serde::Serialize,
                S: $crate::serde::Serializer,
            {
                $crate::__private__::affix_serialize(value, serializer, $affix)
            }

            /// Reads the value from the keys that carry the module's affix.
            pub fn deserialize<'de, T, D>(
                deserializer: D,
            ) -> $crate::__private__::Result<T, D::Error>
            where
                T: $crate::serde::Deserialize<'de>,
                D: $crate::serde::Deserializer<'de>,
            {
                $crate::__private__::affix_deserialize(deserializer, $affix)
            }
        }
    };
}

/// Where a module's text goes on each key.
#[doc(hidden)]
#[derive(Clone, Copy, Debug)]
pub enum Affix {
    Prefix(&'static str),
    Suffix(&'static str),
}

impl Affix {
    /// `key` without the affix, or `None` when it does not carry it.
    fn strip(self, key: &str) -> Option<&str> {
        match self {
            Affix::Prefix(prefix) => key.strip_prefix(prefix),
            Affix::Suffix(suffix) => key.strip_suffix(suffix),
        }
    }

    /// `key` with the affix, built in `scratch`: one buffer serves every key
    /// of a map, so a struct costs one allocation however many keys it has.
    fn joined<'s>(self, key: &str, scratch: &'s mut String) -> &'s str {
        scratch.clear();
        match self {
            Affix::Prefix(prefix) => {
                scratch.push_str(prefix);
                scratch.push_str(key);
            }
            Affix::Suffix(suffix) => {
                scratch.push_str(key);
                scratch.push_str(suffix);
            }
        }
        scratch
    }

    fn what(self) -> &'static str {
        match self {
            Affix::Prefix(_) => "with_prefix!",
            Affix::Suffix(_) => "with_suffix!",
        }
    }
}

#[doc(hidden)]
pub fn affix_serialize<T, S>(value: &T, serializer: S, affix: Affix) -> Result<S::Ok, S::Error>
where
    T: ?Sized + Serialize,
    S: Serializer,
{
    value.serialize(AffixSerializer {
        inner: serializer,
        affix,
    })
}

#[doc(hidden)]
pub fn affix_deserialize<'de, T, D>(deserializer: D, affix: Affix) -> Result<T, D::Error>
where
    T: Deserialize<'de>,
    D: Deserializer<'de>,
{
    T::deserialize(AffixDeserializer {
        inner: deserializer,
        affix,
    })
}

// ---------------------------------------------------------------- writing

/// The methods of a serializer that refuse their value, with `$error`.
macro_rules! refuse {
    ($error:ident; $($method:ident($($arg:ty),*);)*) => {$(
        fn $method(self, $(_: $arg),*) -> Result<Self::Ok, Self::Error> {
            Err(self.$error())
        }
    )*};
}

struct AffixSerializer<S> {
    inner: S,
    affix: Affix,
}

impl<S: Serializer> AffixSerializer<S> {
    fn not_keyed(&self) -> S::Error {
        ser::Error::custom(format_args!(
            "{} works on structs and maps only",
            self.affix.what()
        ))
    }
}

impl<S: Serializer> Serializer for AffixSerializer<S> {
    type Ok = S::Ok;
    type Error = S::Error;
    type SerializeSeq = Impossible<S::Ok, S::Error>;
    type SerializeTuple = Impossible<S::Ok, S::Error>;
    type SerializeTupleStruct = Impossible<S::Ok, S::Error>;
    type SerializeTupleVariant = Impossible<S::Ok, S::Error>;
    type SerializeMap = AffixMap<S::SerializeMap>;
    type SerializeStruct = AffixMap<S::SerializeMap>;
    type SerializeStructVariant = Impossible<S::Ok, S::Error>;

    refuse! { not_keyed;
        serialize_bool(bool); serialize_i8(i8); serialize_i16(i16); serialize_i32(i32);
        serialize_i64(i64); serialize_i128(i128); serialize_u8(u8); serialize_u16(u16);
        serialize_u32(u32); serialize_u64(u64); serialize_u128(u128); serialize_f32(f32);
        serialize_f64(f64); serialize_char(char); serialize_str(&str); serialize_bytes(&[u8]);
        serialize_unit_variant(&'static str, u32, &'static str);
    }

    fn serialize_none(self) -> Result<S::Ok, S::Error> {
        self.inner.serialize_none()
    }

    fn serialize_some<T: ?Sized + Serialize>(self, value: &T) -> Result<S::Ok, S::Error> {
        value.serialize(self)
    }

    fn serialize_unit(self) -> Result<S::Ok, S::Error> {
        self.inner.serialize_unit()
    }

    fn serialize_unit_struct(self, name: &'static str) -> Result<S::Ok, S::Error> {
        self.inner.serialize_unit_struct(name)
    }

    fn serialize_newtype_struct<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        value: &T,
    ) -> Result<S::Ok, S::Error> {
        value.serialize(self)
    }

    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: &T,
    ) -> Result<S::Ok, S::Error> {
        Err(self.not_keyed())
    }

    fn serialize_seq(self, _: Option<usize>) -> Result<Self::SerializeSeq, S::Error> {
        Err(self.not_keyed())
    }

    fn serialize_tuple(self, _: usize) -> Result<Self::SerializeTuple, S::Error> {
        Err(self.not_keyed())
    }

    fn serialize_tuple_struct(
        self,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeTupleStruct, S::Error> {
        Err(self.not_keyed())
    }

    fn serialize_tuple_variant(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeTupleVariant, S::Error> {
        Err(self.not_keyed())
    }

    fn serialize_map(self, len: Option<usize>) -> Result<Self::SerializeMap, S::Error> {
        let affix = self.affix;
        self.inner.serialize_map(len).map(|inner| AffixMap {
            inner,
            affix,
            scratch: String::new(),
        })
    }

    fn serialize_struct(
        self,
        _: &'static str,
        len: usize,
    ) -> Result<Self::SerializeStruct, S::Error> {
        self.serialize_map(Some(len))
    }

    fn serialize_struct_variant(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeStructVariant, S::Error> {
        Err(self.not_keyed())
    }

    fn is_human_readable(&self) -> bool {
        self.inner.is_human_readable()
    }
}

/// A map, or a struct written as one, with the affix on every key.
struct AffixMap<M> {
    inner: M,
    affix: Affix,
    /// The key being written; one buffer serves every key of the map.
    scratch: String,
}

impl<M: SerializeMap> SerializeMap for AffixMap<M> {
    type Ok = M::Ok;
    type Error = M::Error;

    fn serialize_key<T: ?Sized + Serialize>(&mut self, key: &T) -> Result<(), M::Error> {
        key.serialize(KeySerializer {
            map: &mut self.inner,
            affix: self.affix,
            scratch: &mut self.scratch,
        })
    }

    fn serialize_value<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), M::Error> {
        self.inner.serialize_value(value)
    }

    fn end(self) -> Result<M::Ok, M::Error> {
        self.inner.end()
    }
}

impl<M: SerializeMap> SerializeStruct for AffixMap<M> {
    type Ok = M::Ok;
    type Error = M::Error;

    fn serialize_field<T: ?Sized + Serialize>(
        &mut self,
        key: &'static str,
        value: &T,
    ) -> Result<(), M::Error> {
        let key = self.affix.joined(key, &mut self.scratch);
        self.inner.serialize_entry(key, value)
    }

    fn end(self) -> Result<M::Ok, M::Error> {
        self.inner.end()
    }
}

/// Writes a map key, as text with the affix, as the key of `map`.
struct KeySerializer<'a, M> {
    map: &'a mut M,
    affix: Affix,
    scratch: &'a mut String,
}

impl<'a, M: SerializeMap> KeySerializer<'a, M> {
    fn not_text(&self) -> M::Error {
        ser::Error::custom(format_args!(
            "{} needs map keys that are text",
            self.affix.what()
        ))
    }

    fn text(self, text: &str) -> Result<(), M::Error> {
        let key = self.affix.joined(text, self.scratch);
        self.map.serialize_key(key)
    }

    fn display(self, value: impl fmt::Display) -> Result<(), M::Error> {
        self.text(&value.to_string())
    }
}

impl<'a, M: SerializeMap> Serializer for KeySerializer<'a, M> {
    type Ok = ();
    type Error = M::Error;
    type SerializeSeq = Impossible<(), M::Error>;
    type SerializeTuple = Impossible<(), M::Error>;
    type SerializeTupleStruct = Impossible<(), M::Error>;
    type SerializeTupleVariant = Impossible<(), M::Error>;
    type SerializeMap = Impossible<(), M::Error>;
    type SerializeStruct = Impossible<(), M::Error>;
    type SerializeStructVariant = Impossible<(), M::Error>;

    refuse! { not_text;
        serialize_bool(bool); serialize_f32(f32); serialize_f64(f64);
        serialize_bytes(&[u8]); serialize_none(); serialize_unit();
        serialize_unit_struct(&'static str);
    }

    fn serialize_str(self, value: &str) -> Result<(), M::Error> {
        self.text(value)
    }

    fn serialize_char(self, value: char) -> Result<(), M::Error> {
        self.text(value.encode_utf8(&mut [0u8; 4]))
    }

    fn serialize_i8(self, value: i8) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_i16(self, value: i16) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_i32(self, value: i32) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_i64(self, value: i64) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_i128(self, value: i128) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_u8(self, value: u8) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_u16(self, value: u16) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_u32(self, value: u32) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_u64(self, value: u64) -> Result<(), M::Error> {
        self.display(value)
    }
    fn serialize_u128(self, value: u128) -> Result<(), M::Error> {
        self.display(value)
    }

    fn serialize_unit_variant(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
    ) -> Result<(), M::Error> {
        self.text(variant)
    }

    fn serialize_some<T: ?Sized + Serialize>(self, _: &T) -> Result<(), M::Error> {
        Err(self.not_text())
    }

    fn serialize_newtype_struct<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        value: &T,
    ) -> Result<(), M::Error> {
        value.serialize(self)
    }

    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: &T,
    ) -> Result<(), M::Error> {
        Err(self.not_text())
    }

    fn serialize_seq(self, _: Option<usize>) -> Result<Self::SerializeSeq, M::Error> {
        Err(self.not_text())
    }

    fn serialize_tuple(self, _: usize) -> Result<Self::SerializeTuple, M::Error> {
        Err(self.not_text())
    }

    fn serialize_tuple_struct(
        self,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeTupleStruct, M::Error> {
        Err(self.not_text())
    }

    fn serialize_tuple_variant(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeTupleVariant, M::Error> {
        Err(self.not_text())
    }

    fn serialize_map(self, _: Option<usize>) -> Result<Self::SerializeMap, M::Error> {
        Err(self.not_text())
    }

    fn serialize_struct(
        self,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeStruct, M::Error> {
        Err(self.not_text())
    }

    fn serialize_struct_variant(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: usize,
    ) -> Result<Self::SerializeStructVariant, M::Error> {
        Err(self.not_text())
    }
}

// ---------------------------------------------------------------- reading

struct AffixDeserializer<D> {
    inner: D,
    affix: Affix,
}

impl<'de, D: Deserializer<'de>> Deserializer<'de> for AffixDeserializer<D> {
    type Error = D::Error;

    // Structs are read as maps too: serde's flattened struct access matches
    // keys against the field names, which carry no affix.
    fn deserialize_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, D::Error> {
        self.inner.deserialize_map(AffixVisitor {
            inner: visitor,
            affix: self.affix,
        })
    }

    fn deserialize_newtype_struct<V: Visitor<'de>>(
        self,
        _: &'static str,
        visitor: V,
    ) -> Result<V::Value, D::Error> {
        visitor.visit_newtype_struct(self)
    }

    fn is_human_readable(&self) -> bool {
        self.inner.is_human_readable()
    }

    serde::forward_to_deserialize_any! {
        bool i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 f32 f64 char str string
        bytes byte_buf option unit unit_struct seq tuple tuple_struct map struct
        enum identifier ignored_any
    }
}

/// Hands the value's visitor the map with only the keys that carry the
/// affix.
struct AffixVisitor<V> {
    inner: V,
    affix: Affix,
}

impl<'de, V: Visitor<'de>> Visitor<'de> for AffixVisitor<V> {
    type Value = V::Value;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.inner.expecting(formatter)
    }

    fn visit_map<A: MapAccess<'de>>(self, map: A) -> Result<V::Value, A::Error> {
        self.inner.visit_map(AffixMapAccess {
            inner: map,
            affix: self.affix,
        })
    }
}

struct AffixMapAccess<A> {
    inner: A,
    affix: Affix,
}

impl<'de, A: MapAccess<'de>> MapAccess<'de> for AffixMapAccess<A> {
    type Error = A::Error;

    fn next_key_seed<K: DeserializeSeed<'de>>(
        &mut self,
        seed: K,
    ) -> Result<Option<K::Value>, A::Error> {
        // The seed is spent only on a key that carries the affix; the value
        // of any other key is skipped.
        let mut seed = Some(seed);
        loop {
            let filter = KeyFilter {
                seed: &mut seed,
                affix: self.affix,
            };
            match self.inner.next_key_seed(filter)? {
                None => return Ok(None),
                Some(Some(key)) => return Ok(Some(key)),
                Some(None) => {
                    self.inner.next_value::<IgnoredAny>()?;
                }
            }
        }
    }

    fn next_value_seed<T: DeserializeSeed<'de>>(&mut self, seed: T) -> Result<T::Value, A::Error> {
        self.inner.next_value_seed(seed)
    }
}

/// Reads a key: the value's own key, stripped, when the key carries the
/// affix, else `None`.
struct KeyFilter<'s, K> {
    seed: &'s mut Option<K>,
    affix: Affix,
}

impl<'s, K> KeyFilter<'s, K> {
    fn take_seed<E: de::Error>(&mut self) -> Result<K, E> {
        self.seed
            .take()
            .ok_or_else(|| E::custom("a prefixed key was read twice"))
    }
}

impl<'s, 'de, K: DeserializeSeed<'de>> DeserializeSeed<'de> for KeyFilter<'s, K> {
    type Value = Option<K::Value>;

    fn deserialize<D: Deserializer<'de>>(self, deserializer: D) -> Result<Self::Value, D::Error> {
        deserializer.deserialize_str(self)
    }
}

impl<'s, 'de, K: DeserializeSeed<'de>> Visitor<'de> for KeyFilter<'s, K> {
    type Value = Option<K::Value>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a text key")
    }

    fn visit_str<E: de::Error>(mut self, key: &str) -> Result<Self::Value, E> {
        match self.affix.strip(key) {
            Some(rest) => self
                .take_seed()?
                .deserialize(StrippedKey::<E>::new(Text::Transient(rest)))
                .map(Some),
            None => Ok(None),
        }
    }

    fn visit_borrowed_str<E: de::Error>(mut self, key: &'de str) -> Result<Self::Value, E> {
        match self.affix.strip(key) {
            Some(rest) => self
                .take_seed()?
                .deserialize(StrippedKey::<E>::new(Text::Borrowed(rest)))
                .map(Some),
            None => Ok(None),
        }
    }

    fn visit_bytes<E: de::Error>(self, key: &[u8]) -> Result<Self::Value, E> {
        match str::from_utf8(key) {
            Ok(key) => self.visit_str(key),
            Err(_) => Ok(None),
        }
    }

    fn visit_borrowed_bytes<E: de::Error>(self, key: &'de [u8]) -> Result<Self::Value, E> {
        match str::from_utf8(key) {
            Ok(key) => self.visit_borrowed_str(key),
            Err(_) => Ok(None),
        }
    }

    // Keys that are not text carry no affix.
    fn visit_u64<E: de::Error>(self, _: u64) -> Result<Self::Value, E> {
        Ok(None)
    }

    fn visit_i64<E: de::Error>(self, _: i64) -> Result<Self::Value, E> {
        Ok(None)
    }

    fn visit_bool<E: de::Error>(self, _: bool) -> Result<Self::Value, E> {
        Ok(None)
    }
}

/// The text of a key, borrowed from the input or not.
#[derive(Clone, Copy)]
enum Text<'a, 'de> {
    Borrowed(&'de str),
    Transient(&'a str),
}

/// A key without its affix. Integers are read from its text, as text
/// formats read integer keys; anything else reads the text itself.
struct StrippedKey<'a, 'de, E> {
    text: Text<'a, 'de>,
    marker: PhantomData<E>,
}

impl<'a, 'de, E> StrippedKey<'a, 'de, E> {
    fn new(text: Text<'a, 'de>) -> Self {
        StrippedKey {
            text,
            marker: PhantomData,
        }
    }

    fn as_str(&self) -> &str {
        match self.text {
            Text::Borrowed(text) => text,
            Text::Transient(text) => text,
        }
    }
}

macro_rules! integer_keys {
    ($($method:ident $visit:ident $ty:ty;)*) => {$(
        fn $method<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, E> {
            match self.as_str().parse::<$ty>() {
                Ok(value) => visitor.$visit(value),
                Err(_) => self.deserialize_any(visitor),
            }
        }
    )*};
}

impl<'a, 'de, E: de::Error> Deserializer<'de> for StrippedKey<'a, 'de, E> {
    type Error = E;

    fn deserialize_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, E> {
        match self.text {
            Text::Borrowed(text) => visitor.visit_borrowed_str(text),
            Text::Transient(text) => visitor.visit_str(text),
        }
    }

    fn deserialize_enum<V: Visitor<'de>>(
        self,
        name: &'static str,
        variants: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, E> {
        match self.text {
            Text::Borrowed(text) => {
                BorrowedStrDeserializer::new(text).deserialize_enum(name, variants, visitor)
            }
            Text::Transient(text) => {
                StrDeserializer::new(text).deserialize_enum(name, variants, visitor)
            }
        }
    }

    fn deserialize_newtype_struct<V: Visitor<'de>>(
        self,
        _: &'static str,
        visitor: V,
    ) -> Result<V::Value, E> {
        visitor.visit_newtype_struct(self)
    }

    integer_keys! {
        deserialize_i8 visit_i8 i8; deserialize_i16 visit_i16 i16;
        deserialize_i32 visit_i32 i32; deserialize_i64 visit_i64 i64;
        deserialize_i128 visit_i128 i128; deserialize_u8 visit_u8 u8;
        deserialize_u16 visit_u16 u16; deserialize_u32 visit_u32 u32;
        deserialize_u64 visit_u64 u64; deserialize_u128 visit_u128 u128;
    }

    serde::forward_to_deserialize_any! {
        bool f32 f64 char str string bytes byte_buf option unit unit_struct
        seq tuple tuple_struct map struct identifier ignored_any
    }
}
