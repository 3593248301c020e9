//! The container compositions: each writes and reads the form the standard
//! type's own serde implementation uses, with the adapter applied inside.

use std::cell::{Cell, RefCell};
use std::cmp::Reverse;
use std::collections::{BinaryHeap, LinkedList};
use std::fmt::Debug;
use std::num::Wrapping;
use std::ops::{Bound, Range, RangeInclusive};
use std::rc::Rc;
use std::sync::{Arc, Mutex, RwLock};

use calyxo::{
    As, DeserializeAs, DeserializeAsWrap, DisplayFromStr, Same, SerializeAs, SerializeAsWrap,
};
use serde::{Deserialize, Serialize};
use serde_test::{assert_de_tokens_error, assert_tokens, Token};

/// Serializes `value` through the adapter `A` in JSON, bincode and
/// MessagePack, expects the bytes of the value's own `Serialize`, and reads
/// those bytes back through `A`. Values are compared through `key`, since
/// cells and locks have no `PartialEq` of their own.
#[track_caller]
fn same_as_own<T, A, K>(value: &T, key: fn(&T) -> K)
where
    T: Serialize,
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    K: PartialEq + Debug,
{
    same_as::<T, A, T, K>(value, value, key)
}

/// Like `same_as_own`, with the bytes of `reference`, a standard value of
/// the same form: serde implements `Rc` and `Arc` only behind its `rc`
/// feature, where they are transparent like `Box`.
#[track_caller]
fn same_as<T, A, R, K>(value: &T, reference: &R, key: fn(&T) -> K)
where
    A: SerializeAs<T> + for<'de> DeserializeAs<'de, T>,
    R: Serialize + ?Sized,
    K: PartialEq + Debug,
{
    let adapted = SerializeAsWrap::<T, A>::new(value);

    let json = serde_json::to_string(reference).unwrap();
    assert_eq!(serde_json::to_string(&adapted).unwrap(), json);
    let back: DeserializeAsWrap<T, A> = serde_json::from_str(&json).unwrap();
    assert_eq!(key(&back.into_inner()), key(value), "json {}", json);

    let bytes = bincode::serialize(reference).unwrap();
    assert_eq!(bincode::serialize(&adapted).unwrap(), bytes);
    let back: DeserializeAsWrap<T, A> = bincode::deserialize(&bytes).unwrap();
    assert_eq!(key(&back.into_inner()), key(value), "bincode of {}", json);

    let packed = rmp_serde::to_vec(reference).unwrap();
    assert_eq!(rmp_serde::to_vec(&adapted).unwrap(), packed);
    let back: DeserializeAsWrap<T, A> = rmp_serde::from_slice(&packed).unwrap();
    assert_eq!(key(&back.into_inner()), key(value), "msgpack of {}", json);
}

fn clone<T: Clone>(value: &T) -> T {
    value.clone()
}

