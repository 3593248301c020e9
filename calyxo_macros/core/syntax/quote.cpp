#include "syntax/quote.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "diagnostics/internal_error.hpp"
#include "messages/messages.hpp"
#include "syntax/lexer.hpp"

namespace calyxo::syntax {

using messages::Message;

namespace {

using tokens::TokenStream;
using tokens::TokenTree;

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args, std::string_view name) {
  for (const QuoteArg& a : args)
    if (a.name == name) return &a;
  return nullptr;
}

bool is_placeholder_at(const TokenStream& s, std::size_t i) {
  return s[i].is_punct('#') && i + 1 < s.size() && s[i + 1].is_ident() && !s[i + 1].raw;
}

// Template groups are nested only as deep as the fixed template text, so
// plain recursion is fine here.
bool has_placeholder(const TokenStream& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_placeholder_at(s, i)) return true;
    if (s[i].is_group() && has_placeholder(s[i].contents())) return true;
  }
  return false;
}

// Expands `tmpl` into `out`. When `owned` is the template itself (the lexed
// template of this call), its top-level tokens are moved out of it; a group
// without placeholders is handed on whole instead of being rebuilt token by
// token.
void expand(const TokenStream& tmpl, std::initializer_list<QuoteArg> args, TokenStream& out,
            TokenStream* owned) {
  if (out.empty()) out.reserve(tmpl.size());
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    const TokenTree& t = tmpl[i];
    if (is_placeholder_at(tmpl, i)) {
      if (const QuoteArg* a = find_arg(args, tmpl[i + 1].text)) {
        out.insert(out.end(), a->tokens.begin(), a->tokens.end());
        ++i;
        continue;
      }
      diagnostics::internal_error(messages::format(Message::QuoteUnboundPlaceholder, {tmpl[i + 1].text}));
    }
    if (t.is_group() && has_placeholder(t.contents())) {
      TokenStream inner;
      expand(t.contents(), args, inner, nullptr);
      out.push_back(tokens::make_group(t.delim, std::move(inner), t.span));
    } else if (owned != nullptr) {
      out.push_back(std::move((*owned)[i]));
    } else {
      out.push_back(t);
    }
  }
}

TokenStream lex_template(std::string_view tmpl) {
  LexResult lexed = lex(tmpl, 0, tokens::kCallSite);
  if (lexed.error)
    diagnostics::internal_error(messages::format(Message::QuoteTemplateDoesNotLex, {lexed.error->message}));
  return std::move(lexed.tokens);
}

// The templates are a few fixed texts, used again on every item: each is
// lexed once (its tokens all at the call site, so every call gets the same
// ones) and kept, by text. Entries are never changed or removed, so one
// stays valid once the lock is released; the table is bounded in case a
// caller ever builds its templates at run time.
class TemplateCache {
 public:
  const TokenStream* find_or_lex(std::string_view tmpl) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lexed_.find(tmpl);
    if (it != lexed_.end()) return &it->second;
    if (lexed_.size() >= kMaxEntries) return nullptr;
    return &lexed_.emplace(std::string(tmpl), lex_template(tmpl)).first->second;
  }

 private:
  // Looked up by the caller's text, without a copy of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr std::size_t kMaxEntries = 256;
  std::mutex mutex_;
  std::unordered_map<std::string, TokenStream, TextHash, std::equal_to<>> lexed_;
};

}  // namespace

void quote_into(TokenStream& out, std::string_view tmpl, std::initializer_list<QuoteArg> args) {
  static TemplateCache cache;
  if (const TokenStream* lexed = cache.find_or_lex(tmpl)) {
    expand(*lexed, args, out, nullptr);
    return;
  }
  TokenStream lexed = lex_template(tmpl);
  expand(lexed, args, out, &lexed);
}

TokenStream quote(std::string_view tmpl, std::initializer_list<QuoteArg> args) {
  TokenStream out;
  quote_into(out, tmpl, args);
  return out;
}

}  // namespace calyxo::syntax
