/* The C ABI between the Rust host adapter and the C++ core. The buffers'
 * record format and the macro ids are in protocol.h.
 */
#ifndef CALYXO_ABI_H
#define CALYXO_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "bridge/protocol.h"

/* Visible from the shared object that links the core; Windows exports
 * nothing unless asked, and the adapter links the core statically. */
#if defined(_WIN32)
#define CALYXO_ABI
#else
#define CALYXO_ABI __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs macro `id` (a CALYXO_MACRO_ value). Returns CALYXO_STATUS_OK with the
 * output token buffer in *out, or CALYXO_STATUS_INTERNAL_ERROR with a UTF-8
 * internal-error message in *out.
 * Either way the buffer is freed with calyxo_free. Never throws. */
CALYXO_ABI int32_t calyxo_expand(uint32_t id, const uint8_t* args, size_t args_len, const uint8_t* item,
                                 size_t item_len, uint8_t** out, size_t* out_len);
CALYXO_ABI void calyxo_free(uint8_t* buf, size_t len);

#ifdef __cplusplus
}
#endif

#endif
