//! Times serde_json reading and writing ~10 MB documents whose fields go
//! through one of the runtime adapters, against hand-written serde code that
//! does the same job, in the same run. Prints the median of several runs and
//! the adapter/hand-written ratio per adapter and direction.
//!
//! usage: bench_adapters [--runs N] [--mib N] [--json FILE]

use std::fmt::{self, Write as _};
use std::hint::black_box;
use std::net::Ipv4Addr;
use std::time::{Duration, Instant};

use calyxo::{serde_as, CommaSeparated, DisplayFromStr, Nullable, OrDefault, SkipInvalid, ViaRef};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};

// ---------------------------------------------------------------- the documents

/// A small deterministic generator (xorshift), so every run sees the same input.
struct Rng(u64);

impl Rng {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        self.0
    }
    fn below(&mut self, n: u64) -> u64 {
        self.next() % n
    }
}

/// Writes `{"records":[r,r,...]}` with records from `record` until the text
/// reaches `bytes`.
fn document(bytes: usize, seed: u64, mut record: impl FnMut(&mut Rng, &mut String)) -> String {
    let mut rng = Rng(seed);
    let mut out = String::with_capacity(bytes + 256);
    out.push_str(r#"{"records":["#);
    let mut first = true;
    while out.len() < bytes {
        if !first {
            out.push(',');
        }
        first = false;
        record(&mut rng, &mut out);
    }
    out.push_str("]}");
    out
}

fn display_doc(bytes: usize) -> String {
    document(bytes, 1, |rng, out| {
        let [a, b, c, d] = (rng.next() as u32).to_be_bytes();
        write!(
            out,
            r#"{{"id":"{}","addr":"{}.{}.{}.{}"}}"#,
            rng.next(),
            a,
            b,
            c,
            d
        )
        .unwrap();
    })
}

fn comma_doc(bytes: usize) -> String {
    document(bytes, 2, |rng, out| {
        out.push_str(r#"{"ids":""#);
        for i in 0..rng.below(12) {
            if i > 0 {
                out.push(',');
            }
            let bits = rng.below(32);
            write!(out, "{}", rng.below(1 << bits)).unwrap();
        }
        out.push_str(r#""}"#);
    })
}

/// A number, or (one time in eight) something that does not read as a `u32`.
fn maybe_number(rng: &mut Rng, out: &mut String) {
    match rng.below(16) {
        0 => out.push_str(r#""n/a""#),
        1 => out.push_str("-1"),
        _ => write!(out, "{}", rng.below(100_000)).unwrap(),
    }
}

fn or_default_doc(bytes: usize) -> String {
    document(bytes, 3, |rng, out| {
        out.push_str(r#"{"count":"#);
        maybe_number(rng, out);
        out.push_str(r#","limit":"#);
        maybe_number(rng, out);
        out.push('}');
    })
}

fn skip_invalid_doc(bytes: usize) -> String {
    document(bytes, 4, |rng, out| {
        out.push_str(r#"{"values":["#);
        for i in 0..rng.below(16) {
            if i > 0 {
                out.push(',');
            }
            maybe_number(rng, out);
        }
        out.push_str("]}");
    })
}

fn prefix_doc(bytes: usize) -> String {
    document(bytes, 5, |rng, out| {
        write!(
            out,
            r#"{{"name":"n{}","db_host":"h{}","db_port":{},"db_user":"u{}"}}"#,
            rng.below(1000),
            rng.next(),
            rng.below(65536),
            rng.below(100)
        )
        .unwrap();
    })
}

fn nullable_doc(bytes: usize) -> String {
    document(bytes, 6, |rng, out| {
        out.push('{');
        match rng.below(3) {
            0 => {}
            1 => out.push_str(r#""note":null,"#),
            _ => write!(out, r#""note":"n{}","#, rng.next()).unwrap(),
        }
        write!(out, r#""id":{}}}"#, rng.below(1 << 40)).unwrap();
    })
}

fn via_ref_doc(bytes: usize) -> String {
    document(bytes, 7, |rng, out| {
        write!(out, r#"{{"account":{},"peer":{}}}"#, rng.next(), rng.next()).unwrap();
    })
}

// ---------------------------------------------------------------- through the adapters

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct Doc<T> {
    records: Vec<T>,
}

#[serde_as]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct DisplayA {
    #[serde_as(as = "DisplayFromStr")]
    id: u64,
    #[serde_as(as = "DisplayFromStr")]
    addr: Ipv4Addr,
}

#[serde_as]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct CommaA {
    #[serde_as(as = "CommaSeparated")]
    ids: Vec<u32>,
}

#[serde_as]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct OrDefaultA {
    #[serde_as(as = "OrDefault")]
    count: u32,
    #[serde_as(as = "OrDefault")]
    limit: u32,
}

#[serde_as]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct SkipInvalidA {
    #[serde_as(as = "SkipInvalid")]
    values: Vec<u32>,
}

calyxo::with_prefix!(db "db_");

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct Conn {
    host: String,
    port: u16,
    user: String,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct PrefixA {
    name: String,
    #[serde(flatten, with = "db")]
    db: Conn,
}

#[serde_as]
#[calyxo::skip_serializing_none]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct NullableA {
    #[serde(default)]
    #[serde_as(as = "Nullable")]
    note: Option<Option<String>>,
    id: u64,
}

/// Not `Clone`: converts by reference.
#[derive(PartialEq, Debug)]
struct Account(u64);

impl From<&Account> for u64 {
    fn from(account: &Account) -> u64 {
        account.0
    }
}

impl From<u64> for Account {
    fn from(id: u64) -> Account {
        Account(id)
    }
}

#[serde_as]
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct ViaRefA {
    #[serde_as(as = "ViaRef<u64>")]
    account: Account,
    #[serde_as(as = "ViaRef<u64>")]
    peer: Account,
}

// ---------------------------------------------------------------- by hand

/// The prefixed fields spelled out.
#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct ConnH {
    #[serde(rename = "db_host")]
    host: String,
    #[serde(rename = "db_port")]
    port: u16,
    #[serde(rename = "db_user")]
    user: String,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct PrefixH {
    name: String,
    #[serde(flatten)]
    db: ConnH,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct NullableH {
    #[serde(
        default,
        skip_serializing_if = "Option::is_none",
        deserialize_with = "hand::double_option"
    )]
    note: Option<Option<String>>,
    id: u64,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct ViaRefH {
    #[serde(with = "hand::account")]
    account: Account,
    #[serde(with = "hand::account")]
    peer: Account,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct DisplayH {
    #[serde(with = "hand::text")]
    id: u64,
    #[serde(with = "hand::text")]
    addr: Ipv4Addr,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct CommaH {
    #[serde(with = "hand::commas")]
    ids: Vec<u32>,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct OrDefaultH {
    #[serde(deserialize_with = "hand::or_default")]
    count: u32,
    #[serde(deserialize_with = "hand::or_default")]
    limit: u32,
}

#[derive(Serialize, Deserialize, PartialEq, Debug)]
struct SkipInvalidH {
    #[serde(deserialize_with = "hand::skip_invalid")]
    values: Vec<u32>,
}

/// What one would write without the adapters: `with` modules and functions
/// with their own visitors, and serde's untagged enums to try a value.
mod hand {
    use std::fmt::{self, Display};
    use std::marker::PhantomData;
    use std::str::FromStr;

    use serde::de::{self, IgnoredAny, SeqAccess, Visitor};
    use serde::{Deserialize, Deserializer, Serializer};

    pub mod text {
        use super::*;

        pub fn serialize<T: Display, S: Serializer>(
            value: &T,
            serializer: S,
        ) -> Result<S::Ok, S::Error> {
            serializer.collect_str(value)
        }

        pub fn deserialize<'de, T, D>(deserializer: D) -> Result<T, D::Error>
        where
            T: FromStr,
            T::Err: Display,
            D: Deserializer<'de>,
        {
            struct Text<T>(PhantomData<T>);
            impl<'de, T: FromStr> Visitor<'de> for Text<T>
            where
                T::Err: Display,
            {
                type Value = T;
                fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                    f.write_str("a string")
                }
                fn visit_str<E: de::Error>(self, v: &str) -> Result<T, E> {
                    v.parse().map_err(E::custom)
                }
            }
            deserializer.deserialize_str(Text(PhantomData))
        }
    }

    pub mod commas {
        use super::*;

        struct Joined<'a>(&'a [u32]);

        impl Display for Joined<'_> {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                for (i, v) in self.0.iter().enumerate() {
                    if i > 0 {
                        f.write_str(",")?;
                    }
                    Display::fmt(v, f)?;
                }
                Ok(())
            }
        }

        pub fn serialize<S: Serializer>(values: &[u32], serializer: S) -> Result<S::Ok, S::Error> {
            serializer.collect_str(&Joined(values))
        }

        pub fn deserialize<'de, D: Deserializer<'de>>(
            deserializer: D,
        ) -> Result<Vec<u32>, D::Error> {
            struct Commas;
            impl<'de> Visitor<'de> for Commas {
                type Value = Vec<u32>;
                fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                    f.write_str("a comma-separated string")
                }
                fn visit_str<E: de::Error>(self, v: &str) -> Result<Vec<u32>, E> {
                    if v.is_empty() {
                        return Ok(Vec::new());
                    }
                    v.split(',')
                        .map(|part| part.parse().map_err(E::custom))
                        .collect()
                }
            }
            deserializer.deserialize_str(Commas)
        }
    }

    /// A present field, `null` included, is `Some`.
    pub fn double_option<'de, T, D>(deserializer: D) -> Result<Option<Option<T>>, D::Error>
    where
        T: Deserialize<'de>,
        D: Deserializer<'de>,
    {
        Option::<T>::deserialize(deserializer).map(Some)
    }

    pub mod account {
        use super::*;
        use crate::Account;

        pub fn serialize<S: Serializer>(
            account: &Account,
            serializer: S,
        ) -> Result<S::Ok, S::Error> {
            serializer.serialize_u64(account.0)
        }

        pub fn deserialize<'de, D: Deserializer<'de>>(
            deserializer: D,
        ) -> Result<Account, D::Error> {
            u64::deserialize(deserializer).map(Account)
        }
    }

    /// A value of type `T`, or anything else.
    #[derive(Deserialize)]
    #[serde(untagged)]
    enum Either<T> {
        Value(T),
        Other(IgnoredAny),
    }

    pub fn or_default<'de, T, D>(deserializer: D) -> Result<T, D::Error>
    where
        T: Deserialize<'de> + Default,
        D: Deserializer<'de>,
    {
        Ok(match Either::<T>::deserialize(deserializer)? {
            Either::Value(value) => value,
            Either::Other(_) => T::default(),
        })
    }

    pub fn skip_invalid<'de, T, D>(deserializer: D) -> Result<Vec<T>, D::Error>
    where
        T: Deserialize<'de>,
        D: Deserializer<'de>,
    {
        struct Valid<T>(PhantomData<T>);
        impl<'de, T: Deserialize<'de>> Visitor<'de> for Valid<T> {
            type Value = Vec<T>;
            fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str("a sequence")
            }
            fn visit_seq<A: SeqAccess<'de>>(self, mut seq: A) -> Result<Vec<T>, A::Error> {
                let mut out = Vec::with_capacity(seq.size_hint().unwrap_or(0).min(4096));
                while let Some(item) = seq.next_element::<Either<T>>()? {
                    if let Either::Value(value) = item {
                        out.push(value);
                    }
                }
                Ok(out)
            }
        }
        deserializer.deserialize_seq(Valid(PhantomData))
    }
}

// ---------------------------------------------------------------- timing

fn median(mut samples: Vec<Duration>) -> Duration {
    samples.sort();
    samples[samples.len() / 2]
}

/// Times `a` and `b` alternately (which goes first alternates too, so that
/// drift in the machine's state affects both alike) and returns the medians.
fn time_pair<R, Q>(
    runs: usize,
    mut a: impl FnMut() -> R,
    mut b: impl FnMut() -> Q,
) -> (Duration, Duration) {
    black_box(a()); // warm-up
    black_box(b());
    let one = |f: &mut dyn FnMut()| {
        let start = Instant::now();
        f();
        start.elapsed()
    };
    let (mut times_a, mut times_b) = (Vec::new(), Vec::new());
    for run in 0..runs {
        let mut run_a = || {
            black_box(a());
        };
        let mut run_b = || {
            black_box(b());
        };
        if run % 2 == 0 {
            times_a.push(one(&mut run_a));
            times_b.push(one(&mut run_b));
        } else {
            times_b.push(one(&mut run_b));
            times_a.push(one(&mut run_a));
        }
    }
    (median(times_a), median(times_b))
}

struct Row {
    adapter: &'static str,
    kind: &'static str,
    direction: &'static str,
    adapter_time: Duration,
    hand_time: Duration,
}

impl Row {
    fn ratio(&self) -> f64 {
        self.adapter_time.as_secs_f64() / self.hand_time.as_secs_f64()
    }
}

/// Reads `json` through both record types, checks that they agree (written
/// back through the hand-written type's form), and times both directions.
fn measure<A, H>(
    adapter: &'static str,
    kind: &'static str,
    json: &str,
    runs: usize,
    rows: &mut Vec<Row>,
) where
    A: Serialize + DeserializeOwned,
    H: Serialize + DeserializeOwned,
{
    let via_adapter: Doc<A> = serde_json::from_str(json).expect("the adapters read the document");
    let by_hand: Doc<H> =
        serde_json::from_str(json).expect("the hand-written code reads the document");
    let written = serde_json::to_vec(&via_adapter).unwrap();
    assert_eq!(
        written,
        serde_json::to_vec(&by_hand).unwrap(),
        "{}: both write the same",
        adapter
    );

    let (de_a, de_h) = time_pair(
        runs,
        || serde_json::from_str::<Doc<A>>(json).unwrap(),
        || serde_json::from_str::<Doc<H>>(json).unwrap(),
    );
    rows.push(Row {
        adapter,
        kind,
        direction: "deserialize",
        adapter_time: de_a,
        hand_time: de_h,
    });

    let capacity = written.len();
    let (ser_a, ser_h) = time_pair(
        runs,
        || {
            let mut out = Vec::with_capacity(capacity);
            serde_json::to_writer(&mut out, &via_adapter).unwrap();
            out
        },
        || {
            let mut out = Vec::with_capacity(capacity);
            serde_json::to_writer(&mut out, &by_hand).unwrap();
            out
        },
    );
    rows.push(Row {
        adapter,
        kind,
        direction: "serialize",
        adapter_time: ser_a,
        hand_time: ser_h,
    });
}

struct Ms(Duration);

impl fmt::Display for Ms {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:.2}", self.0.as_secs_f64() * 1e3)
    }
}

