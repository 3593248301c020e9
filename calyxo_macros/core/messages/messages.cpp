/*
 * Fills a message's `{}` markers from left to right in one pass; inserted text is not scanned
 * again, so a part containing `{}` comes out unchanged.
 */
#include "messages/messages.hpp"

namespace calyxo::messages {

std::string format(Message m, std::initializer_list<std::string_view> parts) {
  const std::string_view t = text(m);
  std::string out;
  out.reserve(t.size() + 16);
  const std::string_view* next = parts.begin();
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '}' && next != parts.end()) {
      out.append(next->data(), next->size());
      ++next;
      i += 2;
    } else {
      out += t[i++];
    }
  }
  return out;
}

}  // namespace calyxo::messages
