//! `serde_as` and `skip_serializing_none` on syn: the same annotations
//! calyxo's macros write, produced from syn's syntax tree and printed back
//! with quote.
//!
//! - A field's `#[serde_as(as = "T")]` becomes
//!   `#[serde(with = "::calyxo::As::<T'>")]`, where `T'` is `T` with every
//!   `_` in a type position replaced by `::calyxo::Same`;
//!   `deserialize_as` / `serialize_as` give `deserialize_with` /
//!   `serialize_with`. `#[serde(default)]` comes first when the field and the
//!   adapter are both spelled `Option<..>`, unless the field has its own
//!   default or says `no_default`. The `serde_as` attributes are removed.
//!   `#[serde_as(crate = "path")]` changes the `::calyxo` prefix.
//! - `skip_serializing_none` adds
//!   `#[serde(skip_serializing_if = "Option::is_none")]` to every field
//!   spelled `Option<..>`, except those marked `#[serialize_always]` (the
//!   marker is removed) and those with their own `skip_serializing_if`.

extern crate proc_macro;

use proc_macro::TokenStream;
use proc_macro2::{Span, TokenStream as TokenStream2};
use quote::{quote, ToTokens};
use syn::parse::{ParseStream, Parser};
use syn::{Attribute, Error, Field, Fields, Item, LitStr, Meta, NestedMeta, Type};

#[proc_macro_attribute]
pub fn serde_as(args: TokenStream, item: TokenStream) -> TokenStream {
    let prefix = match parse_crate_arg(args.into()) {
        Ok(p) => p,
        Err(e) => return e.to_compile_error().into(),
    };
    expand(item, |fields| {
        let mut errors: Option<Error> = None;
        for field in fields {
            if let Err(e) = rewrite_serde_as(field, &prefix) {
                match &mut errors {
                    Some(all) => all.combine(e),
                    None => errors = Some(e),
                }
            }
        }
        errors.map_or(Ok(()), Err)
    })
}

#[proc_macro_attribute]
pub fn skip_serializing_none(_args: TokenStream, item: TokenStream) -> TokenStream {
    expand(item, |fields| {
        for field in fields {
            rewrite_skip_none(field)?;
        }
        Ok(())
    })
}

/// Parses the item, runs `f` on the fields of the struct or of every enum
/// variant, and prints the item back (or the errors).
fn expand<F>(item: TokenStream, f: F) -> TokenStream
where
    F: FnOnce(&mut dyn Iterator<Item = &mut Field>) -> syn::Result<()>,
{
    let mut item = syn::parse_macro_input!(item as Item);
    let result = match &mut item {
        Item::Struct(s) => f(&mut fields_mut(&mut s.fields)),
        Item::Enum(e) => f(&mut e
            .variants
            .iter_mut()
            .flat_map(|v| fields_mut(&mut v.fields))),
        other => Err(Error::new_spanned(other, "expected a struct or an enum")),
    };
    match result {
        Ok(()) => item.into_token_stream().into(),
        Err(e) => e.to_compile_error().into(),
    }
}

fn fields_mut(fields: &mut Fields) -> impl Iterator<Item = &mut Field> {
    let list = match fields {
        Fields::Named(f) => Some(f.named.iter_mut()),
        Fields::Unnamed(f) => Some(f.unnamed.iter_mut()),
        Fields::Unit => None,
    };
    list.into_iter().flatten()
}

/// The container option `crate = "path"`; `::calyxo` without it.
fn parse_crate_arg(args: TokenStream2) -> syn::Result<TokenStream2> {
    let mut prefix = quote!(::calyxo);
    let parser = |input: ParseStream| {
        while !input.is_empty() {
            let key: syn::Ident = input.call(syn::ext::IdentExt::parse_any)?;
            if key == "crate" {
                input.parse::<syn::Token![=]>()?;
                let path: LitStr = input.parse()?;
                prefix = path.parse::<syn::Path>()?.into_token_stream();
            } else if key == "schemars" {
                if input.peek(syn::Token![=]) {
                    input.parse::<syn::Token![=]>()?;
                    input.parse::<syn::LitBool>()?;
                }
            } else {
                return Err(Error::new(key.span(), "unknown serde_as option"));
            }
            if !input.is_empty() {
                input.parse::<syn::Token![,]>()?;
            }
        }
        Ok(())
    };
    parser.parse2(args)?;
    Ok(prefix)
}

#[derive(Default)]
struct FieldOptions {
    both: Option<Type>,
    de: Option<Type>,
    ser: Option<Type>,
    no_default: bool,
}

fn parse_field_options(attr: &Attribute, opts: &mut FieldOptions) -> syn::Result<()> {
    attr.parse_args_with(|input: ParseStream| {
        while !input.is_empty() {
            let key: syn::Ident = input.call(syn::ext::IdentExt::parse_any)?;
            let name = key.to_string();
            let slot = match name.as_str() {
                "as" | "r#as" => Some(&mut opts.both),
                "deserialize_as" => Some(&mut opts.de),
                "serialize_as" => Some(&mut opts.ser),
                "no_default" => None,
                _ => return Err(Error::new(key.span(), "unknown serde_as field option")),
            };
            match slot {
                Some(slot) => {
                    input.parse::<syn::Token![=]>()?;
                    let text: LitStr = input.parse()?;
                    if slot.is_some() {
                        return Err(Error::new(key.span(), format!("`{}` given twice", name)));
                    }
                    *slot = Some(text.parse::<Type>()?);
                }
                None => opts.no_default = true,
            }
            if !input.is_empty() {
                input.parse::<syn::Token![,]>()?;
            }
        }
        Ok(())
    })
}

