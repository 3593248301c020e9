/*
 * Carries one macro call across the C boundary: both input buffers are decoded to token streams,
 * the macro runs on them, and its result is encoded into a malloc'd buffer that the caller owns.
 * Failed steps and exceptions put a message in that same buffer, and the status tells the two
 * apart.
 */
#include "bridge/abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "bridge/buffer.hpp"
#include "bridge/dispatch.hpp"
#include "diagnostics/stack_guard.hpp"
#include "messages/messages.hpp"

namespace {

using calyxo::messages::Message;
using calyxo::messages::text;

int32_t give(const std::string& bytes, uint8_t** out, size_t* out_len) {
  // Allocated with malloc because calyxo_free releases it with free. An empty result still asks
  // for one byte, since malloc(0) may return null and would look like a failure.
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!p) {
    *out = nullptr;
    *out_len = 0;
    return CALYXO_STATUS_INTERNAL_ERROR;
  }
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  *out = p;
  *out_len = bytes.size();
  return CALYXO_STATUS_OK;
}

int32_t internal_error(std::string_view what, uint8_t** out, size_t* out_len) {
  // Copying the message can itself run out of memory, and catch handlers call this, so a throw
  // would leave the C function. The caller then gets null and length 0, still with the error
  // status.
  try {
    std::string msg(what);
    give(msg, out, out_len);
  } catch (...) {
    *out = nullptr;
    *out_len = 0;
  }
  return CALYXO_STATUS_INTERNAL_ERROR;
}

// The message of a failed bridge step: its first diagnostic's, and a failure
// that carries none still reports one.
std::string_view first_message(const calyxo::diagnostics::MacroError& e) {
  if (e.diagnostics().empty()) return text(Message::UnknownFailure);
  return e.diagnostics()[0].message;
}

}  // namespace

extern "C" int32_t calyxo_expand(uint32_t id, const uint8_t* args, size_t args_len, const uint8_t* item,
                                 size_t item_len, uint8_t** out, size_t* out_len) {
  *out = nullptr;
  *out_len = 0;
  try {
    if (id >= calyxo::bridge::kMacroCount) return internal_error(text(Message::UnknownMacroId), out, out_len);
    calyxo::diagnostics::StackGuardScope guard;
    // Shared by both decodes so that no handle names two trees: if the arguments hold three plain
    // tokens, they take 1 to 3 and the item starts at 4.
    std::int32_t next_handle = 1;
    calyxo::tokens::TokenStream a;
    calyxo::tokens::TokenStream i;
    calyxo::diagnostics::Status decoded = calyxo::bridge::decode_input(args, args_len, next_handle, a);
    if (decoded) decoded = calyxo::bridge::decode_input(item, item_len, next_handle, i);
    if (!decoded) return internal_error(first_message(decoded.error()), out, out_len);
    calyxo::tokens::TokenStream result = calyxo::bridge::expand(static_cast<calyxo::bridge::MacroId>(id), a, i);
    std::string bytes;
    if (calyxo::diagnostics::Status encoded = calyxo::bridge::encode_output(result, bytes); !encoded)
      return internal_error(first_message(encoded.error()), out, out_len);
    if (give(bytes, out, out_len) != CALYXO_STATUS_OK) return internal_error(text(Message::OutOfMemory), out, out_len);
    return CALYXO_STATUS_OK;
  } catch (const std::bad_alloc&) {
    return internal_error(text(Message::OutOfMemory), out, out_len);
  } catch (const std::exception& e) {
    return internal_error(e.what(), out, out_len);
  } catch (...) {
    return internal_error(text(Message::UnknownFailure), out, out_len);
  }
}

extern "C" void calyxo_free(uint8_t* buf, size_t) { std::free(buf); }
