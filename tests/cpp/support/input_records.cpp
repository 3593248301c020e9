#include "support/input_records.hpp"

#include <cstdint>
#include <utility>

namespace calyxo::test {

void encode_input(const tokens::TokenStream& s, std::string& out, std::optional<tokens::SpanId> opaque_span,
                  std::vector<tokens::SpanId>* sources) {
  auto text = [&](const std::string& t) {
    const auto n = static_cast<std::uint32_t>(t.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += t;
  };
  std::vector<std::pair<const tokens::TokenStream*, std::size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [stream, i] = stack.back();
    if (i == stream->size()) {
      stack.pop_back();
      if (!stack.empty()) out.push_back(4);
      continue;
    }
    const tokens::TokenTree& t = (*stream)[i++];
    if (sources) sources->push_back(t.span);
    switch (t.kind) {
      case tokens::TokenKind::Ident:
        out.push_back(0);
        out.push_back(t.raw ? 1 : 0);
        text(t.text);
        break;
      case tokens::TokenKind::Punct:
        out.push_back(1);
        out.push_back(t.text[0]);
        out.push_back(t.joint ? 1 : 0);
        break;
      case tokens::TokenKind::Literal:
        out.push_back(2);
        text(t.text);
        break;
      case tokens::TokenKind::Group:
        if (stack.size() == 1 && opaque_span && t.span == *opaque_span) {
          out.push_back(5);
          out.push_back(static_cast<char>(t.delim));
        } else {
          out.push_back(3);
          out.push_back(static_cast<char>(t.delim));
          stack.push_back({&t.contents(), 0});
        }
        break;
    }
  }
}

}  // namespace calyxo::test
