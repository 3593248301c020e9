//! Derives named `Serialize` and `Deserialize` that emit nothing and declare
//! the field annotations of the benchmark crate inert, so that every variant
//! compiles without serde's derive while serde_as and skip_serializing_none
//! see the derive list of real code (they check that a serde derive follows
//! them). Both sit on every struct of every variant, so their cost is the
//! same in all of them.

extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_derive(Serialize, attributes(serde, serde_as, calyxo, serialize_always))]
pub fn serialize(_item: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(Deserialize, attributes(serde))]
pub fn deserialize(_item: TokenStream) -> TokenStream {
    TokenStream::new()
}
