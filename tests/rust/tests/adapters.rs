//! The runtime adapters through serde's derive and serde_json, with the
//! `with` annotations written by hand as `serde_as` would write them.

use std::borrow::Cow;
use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, VecDeque};
use std::fmt::{self, Debug, Display};
use std::hash::BuildHasherDefault;
use std::net::Ipv4Addr;
use std::str::FromStr;

use calyxo::{As, BorrowCow, DisplayFromStr, NoneAsEmptyString, Same};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};

/// Serializes `value`, expects exactly `json`, and reads `json` back into an
/// equal value.
#[track_caller]
fn round_trip<T>(value: &T, json: &str)
where
    T: Serialize + DeserializeOwned + PartialEq + Debug,
{
    assert_eq!(serde_json::to_string(value).unwrap(), json);
    assert_eq!(&serde_json::from_str::<T>(json).unwrap(), value);
}

#[track_caller]
fn read_error<T: DeserializeOwned + Debug>(json: &str) -> String {
    serde_json::from_str::<T>(json).unwrap_err().to_string()
}

/// Text-convertible, but neither `Copy` nor `Default`, and with an error
/// message of its own (holding quotes, to see it arrive unchanged).
#[derive(Debug, Clone, PartialEq, Eq, PartialOrd, Ord, Hash)]
struct Word(String);

impl Display for Word {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "<{}>", self.0)
    }
}

impl FromStr for Word {
    type Err = String;
    fn from_str(s: &str) -> Result<Self, String> {
        s.strip_prefix('<')
            .and_then(|rest| rest.strip_suffix('>'))
            .map(|inner| Word(inner.to_string()))
            .ok_or_else(|| format!("\"{}\" is not a <word>", s))
    }
}