#[test]
fn with_same_inside_the_forms_are_the_standard_ones() {
    same_as::<Rc<String>, Rc<Same>, _, _>(&Rc::new("rc".into()), &Box::new("rc"), clone);
    same_as::<Arc<u32>, Arc<Same>, _, _>(&Arc::new(7), &Box::new(7), clone);
    same_as_own::<Cell<i16>, Cell<Same>, _>(&Cell::new(-3), Cell::get);
    same_as_own::<RefCell<Vec<u8>>, RefCell<Same>, _>(&RefCell::new(vec![1, 2]), |c| {
        c.borrow().clone()
    });
    same_as_own::<Mutex<String>, Mutex<Same>, _>(&Mutex::new("m".into()), |m| {
        m.lock().unwrap().clone()
    });
    same_as_own::<RwLock<u8>, RwLock<Same>, _>(&RwLock::new(9), |l| *l.read().unwrap());
    same_as_own::<Box<[u16]>, Box<[Same]>, _>(&vec![1, 2, 3].into_boxed_slice(), clone);
    same_as::<Rc<[u16]>, Rc<[Same]>, _, _>(&Rc::from(vec![4, 5]), &vec![4u16, 5], clone);
    same_as::<Arc<[String]>, Arc<[Same]>, _, _>(
        &Arc::from(vec!["a".to_string()]),
        &vec!["a"],
        clone,
    );
    same_as_own::<Box<[u8]>, Box<[Same]>, _>(&Vec::new().into_boxed_slice(), clone);
    same_as_own::<BinaryHeap<u32>, BinaryHeap<Same>, _>(&BinaryHeap::from(vec![3, 1, 2]), |h| {
        h.clone().into_sorted_vec()
    });
    same_as_own::<LinkedList<u8>, LinkedList<Same>, _>(&LinkedList::from([3, 1, 2]), clone);
    same_as_own::<Result<u8, String>, Result<Same, Same>, _>(&Ok(1), clone);
    same_as_own::<Result<u8, String>, Result<Same, Same>, _>(&Err("bad".into()), clone);
    same_as_own::<Bound<u8>, Bound<Same>, _>(&Bound::Unbounded, clone);
    same_as_own::<Bound<u8>, Bound<Same>, _>(&Bound::Included(4), clone);
    same_as_own::<Bound<String>, Bound<Same>, _>(&Bound::Excluded("z".into()), clone);
    same_as_own::<Reverse<u8>, Reverse<Same>, _>(&Reverse(2), clone);
    same_as_own::<Wrapping<u64>, Wrapping<Same>, _>(&Wrapping(u64::MAX), clone);
    same_as_own::<Range<i32>, Range<Same>, _>(&(-2..5), clone);
    same_as_own::<RangeInclusive<char>, RangeInclusive<Same>, _>(&('a'..='z'), clone);
    // Compositions nest in compositions.
    same_as::<Option<Rc<Range<u8>>>, Option<Rc<Range<Same>>>, _, _>(
        &Some(Rc::new(1..2)),
        &Some(Box::new(1u8..2)),
        clone,
    );
    same_as_own::<Vec<Result<Bound<u8>, ()>>, Vec<Result<Bound<Same>, Same>>, _>(
        &vec![Ok(Bound::Included(1)), Err(())],
        clone,
    );
}

#[test]
fn names_of_the_standard_forms() {
    // serde_test shows what JSON and bincode leave out: the struct and
    // variant names, indices and lengths.
    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Named {
        #[serde(with = "As::<Range<DisplayFromStr>>")]
        range: Range<u8>,
        #[serde(with = "As::<RangeInclusive<DisplayFromStr>>")]
        inclusive: RangeInclusive<u8>,
        #[serde(with = "As::<Bound<DisplayFromStr>>")]
        bound: Bound<u8>,
        #[serde(with = "As::<Bound<DisplayFromStr>>")]
        unbounded: Bound<u8>,
        #[serde(with = "As::<Result<DisplayFromStr, Same>>")]
        result: Result<u8, bool>,
        #[serde(with = "As::<Wrapping<DisplayFromStr>>")]
        wrapping: Wrapping<u8>,
    }
    assert_tokens(
        &Named {
            range: 1..2,
            inclusive: 3..=4,
            bound: Bound::Excluded(5),
            unbounded: Bound::Unbounded,
            result: Err(true),
            wrapping: Wrapping(6),
        },
        &[
            Token::Struct {
                name: "Named",
                len: 6,
            },
            Token::Str("range"),
            Token::Struct {
                name: "Range",
                len: 2,
            },
            Token::Str("start"),
            Token::Str("1"),
            Token::Str("end"),
            Token::Str("2"),
            Token::StructEnd,
            Token::Str("inclusive"),
            Token::Struct {
                name: "RangeInclusive",
                len: 2,
            },
            Token::Str("start"),
            Token::Str("3"),
            Token::Str("end"),
            Token::Str("4"),
            Token::StructEnd,
            Token::Str("bound"),
            Token::NewtypeVariant {
                name: "Bound",
                variant: "Excluded",
            },
            Token::Str("5"),
            Token::Str("unbounded"),
            Token::UnitVariant {
                name: "Bound",
                variant: "Unbounded",
            },
            Token::Str("result"),
            Token::NewtypeVariant {
                name: "Result",
                variant: "Err",
            },
            Token::Bool(true),
            Token::Str("wrapping"),
            Token::Str("6"),
            Token::StructEnd,
        ],
    );
}

