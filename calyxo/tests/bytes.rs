//! Bytes, BytesOrText and the hex and base64 text encodings, on every byte
//! field type, in JSON, bincode, MessagePack and serde_test's tokens.

use std::borrow::Cow;
use std::fmt::Debug;

use calyxo::{As, Bytes, BytesOrText};
use serde::{Deserialize, Serialize};
use serde_test::{assert_de_tokens, assert_ser_tokens, Configure, Token};

mod common;
#[cfg(any(feature = "hex", feature = "base64"))]
use common::from_json;
use common::to_json;

#[derive(Serialize, Deserialize, Debug, PartialEq)]
struct AllTypes<'a> {
    #[serde(with = "As::<Bytes>")]
    vec: Vec<u8>,
    #[serde(with = "As::<Bytes>")]
    boxed: Box<[u8]>,
    #[serde(with = "As::<Bytes>")]
    array: [u8; 3],
    #[serde(borrow, with = "As::<Bytes>")]
    cow: Cow<'a, [u8]>,
    after: u8,
}

fn all_types() -> AllTypes<'static> {
    AllTypes {
        vec: vec![1, 2],
        boxed: vec![3].into_boxed_slice(),
        array: [4, 5, 6],
        cow: Cow::Borrowed(&[7, 8]),
        after: 9,
    }
}

#[test]
fn bytes_round_trip_in_every_format() {
    let value = all_types();

    let json = r#"{"vec":[1,2],"boxed":[3],"array":[4,5,6],"cow":[7,8],"after":9}"#;
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    let read: AllTypes = serde_json::from_str(json).unwrap();
    assert_eq!(read, value);
    assert!(
        matches!(read.cow, Cow::Owned(_)),
        "a JSON array is never borrowed"
    );

    // bincode: a length prefix and the raw bytes, and the Cow borrows.
    let bin = bincode::serialize(&value).unwrap();
    let expected: Vec<u8> = [
        &[2, 0, 0, 0, 0, 0, 0, 0, 1, 2][..],
        &[1, 0, 0, 0, 0, 0, 0, 0, 3],
        &[3, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6],
        &[2, 0, 0, 0, 0, 0, 0, 0, 7, 8],
        &[9],
    ]
    .concat();
    assert_eq!(bin, expected);
    let read: AllTypes = bincode::deserialize(&bin).unwrap();
    assert_eq!(read, value);
    assert!(matches!(read.cow, Cow::Borrowed(_)));

    // MessagePack: bin 8 values, borrowed from the slice too.
    let packed = rmp_serde::to_vec(&value).unwrap();
    assert_eq!(&packed[..5], &[0x95, 0xc4, 2, 1, 2]);
    let read: AllTypes = rmp_serde::from_slice(&packed).unwrap();
    assert_eq!(read, value);
    assert!(matches!(read.cow, Cow::Borrowed(_)));
}

#[test]
fn bytes_errors() {
    let cases: &[(&str, &str)] = &[
        (
            r#"{"vec":[],"boxed":[],"array":[1,2],"cow":[],"after":0}"#,
            "invalid length 2, expected a byte array of length 3 at line 1 column 34",
        ),
        (
            r#"{"vec":[256],"boxed":[],"array":[1,2,3],"cow":[],"after":0}"#,
            "invalid value: integer `256`, expected u8 at line 1 column 11",
        ),
        (
            r#"{"vec":7,"boxed":[],"array":[1,2,3],"cow":[],"after":0}"#,
            "invalid type: integer `7`, expected bytes or a sequence of bytes at line 1 column 8",
        ),
    ];
    for (json, want) in cases {
        let err = serde_json::from_str::<AllTypes>(json).unwrap_err();
        assert_eq!(err.to_string(), *want, "{}", json);
    }

    // A wrong length from bincode states both lengths as well.
    let bin =
        bincode::serialize(&(Vec::<u8>::new(), Vec::<u8>::new(), vec![1u8, 2, 3, 4])).unwrap();
    let err = bincode::deserialize::<AllTypes>(&bin).unwrap_err();
    assert_eq!(
        err.to_string(),
        "invalid length 4, expected a byte array of length 3"
    );
}

