/*
 * Writes a token stream as input records by a depth-first walk, with a close record after the
 * contents of each group it opened, so nesting uses heap instead of call stack.
 */
#include "support/input_records.hpp"

#include <utility>

#include "bridge/records.hpp"

namespace calyxo::test {

void encode_input(const tokens::TokenStream& s, std::string& out, std::optional<tokens::SpanId> opaque_span,
                  std::vector<tokens::SpanId>* sources) {
  bridge::RecordWriter w(out);
  std::vector<std::pair<const tokens::TokenStream*, std::size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [stream, i] = stack.back();
    if (i == stream->size()) {
      stack.pop_back();
      // The bottom entry is the stream itself, which no open record began, so it gets no close.
      if (!stack.empty()) w.close();
      continue;
    }
    // The index must advance before the push below, which can reallocate the stack and leave
    // stream and i dangling.
    const tokens::TokenTree& t = (*stream)[i++];
    if (sources) sources->push_back(t.span);
    switch (t.kind) {
      case tokens::TokenKind::Ident:
        w.ident(t.text, t.raw);
        break;
      case tokens::TokenKind::Punct:
        w.punct(t.text[0], t.joint);
        break;
      case tokens::TokenKind::Literal:
        w.literal(t.text);
        break;
      case tokens::TokenKind::Group:
        if (stack.size() == 1 && opaque_span && t.span == *opaque_span) {
          // Nothing is pushed here, so the group's contents yield neither records nor entries in
          // sources.
          w.opaque(t.delim);
        } else {
          w.open(t.delim);
          stack.push_back({&t.contents(), 0});
        }
        break;
    }
  }
}

}  // namespace calyxo::test