fn word(text: &str) -> Word {
    Word(text.to_string())
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Leaves {
    #[serde(with = "As::<DisplayFromStr>")]
    port: u16,
    #[serde(with = "As::<DisplayFromStr>")]
    addr: Ipv4Addr,
    #[serde(with = "As::<DisplayFromStr>")]
    word: Word,
    #[serde(with = "As::<Same>")]
    name: String,
    #[serde(with = "As::<NoneAsEmptyString>")]
    some: Option<u32>,
    #[serde(with = "As::<NoneAsEmptyString>")]
    none: Option<u32>,
}

#[test]
fn leaf_adapters_round_trip() {
    round_trip(
        &Leaves {
            port: 8080,
            addr: Ipv4Addr::new(10, 0, 0, 1),
            word: word("hi"),
            name: "n".to_string(),
            some: Some(7),
            none: None,
        },
        r#"{"port":"8080","addr":"10.0.0.1","word":"<hi>","name":"n","some":"7","none":""}"#,
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Port {
    #[serde(with = "As::<DisplayFromStr>")]
    port: u16,
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct OptionalText {
    #[serde(with = "As::<NoneAsEmptyString>")]
    value: Option<Word>,
}

#[test]
fn text_adapters_report_errors() {
    // The FromStr error's Display text is the message, placed by serde_json.
    assert_eq!(
        read_error::<Port>(r#"{"port":"http"}"#),
        "invalid digit found in string at line 1 column 14"
    );
    assert_eq!(
        read_error::<OptionalText>(r#"{"value":"x"}"#),
        "\"x\" is not a <word> at line 1 column 12"
    );
    // Only strings are text: a number is not read as its digits.
    assert_eq!(
        read_error::<Port>(r#"{"port":80}"#),
        "invalid type: integer `80`, expected a string at line 1 column 10"
    );
    assert_eq!(
        read_error::<OptionalText>(r#"{"value":null}"#),
        "invalid type: null, expected a string at line 1 column 13"
    );
    assert_eq!(
        serde_json::from_str::<OptionalText>(r#"{"value":"<w>"}"#).unwrap(),
        OptionalText {
            value: Some(word("w"))
        }
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Containers {
    #[serde(with = "As::<Option<DisplayFromStr>>")]
    some: Option<u8>,
    #[serde(with = "As::<Option<DisplayFromStr>>")]
    none: Option<u8>,
    #[serde(with = "As::<Box<DisplayFromStr>>")]
    boxed: Box<u8>,
    #[serde(with = "As::<Vec<DisplayFromStr>>")]
    vec: Vec<u8>,
    #[serde(with = "As::<VecDeque<DisplayFromStr>>")]
    deque: VecDeque<u8>,
    #[serde(with = "As::<BTreeSet<DisplayFromStr>>")]
    tree_set: BTreeSet<u8>,
    #[serde(with = "As::<HashSet<DisplayFromStr>>")]
    hash_set: HashSet<u8>,
    #[serde(with = "As::<BTreeMap<DisplayFromStr, Same>>")]
    tree_map: BTreeMap<u8, String>,
    #[serde(with = "As::<HashMap<Same, DisplayFromStr>>")]
    hash_map: HashMap<String, u8>,
    // The adapter's default hasher does not have to match the field's.
    #[serde(with = "As::<HashMap<DisplayFromStr, Same>>")]
    hasher: HashMap<u8, bool, BuildHasherDefault<DefaultHasher>>,
}

#[test]
fn containers_round_trip() {
    round_trip(
        &Containers {
            some: Some(1),
            none: None,
            boxed: Box::new(2),
            vec: vec![3, 4],
            deque: VecDeque::from(vec![5, 6]),
            tree_set: BTreeSet::from([8, 7]),
            hash_set: HashSet::from([9]),
            tree_map: BTreeMap::from([(11, "b".to_string()), (10, "a".to_string())]),
            hash_map: HashMap::from([("c".to_string(), 12)]),
            hasher: [(13, true)].into_iter().collect(),
        },
        concat!(
            r#"{"some":"1","none":null,"boxed":"2","vec":["3","4"],"deque":["5","6"],"#,
            r#""tree_set":["7","8"],"hash_set":["9"],"tree_map":{"10":"a","11":"b"},"#,
            r#""hash_map":{"c":"12"},"hasher":{"13":true}}"#
        ),
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Empty {
    #[serde(with = "As::<Vec<DisplayFromStr>>")]
    vec: Vec<u8>,
    #[serde(with = "As::<BTreeMap<DisplayFromStr, DisplayFromStr>>")]
    map: BTreeMap<u8, u8>,
    #[serde(with = "As::<[DisplayFromStr; 0]>")]
    array: [u8; 0],
}

#[test]
fn empty_containers_round_trip() {
    round_trip(
        &Empty {
            vec: vec![],
            map: BTreeMap::new(),
            array: [],
        },
        r#"{"vec":[],"map":{},"array":[]}"#,
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Nested {
    #[serde(with = "As::<Vec<Option<DisplayFromStr>>>")]
    options: Vec<Option<u8>>,
    #[serde(with = "As::<Option<Vec<(Same, DisplayFromStr)>>>")]
    pairs: Option<Vec<(bool, u8)>>,
    #[serde(with = "As::<BTreeMap<DisplayFromStr, Vec<NoneAsEmptyString>>>")]
    map_of_lists: BTreeMap<Word, Vec<Option<u8>>>,
    #[serde(with = "As::<[Box<[DisplayFromStr; 2]>; 2]>")]
    matrix: [Box<[u8; 2]>; 2],
}

#[test]
fn nested_adapters_round_trip() {
    round_trip(
        &Nested {
            options: vec![Some(1), None, Some(2)],
            pairs: Some(vec![(true, 3)]),
            map_of_lists: BTreeMap::from([(word("k"), vec![None, Some(4)])]),
            matrix: [Box::new([5, 6]), Box::new([7, 8])],
        },
        concat!(
            r#"{"options":["1",null,"2"],"pairs":[[true,"3"]],"#,
            r#""map_of_lists":{"<k>":["","4"]},"matrix":[["5","6"],["7","8"]]}"#
        ),
    );
}

#[test]
fn map_key_errors_come_from_the_key_adapter() {
    assert_eq!(
        read_error::<Containers>(r#"{"tree_map":{"x":"a"}}"#),
        "invalid digit found in string at line 1 column 16"
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Arrays {
    // Element type without Default or Copy.
    #[serde(with = "As::<[DisplayFromStr; 3]>")]
    words: [Word; 3],
    #[serde(with = "As::<[Same; 2]>")]
    same: [String; 2],
    // Beyond the lengths serde implements for its own arrays.
    #[serde(with = "As::<[DisplayFromStr; 40]>")]
    long: [u8; 40],
}

#[test]
fn arrays_round_trip_and_check_their_length() {
    let long = [9u8; 40];
    let long_json = format!("[{}]", vec![r#""9""#; 40].join(","));
    round_trip(
        &Arrays {
            words: [word("a"), word("b"), word("c")],
            same: ["x".to_string(), "y".to_string()],
            long,
        },
        &format!(
            r#"{{"words":["<a>","<b>","<c>"],"same":["x","y"],"long":{}}}"#,
            long_json
        ),
    );

    let short = format!(
        r#"{{"words":["<a>","<b>"],"same":["x","y"],"long":{}}}"#,
        long_json
    );
    assert_eq!(
        read_error::<Arrays>(&short),
        "invalid length 2, expected an array of length 3 at line 1 column 22"
    );
    let long_by_one = format!(
        r#"{{"words":["<a>","<b>","<c>","<d>"],"same":["x","y"],"long":{}}}"#,
        long_json
    );
    assert!(serde_json::from_str::<Arrays>(&long_by_one).is_err());
    // A bad element stops the read; the elements read so far are dropped.
    let bad = format!(
        r#"{{"words":["<a>","b","<c>"],"same":["x","y"],"long":{}}}"#,
        long_json
    );
    assert!(read_error::<Arrays>(&bad).starts_with("\"b\" is not a <word>"));
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Tuples {
    #[serde(with = "As::<(DisplayFromStr,)>")]
    one: (u8,),
    #[serde(with = "As::<(DisplayFromStr, Same, Option<DisplayFromStr>)>")]
    three: (u8, String, Option<Word>),
    #[serde(
        with = "As::<(Same, DisplayFromStr, Same, DisplayFromStr, Same, DisplayFromStr, \
                     Same, DisplayFromStr, Same, DisplayFromStr, Same, DisplayFromStr)>"
    )]
    twelve: (u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8),
}

#[test]
fn tuples_round_trip_and_check_their_length() {
    round_trip(
        &Tuples {
            one: (1,),
            three: (2, "s".to_string(), Some(word("w"))),
            twelve: (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11),
        },
        concat!(
            r#"{"one":["1"],"three":["2","s","<w>"],"#,
            r#""twelve":[0,"1",2,"3",4,"5",6,"7",8,"9",10,"11"]}"#
        ),
    );
    assert_eq!(
        read_error::<Tuples>(r#"{"one":["1"],"three":["2","s"]}"#),
        "invalid length 2, expected a tuple of size 3 at line 1 column 30"
    );
}

#[derive(Serialize, Deserialize, Debug)]
struct Borrowing<'a> {
    #[serde(borrow, with = "As::<BorrowCow>")]
    text: Cow<'a, str>,
    #[serde(borrow, with = "As::<BorrowCow>")]
    bytes: Cow<'a, [u8]>,
    #[serde(borrow, with = "As::<Vec<Option<BorrowCow>>>")]
    list: Vec<Option<Cow<'a, str>>>,
}

// Takes the Cow itself: whether it borrows is the point.
#[allow(clippy::ptr_arg)]
fn points_into(cow: &Cow<'_, str>, input: &str) -> bool {
    match cow {
        Cow::Borrowed(text) => input.as_bytes().as_ptr_range().contains(&text.as_ptr()),
        Cow::Owned(_) => false,
    }
}

#[test]
fn borrow_cow_borrows_from_the_input_when_it_can() {
    let input = r#"{"text":"plain","bytes":"raw","list":["a",null,"b\"c"]}"#;
    let value: Borrowing = serde_json::from_str(input).unwrap();
    assert!(points_into(&value.text, input));
    assert_eq!(value.text, "plain");
    assert!(matches!(value.bytes, Cow::Borrowed(b"raw")));
    assert!(points_into(value.list[0].as_ref().unwrap(), input));
    assert_eq!(value.list[1], None);
    // An escape means the text is not in the input as it is: a copy.
    assert!(matches!(&value.list[2], Some(Cow::Owned(text)) if text == "b\"c"));

    // Bytes also come from a sequence of numbers, necessarily as a copy;
    // they are written as such a sequence by serde_json.
    let input = r#"{"text":"t","bytes":[1,2,255],"list":[]}"#;
    let value: Borrowing = serde_json::from_str(input).unwrap();
    assert!(matches!(&value.bytes, Cow::Owned(bytes) if bytes == &[1, 2, 255]));
    assert_eq!(serde_json::to_string(&value).unwrap(), input);

    // A deserializer that owns its data cannot lend it.
    let tree = serde_json::json!({"text": "t", "bytes": "b", "list": ["l"]});
    let value = Borrowing::deserialize(tree).unwrap();
    assert!(matches!(value.text, Cow::Owned(_)));
    assert!(matches!(value.bytes, Cow::Owned(_)));
    assert!(matches!(value.list[0], Some(Cow::Owned(_))));
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Directions {
    // Written as text, read from a plain number.
    #[serde(
        serialize_with = "As::<DisplayFromStr>::serialize",
        deserialize_with = "As::<Same>::deserialize"
    )]
    id: u32,
    #[serde(default, with = "As::<Option<DisplayFromStr>>")]
    missing: Option<u8>,
}

#[test]
fn serialize_and_deserialize_halves_combine() {
    let value = Directions {
        id: 5,
        missing: None,
    };
    assert_eq!(
        serde_json::to_string(&value).unwrap(),
        r#"{"id":"5","missing":null}"#
    );
    assert_eq!(
        serde_json::from_str::<Directions>(r#"{"id":5}"#).unwrap(),
        value
    );
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Pair(
    #[serde(with = "As::<DisplayFromStr>")] u8,
    #[serde(with = "As::<Vec<DisplayFromStr>>")] Vec<u8>,
);

#[derive(Serialize, Deserialize, Debug, PartialEq)]
enum Shape {
    Circle(#[serde(with = "As::<DisplayFromStr>")] u8),
    Rect {
        #[serde(with = "As::<[DisplayFromStr; 2]>")]
        sides: [u8; 2],
    },
}

#[test]
fn tuple_structs_and_enum_variants_use_adapters() {
    round_trip(&Pair(1, vec![2]), r#"["1",["2"]]"#);
    round_trip(&Shape::Circle(3), r#"{"Circle":"3"}"#);
    round_trip(
        &Shape::Rect { sides: [4, 5] },
        r#"{"Rect":{"sides":["4","5"]}}"#,
    );
}

/// What the string-conversion derives generate, spelled through the paths
/// that this crate provides for generated code.
struct Celsius(i32);

impl ::calyxo::serde::Serialize for Celsius
where
    Self: ::calyxo::__private__::Display,
{
    fn serialize<__S>(&self, serializer: __S) -> ::calyxo::__private__::Result<__S::Ok, __S::Error>
    where
        __S: ::calyxo::serde::Serializer,
    {
        serializer.collect_str(&self)
    }
}

impl<'de> ::calyxo::serde::Deserialize<'de> for Celsius
where
    Self: ::calyxo::__private__::FromStr,
    <Self as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display,
{
    fn deserialize<__D>(deserializer: __D) -> ::calyxo::__private__::Result<Self, __D::Error>
    where
        __D: ::calyxo::serde::Deserializer<'de>,
    {
        struct Helper<__S>(::calyxo::__private__::PhantomData<__S>);
        impl<'de, __S> ::calyxo::serde::de::Visitor<'de> for Helper<__S>
        where
            __S: ::calyxo::__private__::FromStr,
            <__S as ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display,
        {
            type Value = __S;
            fn expecting(
                &self,
                formatter: &mut ::calyxo::core::fmt::Formatter<'_>,
            ) -> ::calyxo::core::fmt::Result {
                ::calyxo::__private__::Display::fmt("a string", formatter)
            }
            fn visit_str<__E>(self, value: &str) -> ::calyxo::__private__::Result<Self::Value, __E>
            where
                __E: ::calyxo::serde::de::Error,
            {
                value
                    .parse::<Self::Value>()
                    .map_err(::calyxo::serde::de::Error::custom)
            }
            fn visit_bytes<__E>(
                self,
                value: &[u8],
            ) -> ::calyxo::__private__::Result<Self::Value, __E>
            where
                __E: ::calyxo::serde::de::Error,
            {
                let utf8 = ::calyxo::core::str::from_utf8(value)
                    .map_err(::calyxo::serde::de::Error::custom)?;
                self.visit_str(utf8)
            }
        }
        deserializer.deserialize_str(Helper(::calyxo::__private__::PhantomData))
    }
}

impl Display for Celsius {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}C", self.0)
    }
}

impl FromStr for Celsius {
    type Err = std::num::ParseIntError;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        s.trim_end_matches('C').parse().map(Celsius)
    }
}

#[test]
fn paths_for_generated_code_resolve() {
    assert_eq!(serde_json::to_string(&Celsius(-4)).unwrap(), r#""-4C""#);
    assert_eq!(serde_json::from_str::<Celsius>(r#""21C""#).unwrap().0, 21);
    assert!(serde_json::from_str::<Celsius>(r#""warm""#).is_err());
}
