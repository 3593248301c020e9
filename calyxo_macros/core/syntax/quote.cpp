#include "syntax/quote.hpp"

#include <cassert>

#include "syntax/lexer.hpp"

namespace calyxo::syntax {

namespace {

using host::TokenStream;
using host::TokenTree;

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args, std::string_view name) {
  for (const QuoteArg& a : args)
    if (a.name == name) return &a;
  return nullptr;
}

// Template groups are nested only as deep as the fixed template text, so
// plain recursion is fine here.
void expand(const TokenStream& tmpl, std::initializer_list<QuoteArg> args, TokenStream& out) {
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    const TokenTree& t = tmpl[i];
    if (t.is_punct('#') && i + 1 < tmpl.size() && tmpl[i + 1].is_ident() && !tmpl[i + 1].raw) {
      if (const QuoteArg* a = find_arg(args, tmpl[i + 1].text)) {
        out.insert(out.end(), a->tokens.begin(), a->tokens.end());
        ++i;
        continue;
      }
      assert(false && "quote: placeholder without a binding");
    }
    if (t.is_group()) {
      TokenStream inner;
      expand(t.contents(), args, inner);
      out.push_back(host::make_group(t.delim, std::move(inner), t.span));
    } else {
      out.push_back(t);
    }
  }
}

}  // namespace

void quote_into(TokenStream& out, std::string_view tmpl, std::initializer_list<QuoteArg> args) {
  LexResult lexed = lex(tmpl, 0, host::kCallSite);
  assert(!lexed.error && "quote: template does not lex");
  expand(lexed.tokens, args, out);
}

TokenStream quote(std::string_view tmpl, std::initializer_list<QuoteArg> args) {
  TokenStream out;
  quote_into(out, tmpl, args);
  return out;
}

}  // namespace calyxo::syntax