fn main() {
    let mut runs = 11;
    let mut mib = 10.0f64;
    let mut json_out = None;
    let mut args = std::env::args().skip(1);
    while let Some(arg) = args.next() {
        let mut value = || {
            args.next()
                .unwrap_or_else(|| panic!("{} needs a value", arg))
        };
        match arg.as_str() {
            "--runs" => runs = value().parse().expect("--runs N"),
            "--mib" => mib = value().parse().expect("--mib N"),
            "--json" => json_out = Some(value()),
            _ => {
                eprintln!("usage: bench_adapters [--runs N] [--mib N] [--json FILE]");
                std::process::exit(2);
            }
        }
    }
    let bytes = (mib * 1024.0 * 1024.0) as usize;
    let mut rows = Vec::new();
    let docs = [
        ("DisplayFromStr", display_doc(bytes)),
        ("CommaSeparated", comma_doc(bytes)),
        ("OrDefault", or_default_doc(bytes)),
        ("SkipInvalid", skip_invalid_doc(bytes)),
        ("with_prefix!", prefix_doc(bytes)),
        ("Nullable", nullable_doc(bytes)),
        ("ViaRef", via_ref_doc(bytes)),
    ];
    for (name, json) in &docs {
        match *name {
            "DisplayFromStr" => {
                measure::<DisplayA, DisplayH>(name, "streaming", json, runs, &mut rows)
            }
            "CommaSeparated" => measure::<CommaA, CommaH>(name, "streaming", json, runs, &mut rows),
            "OrDefault" => {
                measure::<OrDefaultA, OrDefaultH>(name, "buffering", json, runs, &mut rows)
            }
            "SkipInvalid" => {
                measure::<SkipInvalidA, SkipInvalidH>(name, "buffering", json, runs, &mut rows)
            }
            // Both sides go through serde's flatten buffer.
            "with_prefix!" => measure::<PrefixA, PrefixH>(name, "flatten", json, runs, &mut rows),
            "Nullable" => measure::<NullableA, NullableH>(name, "streaming", json, runs, &mut rows),
            _ => measure::<ViaRefA, ViaRefH>(name, "streaming", json, runs, &mut rows),
        }
    }

    println!(
        "serde_json, documents of {:.1} MiB each, median of {} runs (goal: streaming within 1.10x, buffering within 1.50x)",
        mib, runs
    );
    println!(
        "{:<16} {:<10} {:<12} {:>12} {:>14} {:>7}",
        "adapter", "kind", "direction", "adapter ms", "by hand ms", "ratio"
    );
    for row in &rows {
        println!(
            "{:<16} {:<10} {:<12} {:>12} {:>14} {:>6.2}x",
            row.adapter,
            row.kind,
            row.direction,
            Ms(row.adapter_time).to_string(),
            Ms(row.hand_time).to_string(),
            row.ratio()
        );
    }

    if let Some(path) = json_out {
        let mut out = String::from("[\n");
        for (i, row) in rows.iter().enumerate() {
            write!(
                out,
                "  {{\"adapter\": \"{}\", \"kind\": \"{}\", \"direction\": \"{}\", \"adapter_ms\": {}, \"hand_ms\": {}, \"ratio\": {:.4}}}{}\n",
                row.adapter,
                row.kind,
                row.direction,
                Ms(row.adapter_time),
                Ms(row.hand_time),
                row.ratio(),
                if i + 1 < rows.len() { "," } else { "" }
            )
            .unwrap();
        }
        out.push_str("]\n");
        std::fs::write(&path, out).unwrap_or_else(|e| panic!("writing {}: {}", path, e));
    }
}