#[derive(Serialize, Deserialize, Debug)]
struct Texts {
    #[serde(with = "As::<Rc<DisplayFromStr>>")]
    rc: Rc<u8>,
    #[serde(with = "As::<Arc<[DisplayFromStr]>>")]
    arc_slice: Arc<[u8]>,
    #[serde(with = "As::<Box<[DisplayFromStr]>>")]
    boxed: Box<[u8]>,
    #[serde(with = "As::<Cell<DisplayFromStr>>")]
    cell: Cell<u8>,
    #[serde(with = "As::<RefCell<Vec<DisplayFromStr>>>")]
    ref_cell: RefCell<Vec<u8>>,
    #[serde(with = "As::<Mutex<DisplayFromStr>>")]
    mutex: Mutex<u8>,
    #[serde(with = "As::<RwLock<DisplayFromStr>>")]
    rw_lock: RwLock<u8>,
    #[serde(with = "As::<BinaryHeap<DisplayFromStr>>")]
    heap: BinaryHeap<u8>,
    #[serde(with = "As::<LinkedList<DisplayFromStr>>")]
    list: LinkedList<u8>,
    #[serde(with = "As::<Result<DisplayFromStr, DisplayFromStr>>")]
    result: Result<u8, i8>,
    #[serde(with = "As::<Bound<DisplayFromStr>>")]
    bound: Bound<u8>,
    #[serde(with = "As::<Reverse<DisplayFromStr>>")]
    reverse: Reverse<u8>,
    #[serde(with = "As::<Wrapping<DisplayFromStr>>")]
    wrapping: Wrapping<u8>,
    #[serde(with = "As::<Range<DisplayFromStr>>")]
    range: Range<u8>,
    #[serde(with = "As::<RangeInclusive<DisplayFromStr>>")]
    inclusive: RangeInclusive<u8>,
}

const TEXTS_JSON: &str = concat!(
    r#"{"rc":"1","arc_slice":["2","3"],"boxed":[],"cell":"4","ref_cell":["5"],"mutex":"6","#,
    r#""rw_lock":"7","heap":["8"],"list":["9","10"],"result":{"Err":"-1"},"#,
    r#""bound":{"Included":"11"},"reverse":"12","wrapping":"13","#,
    r#""range":{"start":"14","end":"15"},"inclusive":{"start":"16","end":"17"}}"#
);

fn texts() -> Texts {
    Texts {
        rc: Rc::new(1),
        arc_slice: Arc::from(vec![2, 3]),
        boxed: Box::new([]),
        cell: Cell::new(4),
        ref_cell: RefCell::new(vec![5]),
        mutex: Mutex::new(6),
        rw_lock: RwLock::new(7),
        heap: BinaryHeap::from(vec![8]),
        list: LinkedList::from([9, 10]),
        result: Err(-1),
        bound: Bound::Included(11),
        reverse: Reverse(12),
        wrapping: Wrapping(13),
        range: 14..15,
        inclusive: 16..=17,
    }
}

#[test]
fn adapters_apply_inside_every_composition() {
    assert_eq!(serde_json::to_string(&texts()).unwrap(), TEXTS_JSON);

    let back: Texts = serde_json::from_str(TEXTS_JSON).unwrap();
    assert_eq!(serde_json::to_string(&back).unwrap(), TEXTS_JSON);

    // bincode reads the ranges as sequences and the enums by index.
    let bytes = bincode::serialize(&texts()).unwrap();
    let back: Texts = bincode::deserialize(&bytes).unwrap();
    assert_eq!(serde_json::to_string(&back).unwrap(), TEXTS_JSON);
}

