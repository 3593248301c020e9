//! `VariantsAsMap`: a sequence of externally tagged enum values as one map
//! of `variant: data` entries.
//!
//! Writing hands each element's own `Serialize` a serializer that turns the
//! variant it announces into a map entry; reading hands each element's own
//! `Deserialize` an enum access over the next map entry. Neither buffers:
//! a tuple or struct variant is serialized a second time to write its data
//! as the entry's value, since serde announces the variant's name before its
//! fields.

use std::fmt;
use std::marker::PhantomData;

use serde::de::{
    self, DeserializeSeed, Deserializer, EnumAccess, IntoDeserializer, MapAccess, VariantAccess,
    Visitor,
};
use serde::ser::{
    self, Impossible, Serialize, SerializeMap, SerializeStruct, SerializeStructVariant,
    SerializeTuple, SerializeTupleVariant, Serializer,
};
use serde::Deserialize;

use crate::compose::cautious_capacity;
use crate::framework::{DeserializeAs, SerializeAs};

/// Serializes a `Vec` of an externally tagged enum as one map, each element
/// a `variant: data` entry in order: `[A(1), B("x"), C]` is
/// `{"A":1,"B":"x","C":null}`.
///
/// A unit variant's data is `null` (the format's unit), a newtype variant's
/// its value, a tuple variant's a sequence and a struct variant's a struct.
/// A repeated variant is written again and read back in its place, so the
/// order and every element survive; a JSON reader that keeps one value per
/// key would lose them, which is why this is a map in the text only. An
/// element that is not an enum variant is a serialization error.
///
/// The variant names are read back as the text keys they were written as,
/// so the map reads back in every format that writes it, RON and bincode
/// included.
///
/// ```
/// use calyxo::{serde_as, VariantsAsMap};
/// use serde::{Deserialize, Serialize};
///
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// enum Step {
///     Wait(u32),
///     Say(String),
///     Move { x: i32, y: i32 },
///     Stop,
/// }
///
/// #[serde_as]
/// #[derive(Serialize, Deserialize, Debug, PartialEq)]
/// struct Script {
///     #[serde_as(as = "VariantsAsMap")]
///     steps: Vec<Step>,
/// }
///
/// let script = Script {
///     steps: vec![Step::Wait(5), Step::Say("hi".into()), Step::Move { x: 1, y: -1 }, Step::Wait(2), Step::Stop],
/// };
/// let json = r#"{"steps":{"Wait":5,"Say":"hi","Move":{"x":1,"y":-1},"Wait":2,"Stop":null}}"#;
/// assert_eq!(serde_json::to_string(&script).unwrap(), json);
/// assert_eq!(serde_json::from_str::<Script>(json).unwrap(), script);
/// ```
#[derive(Debug, Clone, Copy, Default, PartialEq, Eq, Hash)]
pub struct VariantsAsMap;

impl<E: Serialize> SerializeAs<Vec<E>> for VariantsAsMap {
    fn serialize_as<S>(source: &Vec<E>, serializer: S) -> Result<S::Ok, S::Error>
    where
        S: Serializer,
    {
        let mut map = serializer.serialize_map(Some(source.len()))?;
        for element in source {
            element.serialize(EntrySerializer {
                map: &mut map,
                element,
            })?;
        }
        map.end()
    }
}

impl<'de, E: Deserialize<'de>> DeserializeAs<'de, Vec<E>> for VariantsAsMap {
    fn deserialize_as<D>(deserializer: D) -> Result<Vec<E>, D::Error>
    where
        D: Deserializer<'de>,
    {
        deserializer.deserialize_map(ElementsVisitor(PhantomData))
    }
}

// ---------------------------------------------------------------- writing

fn not_a_variant<E: ser::Error>() -> E {
    E::custom("VariantsAsMap writes enum variants only")
}

/// Writes the variant an element announces as one entry of `map`.
struct EntrySerializer<'a, M, E> {
    map: &'a mut M,
    element: &'a E,
}

/// The data of an element's variant, written by serializing the element
/// again through [`DataSerializer`].
struct VariantData<'a, E>(&'a E);

