//! A derive that emits nothing and declares the field annotations of the
//! benchmark crate inert, so that every variant compiles without serde's
//! derive. It sits on every struct of every variant, so its cost is the
//! same in all of them.

extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_derive(BenchInert, attributes(serde, serde_as, calyxo, serialize_always))]
pub fn bench_inert(_item: TokenStream) -> TokenStream {
    TokenStream::new()
}
