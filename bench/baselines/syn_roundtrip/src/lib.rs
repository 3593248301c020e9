//! The floor of a syn-based attribute macro: parses the item into syn's
//! syntax tree (every attribute, field and type) and prints it back with
//! quote. A real implementation does at least this much.

extern crate proc_macro;

use proc_macro::TokenStream;
use quote::ToTokens;

#[proc_macro_attribute]
pub fn syn_roundtrip(_args: TokenStream, item: TokenStream) -> TokenStream {
    let input = syn::parse_macro_input!(item as syn::DeriveInput);
    input.into_token_stream().into()
}
