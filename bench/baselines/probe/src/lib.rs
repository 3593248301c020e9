//! Diagnostic attribute macros that split the cost of crossing the
//! compiler's macro bridge into steps, each doing one more of what an
//! adapter that hands every token to another language must do:
//!
//! - `probe_walk`: visit every token tree (descending into groups) and hand
//!   the item back;
//! - `probe_text`: also fetch the text of every identifier and literal and
//!   the span of every token, and write them into a byte buffer, as
//!   calyxo_macros' adapter does before calling its core;
//! - `probe_rebuild`: also build a fresh token for every token from that
//!   text, and return the rebuilt stream instead of the input (the cost of
//!   output that reuses no input tree).

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn probe_walk(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut count = 0usize;
    let mut stack = vec![item.clone().into_iter()];
    while let Some(iter) = stack.last_mut() {
        match iter.next() {
            None => {
                stack.pop();
            }
            Some(TokenTree::Group(g)) => {
                count += 1;
                stack.push(g.stream().into_iter());
            }
            Some(_) => count += 1,
        }
    }
    keep(count);
    item
}

/// Keeps a result alive so that the work producing it is not optimised away.
fn keep(n: usize) {
    if n == usize::MAX {
        panic!("unreachable size");
    }
}

fn put_text(buf: &mut Vec<u8>, s: &str) {
    buf.extend_from_slice(&(s.len() as u32).to_le_bytes());
    buf.extend_from_slice(s.as_bytes());
}

/// The input as records (the layout of calyxo_macros' input buffer), the
/// spans and the trees in preorder.
fn encode(item: TokenStream) -> (Vec<u8>, Vec<Span>, Vec<TokenTree>) {
    let mut buf = Vec::new();
    let mut spans = Vec::new();
    let mut trees = Vec::new();
    let mut stack = vec![item.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let tt = match iter.next() {
            None => {
                stack.pop();
                if !stack.is_empty() {
                    buf.push(4);
                }
                continue;
            }
            Some(tt) => tt,
        };
        match &tt {
            TokenTree::Group(g) => {
                buf.push(3);
                buf.push(match g.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                spans.push(g.span_open());
                stack.push(g.stream().into_iter());
            }
            TokenTree::Ident(i) => {
                buf.push(0);
                buf.push(0);
                put_text(&mut buf, &i.to_string());
                spans.push(i.span());
            }
            TokenTree::Punct(p) => {
                buf.push(1);
                buf.push(p.as_char() as u8);
                buf.push(u8::from(p.spacing() == Spacing::Joint));
                spans.push(p.span());
            }
            TokenTree::Literal(l) => {
                buf.push(2);
                put_text(&mut buf, &l.to_string());
                spans.push(l.span());
            }
        }
        trees.push(tt);
    }
    (buf, spans, trees)
}

#[proc_macro_attribute]
pub fn probe_text(_args: TokenStream, item: TokenStream) -> TokenStream {
    let (buf, spans, trees) = encode(item.clone());
    keep(buf.len() + spans.len() + trees.len());
    item
}

#[proc_macro_attribute]
pub fn probe_rebuild(_args: TokenStream, item: TokenStream) -> TokenStream {
    let (buf, spans, _trees) = encode(item);
    let mut pos = 0usize;
    let mut n = 0usize;
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = Vec::new();
    let mut top: Vec<TokenTree> = Vec::new();
    let text = |pos: &mut usize| -> String {
        let len =
            u32::from_le_bytes([buf[*pos], buf[*pos + 1], buf[*pos + 2], buf[*pos + 3]]) as usize;
        let s = std::str::from_utf8(&buf[*pos + 4..*pos + 4 + len])
            .unwrap()
            .to_string();
        *pos += 4 + len;
        s
    };
    while pos < buf.len() {
        let tag = buf[pos];
        pos += 1;
        let tt: TokenTree = match tag {
            0 => {
                pos += 1;
                let t = text(&mut pos);
                let span = spans[n];
                n += 1;
                match t.strip_prefix("r#") {
                    Some(rest) => Ident::new_raw(rest, span).into(),
                    None => Ident::new(&t, span).into(),
                }
            }
            1 => {
                let spacing = if buf[pos + 1] != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut p = Punct::new(buf[pos] as char, spacing);
                pos += 2;
                p.set_span(spans[n]);
                n += 1;
                p.into()
            }
            2 => {
                let t = text(&mut pos);
                let mut lit: Literal = t.parse().unwrap();
                lit.set_span(spans[n]);
                n += 1;
                lit.into()
            }
            3 => {
                let d = match buf[pos] {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    _ => Delimiter::None,
                };
                pos += 1;
                let span = spans[n];
                n += 1;
                stack.push((d, span, std::mem::take(&mut top)));
                continue;
            }
            _ => {
                let (d, span, outer) = stack.pop().unwrap();
                let inner = std::mem::replace(&mut top, outer);
                let mut g = Group::new(d, inner.into_iter().collect());
                g.set_span(span);
                g.into()
            }
        };
        top.push(tt);
    }
    top.into_iter().collect()
}
