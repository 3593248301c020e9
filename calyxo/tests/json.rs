//! JsonText: values held as JSON text in a string, in JSON itself and in
//! compact formats.
#![cfg(feature = "json")]

use std::collections::BTreeMap;

use calyxo::{As, DisplayFromStr, JsonText, OrDefault, Same};
use serde::{Deserialize, Serialize};
use serde_test::{assert_de_tokens, assert_tokens, Token};

#[derive(Serialize, Deserialize, Debug, PartialEq, Clone)]
struct Inner {
    a: u8,
    b: Option<String>,
}

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct Outer {
    #[serde(with = "As::<JsonText>")]
    inner: Inner,
    #[serde(with = "As::<JsonText<BTreeMap<DisplayFromStr, Same>>>")]
    map: BTreeMap<u8, bool>,
    #[serde(with = "As::<Vec<JsonText>>")]
    list: Vec<Vec<u8>>,
    #[serde(with = "As::<Option<JsonText>>")]
    text: Option<String>,
}

fn outer() -> Outer {
    Outer {
        inner: Inner {
            a: 1,
            b: Some("q\"uote".into()),
        },
        map: BTreeMap::from([(3, true)]),
        list: vec![vec![], vec![1, 2]],
        text: Some("s".into()),
    }
}

#[test]
fn json_text_round_trips() {
    let value = outer();
    let json = r#"{"inner":"{\"a\":1,\"b\":\"q\\\"uote\"}","map":"{\"3\":true}","list":["[]","[1,2]"],"text":"\"s\""}"#;
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    assert_eq!(serde_json::from_str::<Outer>(json).unwrap(), value);

    // Compact formats carry the same text as a plain string.
    let bin = bincode::serialize(&value).unwrap();
    assert_eq!(bincode::deserialize::<Outer>(&bin).unwrap(), value);
    let packed = rmp_serde::to_vec(&value).unwrap();
    assert_eq!(rmp_serde::from_slice::<Outer>(&packed).unwrap(), value);

    // Whitespace inside the text is fine; the text is JSON.
    let spaced = r#"{"inner":" { \"b\" : null , \"a\" : 2 } ","map":"{}","list":[],"text":null}"#;
    let read: Outer = serde_json::from_str(spaced).unwrap();
    assert_eq!(read.inner, Inner { a: 2, b: None });
}

#[test]
fn json_text_errors() {
    let cases = [
        (
            r#"{"inner":"{\"a\":1","map":"{}","list":[],"text":null}"#,
            "invalid JSON text: EOF while parsing an object at line 1 column 6",
        ),
        (
            r#"{"inner":"{\"a\":300}","map":"{}","list":[],"text":null}"#,
            "invalid JSON text: invalid value: integer `300`, expected u8 at line 1 column 8",
        ),
        (
            r#"{"inner":"{\"a\":1} x","map":"{}","list":[],"text":null}"#,
            "invalid JSON text: trailing characters at line 1 column 9",
        ),
        (
            r#"{"inner":{"a":1},"map":"{}","list":[],"text":null}"#,
            "invalid type: map, expected a string holding JSON text",
        ),
        (
            r#"{"inner":"{\"a\":1}","map":"{\"x\":true}","list":[],"text":null}"#,
            "invalid JSON text: invalid digit found in string at line 1 column 4",
        ),
    ];
    for (json, want) in cases {
        let err = serde_json::from_str::<Outer>(json).unwrap_err().to_string();
        assert!(err.starts_with(want), "{}\n{}", json, err);
    }
}

#[test]
fn json_text_tokens_and_compositions() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct One {
        #[serde(with = "As::<JsonText<OrDefault>>")]
        n: u32,
    }
    assert_tokens(
        &One { n: 5 },
        &[
            Token::Struct {
                name: "One",
                len: 1,
            },
            Token::Str("n"),
            Token::Str("5"),
            Token::StructEnd,
        ],
    );
    // OrDefault inside the JSON text: a wrong type in the text falls back.
    assert_de_tokens(
        &One { n: 0 },
        &[
            Token::Struct {
                name: "One",
                len: 1,
            },
            Token::Str("n"),
            Token::String("\"five\""),
            Token::StructEnd,
        ],
    );
}