impl<'a, E: Serialize> Serialize for VariantData<'a, E> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        self.0.serialize(DataSerializer(serializer))
    }
}

/// Ignores the fields of a variant whose data another pass writes.
struct Skip<E>(PhantomData<E>);

impl<Er: ser::Error> SerializeTupleVariant for Skip<Er> {
    type Ok = ();
    type Error = Er;
    fn serialize_field<T: ?Sized + Serialize>(&mut self, _: &T) -> Result<(), Er> {
        Ok(())
    }
    fn end(self) -> Result<(), Er> {
        Ok(())
    }
}

impl<Er: ser::Error> SerializeStructVariant for Skip<Er> {
    type Ok = ();
    type Error = Er;
    fn serialize_field<T: ?Sized + Serialize>(&mut self, _: &'static str, _: &T) -> Result<(), Er> {
        Ok(())
    }
    fn end(self) -> Result<(), Er> {
        Ok(())
    }
}

/// The methods of a serializer that take anything but an enum variant, as
/// errors.
macro_rules! refuse_non_variants {
    ($($method:ident($($arg:ty),*);)*) => {$(
        fn $method(self, $(_: $arg),*) -> Result<Self::Ok, Self::Error> {
            Err(not_a_variant())
        }
    )*};
}

macro_rules! refuse_compounds {
    () => {
        fn serialize_some<T: ?Sized + Serialize>(self, _: &T) -> Result<Self::Ok, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_newtype_struct<T: ?Sized + Serialize>(
            self,
            _: &'static str,
            _: &T,
        ) -> Result<Self::Ok, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_seq(self, _: Option<usize>) -> Result<Self::SerializeSeq, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_tuple(self, _: usize) -> Result<Self::SerializeTuple, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_tuple_struct(
            self,
            _: &'static str,
            _: usize,
        ) -> Result<Self::SerializeTupleStruct, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_map(self, _: Option<usize>) -> Result<Self::SerializeMap, Self::Error> {
            Err(not_a_variant())
        }
        fn serialize_struct(
            self,
            _: &'static str,
            _: usize,
        ) -> Result<Self::SerializeStruct, Self::Error> {
            Err(not_a_variant())
        }
    };
}

impl<'a, M, E> Serializer for EntrySerializer<'a, M, E>
where
    M: SerializeMap,
    E: Serialize,
{
    type Ok = ();
    type Error = M::Error;
    type SerializeSeq = Impossible<(), M::Error>;
    type SerializeTuple = Impossible<(), M::Error>;
    type SerializeTupleStruct = Impossible<(), M::Error>;
    type SerializeTupleVariant = Skip<M::Error>;
    type SerializeMap = Impossible<(), M::Error>;
    type SerializeStruct = Impossible<(), M::Error>;
    type SerializeStructVariant = Skip<M::Error>;

    refuse_non_variants! {
        serialize_bool(bool); serialize_i8(i8); serialize_i16(i16); serialize_i32(i32);
        serialize_i64(i64); serialize_i128(i128); serialize_u8(u8); serialize_u16(u16);
        serialize_u32(u32); serialize_u64(u64); serialize_u128(u128); serialize_f32(f32);
        serialize_f64(f64); serialize_char(char); serialize_str(&str); serialize_bytes(&[u8]);
        serialize_none(); serialize_unit(); serialize_unit_struct(&'static str);
    }
    refuse_compounds!();

    fn serialize_unit_variant(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
    ) -> Result<(), M::Error> {
        self.map.serialize_entry(variant, &())
    }

    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
        value: &T,
    ) -> Result<(), M::Error> {
        self.map.serialize_entry(variant, value)
    }

    fn serialize_tuple_variant(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
        _: usize,
    ) -> Result<Skip<M::Error>, M::Error> {
        self.map
            .serialize_entry(variant, &VariantData(self.element))?;
        Ok(Skip(PhantomData))
    }

    fn serialize_struct_variant(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
        _: usize,
    ) -> Result<Skip<M::Error>, M::Error> {
        self.map
            .serialize_entry(variant, &VariantData(self.element))?;
        Ok(Skip(PhantomData))
    }
}

/// Writes the data of the variant an element announces, without its name.
struct DataSerializer<S>(S);