#[test]
fn inner_adapter_errors_surface() {
    // (JSON with one bad part, start of the expected message)
    let cases: &[(&str, &str)] = &[
        (r#"{"rc":"x"}"#, "invalid digit found in string"),
        (
            r#"{"rc":"1","arc_slice":["2","300"]}"#,
            "number too large to fit in target type",
        ),
        (
            r#"{"rc":"1","arc_slice":[],"boxed":[2]}"#,
            "invalid type: integer `2`, expected a string",
        ),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Texts>(json).unwrap_err().to_string();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
}

#[derive(Deserialize, Debug, PartialEq)]
struct Shapes {
    #[serde(with = "As::<Range<DisplayFromStr>>", default = "empty_range")]
    range: Range<u8>,
    #[serde(with = "As::<Result<DisplayFromStr, Same>>", default = "ok")]
    result: Result<u8, u8>,
    #[serde(with = "As::<Bound<Same>>", default = "unbounded")]
    bound: Bound<u8>,
}

fn empty_range() -> Range<u8> {
    0..0
}
fn ok() -> Result<u8, u8> {
    Ok(0)
}
fn unbounded() -> Bound<u8> {
    Bound::Unbounded
}

#[test]
fn malformed_enums_and_ranges_are_errors() {
    // (JSON, start of the expected message)
    let cases: &[(&str, &str)] = &[
        (r#"{"range":{"start":"1"}}"#, "missing field `end`"),
        (r#"{"range":{"end":"1"}}"#, "missing field `start`"),
        (
            r#"{"range":{"start":"1","start":"2","end":"3"}}"#,
            "duplicate field `start`",
        ),
        (
            r#"{"range":{"start":"1","end":"2","step":"1"}}"#,
            "unknown field `step`, expected `start` or `end`",
        ),
        (
            r#"{"range":["1"]}"#,
            "invalid length 1, expected struct Range",
        ),
        (
            r#"{"range":"1..2"}"#,
            "invalid type: string \"1..2\", expected struct Range",
        ),
        (
            r#"{"result":{"Fine":1}}"#,
            "unknown variant `Fine`, expected `Ok` or `Err`",
        ),
        (
            r#"{"result":"Ok"}"#,
            "invalid type: unit variant, expected newtype variant",
        ),
        (r#"{"result":{"Ok":"x"}}"#, "invalid digit found in string"),
        (
            r#"{"bound":{"Unbounded":1}}"#,
            "invalid type: integer `1`, expected unit",
        ),
        (
            r#"{"bound":"Included"}"#,
            "invalid type: unit variant, expected newtype variant",
        ),
        (
            r#"{"bound":"Open"}"#,
            "unknown variant `Open`, expected one of `Unbounded`, `Included`, `Excluded`",
        ),
    ];
    for (json, message) in cases {
        let err = serde_json::from_str::<Shapes>(json)
            .unwrap_err()
            .to_string();
        assert!(err.starts_with(message), "{}: {}", json, err);
    }
    // The same reading as serde's own impls, error for error.
    for (json, _) in cases {
        let value: serde_json::Value = serde_json::from_str(json).unwrap();
        let (field, inner) = value.as_object().unwrap().iter().next().unwrap();
        let own = match field.as_str() {
            "range" => serde_json::from_value::<Range<String>>(inner.clone()).err(),
            "result" => serde_json::from_value::<Result<String, u8>>(inner.clone()).err(),
            _ => serde_json::from_value::<Bound<u8>>(inner.clone()).err(),
        };
        if let Some(own) = own {
            let ours = serde_json::from_value::<Shapes>(value.clone()).unwrap_err();
            assert_eq!(ours.to_string(), own.to_string(), "{}", json);
        }
    }
    // Variant indices beyond the enum, as a compact format presents them.
    assert!(
        bincode::deserialize::<DeserializeAsWrap<Result<u8, u8>, Result<Same, Same>>>(&[
            2, 0, 0, 0, 1
        ])
        .is_err()
    );
    assert_de_tokens_error::<DeserializeAsWrap<Bound<u8>, Bound<Same>>>(
        &[Token::Enum { name: "Bound" }, Token::U32(3), Token::Unit],
        "invalid value: integer `3`, expected `Unbounded`, `Included` or `Excluded`",
    );
}

#[test]
fn a_ref_cell_borrowed_for_writing_is_an_error() {
    let cell = RefCell::new(1u8);
    let _writer = cell.borrow_mut();
    let err = serde_json::to_string(&SerializeAsWrap::<_, RefCell<DisplayFromStr>>::new(&cell))
        .unwrap_err();
    assert_eq!(err.to_string(), "already mutably borrowed");
}

#[test]
fn poisoned_locks_are_errors() {
    let mutex = Arc::new(Mutex::new(1u8));
    let lock = Arc::new(RwLock::new(1u8));
    let (m, l) = (Arc::clone(&mutex), Arc::clone(&lock));
    let joined = std::thread::spawn(move || {
        let _m = m.lock().unwrap();
        let _l = l.write().unwrap();
        panic!("poisoning both locks on purpose");
    })
    .join();
    assert!(joined.is_err());
    let err = serde_json::to_string(&SerializeAsWrap::<_, Mutex<DisplayFromStr>>::new(&*mutex))
        .unwrap_err();
    assert_eq!(err.to_string(), "lock poison error while serializing");
    let err = serde_json::to_string(&SerializeAsWrap::<_, RwLock<DisplayFromStr>>::new(&*lock))
        .unwrap_err();
    assert_eq!(err.to_string(), "lock poison error while serializing");
}

#[cfg(feature = "indexmap")]
mod index_collections {
    use std::collections::hash_map::DefaultHasher;
    use std::hash::BuildHasherDefault;

    use calyxo::{As, DisplayFromStr, Same};
    use indexmap::{IndexMap, IndexSet};
    use serde::{Deserialize, Serialize};

    type Fixed = BuildHasherDefault<DefaultHasher>;

    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Ordered {
        #[serde(with = "As::<IndexMap<DisplayFromStr, Vec<DisplayFromStr>>>")]
        map: IndexMap<u8, Vec<u16>>,
        #[serde(with = "As::<IndexSet<DisplayFromStr>>")]
        set: IndexSet<i32, Fixed>,
        #[serde(with = "As::<IndexMap<Same, DisplayFromStr>>")]
        hashed: IndexMap<String, u8, Fixed>,
    }

    #[test]
    fn order_is_kept_both_ways() {
        // Not sorted, so that an unordered map in between would show.
        let json = r#"{"map":{"9":["1"],"3":[],"7":["2","3"]},"set":["5","-1","3"],"hashed":{"z":"1","a":"2"}}"#;
        let value: Ordered = serde_json::from_str(json).unwrap();
        assert_eq!(value.map.keys().copied().collect::<Vec<_>>(), [9, 3, 7]);
        assert_eq!(value.set.iter().copied().collect::<Vec<_>>(), [5, -1, 3]);
        assert_eq!(serde_json::to_string(&value).unwrap(), json);

        let bytes = bincode::serialize(&value).unwrap();
        assert_eq!(bincode::deserialize::<Ordered>(&bytes).unwrap(), value);

        // The map form of a standard map, entry for entry.
        let own: IndexMap<u8, Vec<u16>> = value.map.clone();
        let same = bincode::serialize(&calyxo::SerializeAsWrap::<_, IndexMap<Same, Same>>::new(
            &own,
        ))
        .unwrap();
        let pairs: Vec<(u8, Vec<u16>)> = own.into_iter().collect();
        // bincode writes a map's and a sequence's length alike.
        assert_eq!(same, bincode::serialize(&pairs).unwrap());
    }

    #[test]
    fn errors_name_the_entry() {
        let err = serde_json::from_str::<Ordered>(r#"{"map":{"x":[]},"set":[],"hashed":{}}"#)
            .unwrap_err();
        assert!(
            err.to_string().starts_with("invalid digit found in string"),
            "{}",
            err
        );
    }
}

#[cfg(feature = "smallvec")]
mod small_vectors {
    use calyxo::{As, DisplayFromStr, Same, SerializeAsWrap};
    use serde::{Deserialize, Serialize};
    use smallvec::{smallvec, SmallVec};

    #[derive(Serialize, Deserialize, Debug, PartialEq)]
    struct Small {
        #[serde(with = "As::<SmallVec<[DisplayFromStr; 2]>>")]
        inline: SmallVec<[u8; 2]>,
        // More elements than fit inline: spilled to the heap.
        #[serde(with = "As::<SmallVec<[DisplayFromStr; 2]>>")]
        spilled: SmallVec<[u8; 2]>,
        #[serde(with = "As::<Option<SmallVec<[Same; 4]>>>")]
        plain: Option<SmallVec<[u8; 4]>>,
    }

    #[test]
    fn small_vectors_are_sequences() {
        let value = Small {
            inline: smallvec![1],
            spilled: smallvec![1, 2, 3],
            plain: Some(smallvec![4, 5]),
        };
        let json = r#"{"inline":["1"],"spilled":["1","2","3"],"plain":[4,5]}"#;
        assert_eq!(serde_json::to_string(&value).unwrap(), json);
        let back: Small = serde_json::from_str(json).unwrap();
        assert_eq!(back, value);
        assert!(!back.inline.spilled() && back.spilled.spilled());

        // The sequence form of a Vec.
        let own: SmallVec<[u8; 4]> = smallvec![4, 5];
        let bytes =
            bincode::serialize(&SerializeAsWrap::<_, SmallVec<[Same; 4]>>::new(&own)).unwrap();
        assert_eq!(bytes, bincode::serialize(&vec![4u8, 5]).unwrap());
    }
}

#[test]
fn borrowed_text_stays_borrowed_through_compositions() {
    use std::borrow::Cow;

    use calyxo::BorrowCow;

    #[derive(Deserialize)]
    struct Borrowing<'a> {
        #[serde(borrow, with = "As::<Result<BorrowCow, Same>>")]
        result: Result<Cow<'a, str>, u8>,
        #[serde(borrow, with = "As::<Range<BorrowCow>>")]
        range: Range<Cow<'a, str>>,
        #[serde(borrow, with = "As::<Bound<BorrowCow>>")]
        bound: Bound<Cow<'a, str>>,
        #[serde(borrow, with = "As::<Reverse<BorrowCow>>")]
        reverse: Reverse<Cow<'a, str>>,
        #[serde(borrow, with = "As::<LinkedList<BorrowCow>>")]
        list: LinkedList<Cow<'a, str>>,
    }

    let json = r#"{"result":{"Ok":"a"},"range":{"start":"b","end":"c"},"bound":{"Excluded":"d"},"reverse":"e","list":["f"]}"#;
    let value: Borrowing = serde_json::from_str(json).unwrap();
    let borrowed = |cow: &Cow<str>| matches!(cow, Cow::Borrowed(_));
    assert!(matches!(&value.result, Ok(cow) if borrowed(cow)));
    assert!(borrowed(&value.range.start) && borrowed(&value.range.end));
    assert!(matches!(&value.bound, Bound::Excluded(cow) if borrowed(cow)));
    assert!(borrowed(&value.reverse.0));
    assert!(value.list.iter().all(borrowed));
}
