#include "macros/apply/apply_input.hpp"
#include "messages/messages.hpp"

#include <utility>

namespace calyxo::macros::apply {

using messages::Message;
namespace {

using syntax::Cursor;
using syntax::ParseError;

// An option is `key = value`: only the second token is looked at, so a key
// must be one segment, and `Type => ...` (whose `=` starts `=>`) stays a rule.
bool option_ahead(const Cursor& c) { return c.peek_punct('=', 1) && !c.peek_punct2('=', '>', 1); }

}  // namespace

syntax::PResult<AddAttributesRule> parse_add_attributes_rule(Cursor& c) {
  syntax::PResult<syntax::Type> ty = syntax::parse_type(c);
  if (!ty) return ty.error();
  if (!c.peek_punct2('=', '>')) return ParseError{c.span(), messages::format(Message::ExpectedFatArrow)};
  AddAttributesRule rule{ty.take(), c.next(), c.next(), {}};
  syntax::PResult<std::vector<syntax::Attribute>> attrs = syntax::parse_outer_attributes(c);
  if (!attrs) return attrs.error();
  rule.attrs = attrs.take();
  return rule;
}

syntax::PResult<ApplyInput> parse_apply_input(Cursor c) {
  ApplyInput input;
  while (option_ahead(c)) {
    syntax::PResult<options::NestedMeta> item = options::parse_nested_meta(c);
    if (!item) return item.error();
    input.options.push_back(item.take());
    // Without a comma the rules start right after the option.
    if (!c.peek_punct(',')) break;
    c.advance();
  }
  while (!c.eof()) {
    syntax::PResult<AddAttributesRule> rule = parse_add_attributes_rule(c);
    if (!rule) return rule.error();
    input.rules.push_back(rule.take());
    input.rule_commas.emplace_back();
    if (c.eof()) break;
    if (!c.peek_punct(',')) return ParseError{c.span(), messages::format(Message::ExpectedComma)};
    input.rule_commas.back() = c.next();
  }
  return input;
}

syntax::PResult<ApplyInput> parse_apply_input(const tokens::TokenStream& args) {
  return parse_apply_input(Cursor(args));
}

}  // namespace calyxo::macros::apply