fn rewrite_serde_as(field: &mut Field, prefix: &TokenStream2) -> syn::Result<()> {
    let mut opts = FieldOptions::default();
    let mut found = false;
    let mut kept = Vec::with_capacity(field.attrs.len());
    for attr in field.attrs.drain(..) {
        if attr.path.is_ident("serde_as") {
            parse_field_options(&attr, &mut opts)?;
            found = true;
        } else {
            kept.push(attr);
        }
    }
    field.attrs = kept;
    if !found {
        return Ok(());
    }
    if opts.both.is_some() && (opts.de.is_some() || opts.ser.is_some()) {
        return Err(Error::new_spanned(
            &field.ty,
            "`as` cannot be combined with `deserialize_as` or `serialize_as`",
        ));
    }
    let read = opts.both.as_ref().or(opts.de.as_ref());
    if opts.both.is_none() && opts.de.is_none() && opts.ser.is_none() {
        return Err(Error::new_spanned(
            &field.ty,
            "serde_as needs `as`, `deserialize_as` or `serialize_as`",
        ));
    }
    let mut added: Vec<Attribute> = Vec::new();
    if let Some(adapter) = read {
        if !opts.no_default
            && is_option(&field.ty)
            && is_option(adapter)
            && !has_serde_key(&field.attrs, "default")
        {
            added.push(syn::parse_quote!(#[serde(default)]));
        }
    }
    let spell = |t: &Type| {
        let mut t = t.clone();
        replace_infer(&mut t, prefix);
        LitStr::new(
            &format!("{}::As::<{}>", prefix, t.into_token_stream()),
            Span::call_site(),
        )
    };
    if let Some(t) = &opts.both {
        let with = spell(t);
        added.push(syn::parse_quote!(#[serde(with = #with)]));
    }
    if let Some(t) = &opts.de {
        let with = LitStr::new(
            &format!("{}::deserialize", spell(t).value()),
            Span::call_site(),
        );
        added.push(syn::parse_quote!(#[serde(deserialize_with = #with)]));
    }
    if let Some(t) = &opts.ser {
        let with = LitStr::new(
            &format!("{}::serialize", spell(t).value()),
            Span::call_site(),
        );
        added.push(syn::parse_quote!(#[serde(serialize_with = #with)]));
    }
    field.attrs.extend(added);
    Ok(())
}

/// Replaces `_` by `<prefix>::Same` where it stands for a type: type
/// arguments of the last path segment, tuples, arrays, slices, references,
/// pointers, parentheses and groups.
fn replace_infer(ty: &mut Type, prefix: &TokenStream2) {
    match ty {
        Type::Infer(_) => *ty = syn::parse_quote!(#prefix::Same),
        Type::Path(p) if p.qself.is_none() => {
            if let Some(last) = p.path.segments.last_mut() {
                if let syn::PathArguments::AngleBracketed(args) = &mut last.arguments {
                    for arg in args.args.iter_mut() {
                        if let syn::GenericArgument::Type(t) = arg {
                            replace_infer(t, prefix);
                        }
                    }
                }
            }
        }
        Type::Tuple(t) => t.elems.iter_mut().for_each(|e| replace_infer(e, prefix)),
        Type::Array(a) => replace_infer(&mut a.elem, prefix),
        Type::Slice(s) => replace_infer(&mut s.elem, prefix),
        Type::Reference(r) => replace_infer(&mut r.elem, prefix),
        Type::Ptr(p) => replace_infer(&mut p.elem, prefix),
        Type::Paren(p) => replace_infer(&mut p.elem, prefix),
        Type::Group(g) => replace_infer(&mut g.elem, prefix),
        _ => {}
    }
}

/// `Option<..>`, `std::option::Option<..>` or `core::option::Option<..>`, by spelling.
fn is_option(ty: &Type) -> bool {
    let path = match ty {
        Type::Path(p) if p.qself.is_none() => &p.path,
        Type::Group(g) => return is_option(&g.elem),
        _ => return false,
    };
    let names: Vec<String> = path.segments.iter().map(|s| s.ident.to_string()).collect();
    let last_ok = matches!(
        path.segments.last().map(|s| &s.arguments),
        Some(syn::PathArguments::AngleBracketed(a)) if a.args.len() == 1
    );
    let spelled = match names.as_slice() {
        [o] => o == "Option" && path.leading_colon.is_none(),
        [root, m, o] => (root == "std" || root == "core") && m == "option" && o == "Option",
        _ => false,
    };
    last_ok && spelled
}

/// Whether a `#[serde(...)]` attribute among `attrs` names `key` (`key` or `key = ..`).
fn has_serde_key(attrs: &[Attribute], key: &str) -> bool {
    attrs
        .iter()
        .filter(|a| a.path.is_ident("serde"))
        .any(|a| match a.parse_meta() {
            Ok(Meta::List(list)) => list.nested.iter().any(|n| match n {
                NestedMeta::Meta(m) => m.path().is_ident(key),
                NestedMeta::Lit(_) => false,
            }),
            _ => false,
        })
}

fn rewrite_skip_none(field: &mut Field) -> syn::Result<()> {
    let before = field.attrs.len();
    field.attrs.retain(|a| !a.path.is_ident("serialize_always"));
    let always = field.attrs.len() != before;
    if !always && is_option(&field.ty) && !has_serde_key(&field.attrs, "skip_serializing_if") {
        field
            .attrs
            .push(syn::parse_quote!(#[serde(skip_serializing_if = "Option::is_none")]));
    }
    Ok(())
}
