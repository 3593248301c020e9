/* The C ABI between the Rust host adapter and the C++ core. The buffers'
 * record format and the macro ids are in protocol.h.
 */
#ifndef CALYXO_ABI_H
#define CALYXO_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "bridge/protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs macro `id` (a CALYXO_MACRO_ value). Returns CALYXO_STATUS_OK with the
 * output token buffer in *out, or CALYXO_STATUS_INTERNAL_ERROR with a UTF-8
 * internal-error message in *out.
 * Either way the buffer is freed with calyxo_free. Never throws. */
__attribute__((visibility("default"))) int32_t calyxo_expand(uint32_t id, const uint8_t* args, size_t args_len,
                                                             const uint8_t* item, size_t item_len, uint8_t** out,
                                                             size_t* out_len);
__attribute__((visibility("default"))) void calyxo_free(uint8_t* buf, size_t len);

#ifdef __cplusplus
}
#endif

#endif
