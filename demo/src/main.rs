//! A small program that uses every calyxo macro and prints its JSON.

use calyxo::{
    serde_as, skip_serializing_none, BorrowCow, DeserializeFromStr, DisplayFromStr,
    SerializeDisplay,
};
use serde::{Deserialize, Serialize};
use std::borrow::Cow;
use std::collections::BTreeMap;
use std::fmt;
use std::str::FromStr;

/// Written as `"r,g,b"` through `Display` and read back through `FromStr`.
#[derive(Debug, Clone, Copy, PartialEq, SerializeDisplay, DeserializeFromStr)]
struct Rgb(u8, u8, u8);

impl fmt::Display for Rgb {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{},{},{}", self.0, self.1, self.2)
    }
}

impl FromStr for Rgb {
    type Err = String;
    fn from_str(s: &str) -> Result<Self, Self::Err> {
        let parts: Vec<&str> = s.split(',').collect();
        if parts.len() != 3 {
            return Err(format!("expected three components, got {}", parts.len()));
        }
        let c = |i: usize| parts[i].trim().parse::<u8>().map_err(|e| e.to_string());
        Ok(Rgb(c(0)?, c(1)?, c(2)?))
    }
}

#[serde_as]
#[skip_serializing_none]
#[derive(Debug, Serialize, Deserialize)]
struct Config<'a> {
    #[serde_as(as = "DisplayFromStr")]
    port: u16,
    #[serde_as(as = "Vec<DisplayFromStr>")]
    ids: Vec<u64>,
    #[serde_as(as = "Option<DisplayFromStr>")]
    limit: Option<u32>,
    #[serde_as(as = "BTreeMap<DisplayFromStr, _>")]
    by_id: BTreeMap<u8, String>,
    #[serde_as(as = "BorrowCow")]
    name: Cow<'a, str>,
    color: Rgb,
    comment: Option<String>,
}

#[calyxo::apply(
    Option => #[serde(default)] #[serde(skip_serializing_if = "Option::is_none")],
    Vec<_> => #[serde(default, skip_serializing_if = "Vec::is_empty")],
)]
#[derive(Debug, Serialize, Deserialize)]
struct Page {
    title: String,
    tags: Vec<String>,
    next: Option<u32>,
    #[calyxo(skip_apply)]
    prev: Option<u32>,
}

fn main() {
    let input = r#"{"port":"8080","ids":["1","2"],"by_id":{"3":"three"},"name":"calyxo","color":"255,128,0"}"#;
    let config: Config = serde_json::from_str(input).expect("valid config");
    println!("{}", serde_json::to_string(&config).expect("serializable"));

    let page: Page = serde_json::from_str(r#"{"title":"Home","prev":null}"#).expect("valid page");
    println!("{}", serde_json::to_string(&page).expect("serializable"));

    match serde_json::from_str::<Rgb>(r#""1,2""#) {
        Ok(c) => println!("{:?}", c),
        Err(e) => println!(
            "{{\"error\":{}}}",
            serde_json::to_string(&e.to_string()).expect("string")
        ),
    }
}