/// A tuple variant's fields as a tuple, or a struct variant's as a struct.
struct DataCompound<C>(C);

impl<C: SerializeTuple> SerializeTupleVariant for DataCompound<C> {
    type Ok = C::Ok;
    type Error = C::Error;
    fn serialize_field<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), C::Error> {
        self.0.serialize_element(value)
    }
    fn end(self) -> Result<C::Ok, C::Error> {
        self.0.end()
    }
}

impl<C: SerializeStruct> SerializeStructVariant for DataCompound<C> {
    type Ok = C::Ok;
    type Error = C::Error;
    fn serialize_field<T: ?Sized + Serialize>(
        &mut self,
        key: &'static str,
        value: &T,
    ) -> Result<(), C::Error> {
        self.0.serialize_field(key, value)
    }
    fn skip_field(&mut self, key: &'static str) -> Result<(), C::Error> {
        self.0.skip_field(key)
    }
    fn end(self) -> Result<C::Ok, C::Error> {
        self.0.end()
    }
}

impl<S: Serializer> Serializer for DataSerializer<S> {
    type Ok = S::Ok;
    type Error = S::Error;
    type SerializeSeq = Impossible<S::Ok, S::Error>;
    type SerializeTuple = Impossible<S::Ok, S::Error>;
    type SerializeTupleStruct = Impossible<S::Ok, S::Error>;
    type SerializeTupleVariant = DataCompound<S::SerializeTuple>;
    type SerializeMap = Impossible<S::Ok, S::Error>;
    type SerializeStruct = Impossible<S::Ok, S::Error>;
    type SerializeStructVariant = DataCompound<S::SerializeStruct>;

    // The element announced a tuple or struct variant in the first pass; a
    // `Serialize` that announces something else now is refused.
    refuse_non_variants! {
        serialize_bool(bool); serialize_i8(i8); serialize_i16(i16); serialize_i32(i32);
        serialize_i64(i64); serialize_i128(i128); serialize_u8(u8); serialize_u16(u16);
        serialize_u32(u32); serialize_u64(u64); serialize_u128(u128); serialize_f32(f32);
        serialize_f64(f64); serialize_char(char); serialize_str(&str); serialize_bytes(&[u8]);
        serialize_none(); serialize_unit(); serialize_unit_struct(&'static str);
        serialize_unit_variant(&'static str, u32, &'static str);
    }
    refuse_compounds!();

    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        _: &T,
    ) -> Result<S::Ok, S::Error> {
        Err(not_a_variant())
    }

    fn serialize_tuple_variant(
        self,
        _: &'static str,
        _: u32,
        _: &'static str,
        len: usize,
    ) -> Result<Self::SerializeTupleVariant, S::Error> {
        self.0.serialize_tuple(len).map(DataCompound)
    }

    fn serialize_struct_variant(
        self,
        _: &'static str,
        _: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self::SerializeStructVariant, S::Error> {
        self.0.serialize_struct(variant, len).map(DataCompound)
    }
}

// ---------------------------------------------------------------- reading

struct ElementsVisitor<E>(PhantomData<E>);

impl<'de, E: Deserialize<'de>> Visitor<'de> for ElementsVisitor<E> {
    type Value = Vec<E>;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a map of enum variants")
    }

    fn visit_map<A: MapAccess<'de>>(self, mut map: A) -> Result<Vec<E>, A::Error> {
        let mut out = Vec::with_capacity(cautious_capacity::<E>(map.size_hint()));
        loop {
            let mut ended = false;
            let element = E::deserialize(EntryDeserializer {
                map: &mut map,
                ended: &mut ended,
            });
            match element {
                Ok(element) => out.push(element),
                // The map ran out where the next element's variant was due.
                Err(_) if ended => return Ok(out),
                Err(err) => return Err(err),
            }
        }
    }
}

/// Deserializes one enum value from the next entry of a map: its key is
/// the variant, its value the data.
struct EntryDeserializer<'a, A> {
    map: &'a mut A,
    ended: &'a mut bool,
}