#[test]
fn bytes_or_text_reads_strings() {
    #[derive(Deserialize, Debug)]
    struct Text<'a> {
        #[serde(borrow, with = "As::<BytesOrText>")]
        cow: Cow<'a, [u8]>,
        #[serde(with = "As::<BytesOrText>")]
        array: [u8; 2],
    }
    let plain: Text = serde_json::from_str(r#"{"cow":"héllo","array":"ok"}"#).unwrap();
    assert!(matches!(plain.cow, Cow::Borrowed(b) if b == "héllo".as_bytes()));
    assert_eq!(&plain.array, b"ok");
    let escaped: Text = serde_json::from_str(r#"{"cow":"a\nb","array":[1,2]}"#).unwrap();
    assert!(matches!(escaped.cow, Cow::Owned(ref b) if b == b"a\nb"));
    let err = serde_json::from_str::<Text>(r#"{"cow":"","array":"abc"}"#).unwrap_err();
    assert_eq!(
        err.to_string(),
        "invalid length 3, expected a byte array of length 2 at line 1 column 23"
    );

    // MessagePack strings are text too.
    let packed = rmp_serde::to_vec(&("x", "ab")).unwrap();
    let read: Text = rmp_serde::from_slice(&packed).unwrap();
    assert!(matches!(read.cow, Cow::Borrowed(b"x")));

    // Written as bytes, like Bytes.
    assert_eq!(
        to_json::<BytesOrText, Vec<u8>>(&b"hi".to_vec()),
        "[104,105]"
    );
}

#[test]
fn bytes_tokens() {
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct One {
        #[serde(with = "As::<Bytes>")]
        v: Vec<u8>,
    }
    let head = [
        Token::Struct {
            name: "One",
            len: 1,
        },
        Token::Str("v"),
    ];
    assert_ser_tokens(
        &One { v: vec![1, 2] },
        &[head[0], head[1], Token::Bytes(&[1, 2]), Token::StructEnd],
    );
    let forms: [&[Token]; 4] = [
        &[Token::Bytes(&[1, 2])],
        &[Token::BorrowedBytes(&[1, 2])],
        &[Token::ByteBuf(&[1, 2])],
        &[
            Token::Seq { len: Some(2) },
            Token::U8(1),
            Token::U8(2),
            Token::SeqEnd,
        ],
    ];
    for form in forms {
        let mut tokens = head.to_vec();
        tokens.extend_from_slice(form);
        tokens.push(Token::StructEnd);
        assert_de_tokens(&One { v: vec![1, 2] }.readable(), &tokens);
        assert_de_tokens(&One { v: vec![1, 2] }.compact(), &tokens);
    }
}

// ---------------------------------------------------------------- hex

#[cfg(feature = "hex")]
mod hex {
    use super::*;
    use calyxo::{Hex, HexUpper};

    #[test]
    fn hex_writes_and_reads() {
        let bytes: &[u8] = &[0x00, 0x0a, 0xff, 0x10];
        assert_eq!(to_json::<Hex, [u8]>(bytes), r#""000aff10""#);
        assert_eq!(to_json::<HexUpper, [u8]>(bytes), r#""000AFF10""#);
        assert_eq!(to_json::<Hex, [u8]>(&[]), r#""""#);
        // Longer than one internal chunk.
        let long: Vec<u8> = (0..=255).collect();
        let text = to_json::<Hex, Vec<u8>>(&long);
        assert_eq!(text.len(), 512 + 2);
        assert_eq!(from_json::<Hex, Vec<u8>>(&text).unwrap(), long);
        assert_eq!(
            from_json::<HexUpper, Vec<u8>>(&text.to_uppercase()).unwrap(),
            long
        );

        for text in [r#""000aff10""#, r#""000AFF10""#, r#""000aFf10""#] {
            assert_eq!(from_json::<Hex, Vec<u8>>(text).unwrap(), bytes, "{}", text);
            assert_eq!(
                from_json::<HexUpper, [u8; 4]>(text).unwrap(),
                bytes,
                "{}",
                text
            );
            assert_eq!(from_json::<Hex, Box<[u8]>>(text).unwrap().as_ref(), bytes);
        }
    }

    #[test]
    fn hex_errors_name_the_position() {
        let cases = [
            (
                r#""0g""#,
                "invalid hex text: 'g' at character 2 is not a hex digit",
            ),
            (
                r#""abc""#,
                "invalid hex text: odd length 3: the digit at character 3 has no pair",
            ),
            // The first bad character wins over an odd length.
            (
                r#""a z""#,
                "invalid hex text: ' ' at character 2 is not a hex digit",
            ),
            // Positions count characters, not bytes.
            (
                r#""00é0""#,
                "invalid hex text: 'é' at character 3 is not a hex digit",
            ),
            (
                r#""0x00""#,
                "invalid hex text: 'x' at character 2 is not a hex digit",
            ),
            (
                r#"[0]"#,
                "invalid type: sequence, expected a string of hex text",
            ),
        ];
        for (json, want) in cases {
            let err = from_json::<Hex, Vec<u8>>(json).unwrap_err();
            assert!(err.starts_with(want), "{}: {}", json, err);
        }
        let err = from_json::<Hex, [u8; 2]>(r#""00""#).unwrap_err();
        assert!(
            err.starts_with("invalid length 1, expected a byte array of length 2"),
            "{}",
            err
        );
    }

    #[test]
    fn hex_in_compact_formats_and_compositions() {
        #[derive(Serialize, Deserialize, Debug, PartialEq)]
        struct Keys<'a> {
            #[serde(with = "As::<Vec<Hex>>")]
            list: Vec<[u8; 1]>,
            #[serde(with = "As::<Option<HexUpper>>")]
            maybe: Option<Box<[u8]>>,
            #[serde(borrow, with = "As::<Hex>")]
            cow: Cow<'a, [u8]>,
        }
        let value = Keys {
            list: vec![[1], [0xab]],
            maybe: Some(vec![0xcd].into_boxed_slice()),
            cow: Cow::Borrowed(&[0xef]),
        };
        let json = r#"{"list":["01","ab"],"maybe":"CD","cow":"ef"}"#;
        assert_eq!(serde_json::to_string(&value).unwrap(), json);
        let read: Keys = serde_json::from_str(json).unwrap();
        assert_eq!(read, value);
        assert!(matches!(read.cow, Cow::Owned(_)), "decoded text is owned");

        let bin = bincode::serialize(&value).unwrap();
        assert_eq!(bincode::deserialize::<Keys>(&bin).unwrap(), value);
        let packed = rmp_serde::to_vec(&value).unwrap();
        assert_eq!(rmp_serde::from_slice::<Keys>(&packed).unwrap(), value);

        assert_ser_tokens(
            &calyxo::SerializeAsWrap::<Vec<u8>, Hex>::new(&vec![0x12]),
            &[Token::Str("12")],
        );
    }
}

// ---------------------------------------------------------------- base64

#[cfg(feature = "base64")]
mod base64 {
    use super::*;
    use calyxo::{Base64, Base64Url};

    #[test]
    fn base64_writes_every_tail() {
        // (bytes, standard, URL-safe)
        let cases: &[(&[u8], &str, &str)] = &[
            (b"", "", ""),
            (b"f", "Zg==", "Zg"),
            (b"fo", "Zm8=", "Zm8"),
            (b"foo", "Zm9v", "Zm9v"),
            (b"foob", "Zm9vYg==", "Zm9vYg"),
            (&[0xfb, 0xff, 0xbf], "+/+/", "-_-_"),
        ];
        for &(bytes, standard, url) in cases {
            assert_eq!(to_json::<Base64, [u8]>(bytes), format!("{:?}", standard));
            assert_eq!(to_json::<Base64Url, [u8]>(bytes), format!("{:?}", url));
            for text in [standard, url] {
                let json = format!("{:?}", text);
                if text == url || !text.contains(['+', '/']) {
                    assert_eq!(
                        from_json::<Base64Url, Vec<u8>>(&json).unwrap(),
                        bytes,
                        "{}",
                        text
                    );
                }
                if text == standard || !text.contains(['-', '_']) {
                    assert_eq!(
                        from_json::<Base64, Vec<u8>>(&json).unwrap(),
                        bytes,
                        "{}",
                        text
                    );
                }
            }
        }
        // Longer than one internal chunk, with a partial last group.
        let long: Vec<u8> = (0..100).collect();
        let text = to_json::<Base64, Vec<u8>>(&long);
        assert!(text.ends_with("YGFiYw==\""), "{}", text);
        assert_eq!(from_json::<Base64, Vec<u8>>(&text).unwrap(), long);
        let text = to_json::<Base64Url, Vec<u8>>(&long);
        assert_eq!(from_json::<Base64Url, Vec<u8>>(&text).unwrap(), long);
    }

    #[test]
    fn base64_errors_name_the_position() {
        let cases = [
            (
                "Zm9v!",
                "'!' at character 5 is not in the standard base64 alphabet",
            ),
            (
                "Zm-v",
                "'-' at character 3 is not in the standard base64 alphabet",
            ),
            (
                "Zm9vY",
                "the final group is the single character at character 5",
            ),
            ("Zm9vY===", "misplaced padding at character 6"),
            ("Zm9v=", "misplaced padding at character 5"),
            ("Zg===", "misplaced padding at character 5"),
            ("Zg=", "incomplete padding: expected '=' at character 4"),
            ("Zg=g", "misplaced padding at character 3"),
            ("=", "misplaced padding at character 1"),
            (
                "Zh==",
                "'h' at character 2 has bits set past the end of the data",
            ),
            (
                "Zm9=",
                "'9' at character 3 has bits set past the end of the data",
            ),
            (
                "Zm é",
                "' ' at character 3 is not in the standard base64 alphabet",
            ),
            (
                "Zmé",
                "'é' at character 3 is not in the standard base64 alphabet",
            ),
        ];
        for (text, want) in cases {
            let err = from_json::<Base64, Vec<u8>>(&format!("{:?}", text)).unwrap_err();
            let want = format!("invalid base64 text: {}", want);
            assert!(err.starts_with(&want), "{}: {}", text, err);
        }
        let err = from_json::<Base64Url, Vec<u8>>(r#""a+""#).unwrap_err();
        assert!(
            err.starts_with(
                "invalid base64 text: '+' at character 2 is not in the URL-safe base64 alphabet"
            ),
            "{}",
            err
        );
        let err = from_json::<Base64, [u8; 2]>(r#""Zg==""#).unwrap_err();
        assert!(
            err.starts_with("invalid length 1, expected a byte array of length 2"),
            "{}",
            err
        );
    }

    #[test]
    fn base64_in_compact_formats() {
        #[derive(Serialize, Deserialize, Debug, PartialEq)]
        struct Blob {
            #[serde(with = "As::<Base64>")]
            data: Vec<u8>,
            #[serde(with = "As::<Base64Url>")]
            id: [u8; 2],
        }
        let value = Blob {
            data: b"hi".to_vec(),
            id: [0xfb, 0xff],
        };
        let bin = bincode::serialize(&value).unwrap();
        assert_eq!(
            bin,
            bincode::serialize(&("aGk=".to_string(), "-_8".to_string())).unwrap()
        );
        assert_eq!(bincode::deserialize::<Blob>(&bin).unwrap(), value);
        let packed = rmp_serde::to_vec(&value).unwrap();
        assert_eq!(rmp_serde::from_slice::<Blob>(&packed).unwrap(), value);
        assert_de_tokens(
            &value,
            &[
                Token::Struct {
                    name: "Blob",
                    len: 2,
                },
                Token::Str("data"),
                Token::BorrowedStr("aGk"),
                Token::Str("id"),
                Token::String("-_8="),
                Token::StructEnd,
            ],
        );
    }
}

// ---------------------------------------------------------------- owned Cow fields

/// Decoding text always owns its bytes, so a `Cow<'static, [u8]>` in a
/// struct without a lifetime reads through the text adapters, from any
/// input, including a reader (which needs `DeserializeOwned`).
#[cfg(all(feature = "hex", feature = "base64"))]
#[test]
fn text_adapters_read_static_cows_in_owned_structs() {
    use calyxo::{serde_as, Base64, Hex, HexUpper};

    #[serde_as]
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Owned {
        #[serde_as(as = "Hex")]
        hex: Cow<'static, [u8]>,
        #[serde_as(as = "Option<HexUpper>")]
        upper: Option<Cow<'static, [u8]>>,
        #[serde_as(as = "Vec<Base64>")]
        list: Vec<Cow<'static, [u8]>>,
    }
    let value = Owned {
        hex: Cow::Borrowed(&[0x0a, 0xff]),
        upper: Some(Cow::Owned(vec![0xab])),
        list: vec![Cow::Borrowed(b"hi"), Cow::Borrowed(b"")],
    };
    let json = r#"{"hex":"0aff","upper":"AB","list":["aGk=",""]}"#;
    assert_eq!(serde_json::to_string(&value).unwrap(), json);
    let read: Owned = serde_json::from_reader(json.as_bytes()).unwrap();
    assert_eq!(read, value);
    assert!(matches!(read.hex, Cow::Owned(_)));
    let packed = rmp_serde::to_vec(&value).unwrap();
    let read: Owned = rmp_serde::from_read(packed.as_slice()).unwrap();
    assert_eq!(read, value);
    let bin = bincode::serialize(&value).unwrap();
    assert_eq!(
        bincode::deserialize_from::<_, Owned>(bin.as_slice()).unwrap(),
        value
    );
}