impl<'a, 'de, A: MapAccess<'de>> Deserializer<'de> for EntryDeserializer<'a, A> {
    type Error = A::Error;

    fn deserialize_any<V: Visitor<'de>>(self, _: V) -> Result<V::Value, A::Error> {
        Err(de::Error::custom(
            "VariantsAsMap reads enums that serde derives (externally tagged)",
        ))
    }

    fn deserialize_enum<V: Visitor<'de>>(
        self,
        name: &'static str,
        _: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, A::Error> {
        visitor.visit_enum(EntryAccess {
            map: self.map,
            ended: self.ended,
            name,
        })
    }

    serde::forward_to_deserialize_any! {
        bool i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 f32 f64 char str string
        bytes byte_buf option unit unit_struct newtype_struct seq tuple
        tuple_struct map struct identifier ignored_any
    }
}

struct EntryAccess<'a, A> {
    map: &'a mut A,
    ended: &'a mut bool,
    name: &'static str,
}

impl<'a, 'de, A: MapAccess<'de>> EnumAccess<'de> for EntryAccess<'a, A> {
    type Error = A::Error;
    type Variant = Self;

    fn variant_seed<V: DeserializeSeed<'de>>(self, seed: V) -> Result<(V::Value, Self), A::Error> {
        match self.map.next_key_seed(VariantName(seed))? {
            Some(variant) => Ok((variant, self)),
            None => {
                *self.ended = true;
                Err(de::Error::custom("no more entries"))
            }
        }
    }
}

/// Reads a variant's name from a map key as text, the form in which every
/// format writes the string keys the writer produced, and hands it to the
/// enum's own variant seed. Reading the key with `deserialize_identifier`
/// would ask RON for a bare identifier and bincode for a variant index,
/// neither of which was written.
struct VariantName<S>(S);

impl<'de, S: DeserializeSeed<'de>> DeserializeSeed<'de> for VariantName<S> {
    type Value = S::Value;
    fn deserialize<D: Deserializer<'de>>(self, deserializer: D) -> Result<S::Value, D::Error> {
        deserializer.deserialize_str(self)
    }
}

impl<'de, S: DeserializeSeed<'de>> Visitor<'de> for VariantName<S> {
    type Value = S::Value;

    fn expecting(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        formatter.write_str("a variant name")
    }

    fn visit_str<E: de::Error>(self, name: &str) -> Result<S::Value, E> {
        self.0.deserialize(name.into_deserializer())
    }

    fn visit_string<E: de::Error>(self, name: String) -> Result<S::Value, E> {
        self.0.deserialize(name.into_deserializer())
    }
}

impl<'a, 'de, A: MapAccess<'de>> VariantAccess<'de> for EntryAccess<'a, A> {
    type Error = A::Error;

    fn unit_variant(self) -> Result<(), A::Error> {
        self.map.next_value::<()>()
    }

    fn newtype_variant_seed<T: DeserializeSeed<'de>>(self, seed: T) -> Result<T::Value, A::Error> {
        self.map.next_value_seed(seed)
    }

    fn tuple_variant<V: Visitor<'de>>(self, len: usize, visitor: V) -> Result<V::Value, A::Error> {
        self.map.next_value_seed(TupleData { len, visitor })
    }

    fn struct_variant<V: Visitor<'de>>(
        self,
        fields: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, A::Error> {
        self.map.next_value_seed(StructData {
            name: self.name,
            fields,
            visitor,
        })
    }
}

struct TupleData<V> {
    len: usize,
    visitor: V,
}

impl<'de, V: Visitor<'de>> DeserializeSeed<'de> for TupleData<V> {
    type Value = V::Value;
    fn deserialize<D: Deserializer<'de>>(self, deserializer: D) -> Result<V::Value, D::Error> {
        deserializer.deserialize_tuple(self.len, self.visitor)
    }
}

struct StructData<V> {
    name: &'static str,
    fields: &'static [&'static str],
    visitor: V,
}

impl<'de, V: Visitor<'de>> DeserializeSeed<'de> for StructData<V> {
    type Value = V::Value;
    fn deserialize<D: Deserializer<'de>>(self, deserializer: D) -> Result<V::Value, D::Error> {
        deserializer.deserialize_struct(self.name, self.fields, self.visitor)
    }
}
