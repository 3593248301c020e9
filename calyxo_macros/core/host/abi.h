/* The C ABI between the Rust host adapter and the C++ core.
 *
 * Input buffers (Rust -> C++), one record per token in preorder:
 *   0 Ident    u8 raw, u32 len, bytes
 *   1 Punct    u8 char, u8 joint
 *   2 Literal  u32 len, bytes (source text)
 *   3 Open     u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none)
 *   4 Close
 *   5 Opaque   u8 delimiter: a group whose contents are not sent (a part of
 *              the input the macro never reads); it can only be handed back
 *              unchanged, by a Ref record
 * Every record but Close is one token tree; the n-th (counting from 1, over
 * the argument buffer and then the item buffer) has span handle n. The
 * contents of an Opaque group get no handles.
 *
 * Output buffer (C++ -> Rust): the same records, each followed by what it
 * needs to be rebuilt:
 *   0 Ident    u8 raw, u32 span, u32 len, bytes
 *   1 Punct    u8 char, u8 joint, u32 span
 *   2 Literal  u32 span, u32 len, bytes (validated source text)
 *   3 Open     u8 delimiter, u32 span
 *   4 Close
 *   5 Ref      u32 handle: the unchanged input token tree with that handle
 *   6 String   u32 span, u32 len, bytes: a string literal holding the value
 *   7 Move     u32 handle: like Ref, for an input group that no later record
 *              uses (by reference or span), so the host may hand over the
 *              tree itself rather than a copy
 *   8 Text     u32 len, bytes: source text of consecutive sibling token
 *              trees, all generated with the call-site span (groups
 *              included, recursively); the host parses it as a token
 *              stream (whose tokens get the call-site span) and splices it
 *              in. The text lexes back to exactly those tokens and spacing:
 *              tokens are separated by a space, except that a joint punct
 *              is followed directly by the next punct, and `'` by the
 *              identifier of its lifetime. It never holds an invisible
 *              group or a literal starting with `-`, and is only used for
 *              runs long enough that parsing beats building the tokens
 * Integers are little-endian. Span handle 0 is the call site. An output that
 * would rebuild an Opaque group (rather than refer to it) is an internal
 * error.
 */
#ifndef CALYXO_ABI_H
#define CALYXO_ABI_H

#include <stddef.h>
#include <stdint.h>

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

/* Runs macro `id` (the order of the macro table). Returns 0 with the output
 * token buffer in *out, or 1 with a UTF-8 internal-error message in *out.
 * Either way the buffer is freed with calyxo_free. Never throws. */
CALYXO_ABI int32_t calyxo_expand(uint32_t id, const uint8_t* args, size_t args_len, const uint8_t* item,
                                 size_t item_len, uint8_t** out, size_t* out_len);
CALYXO_ABI void calyxo_free(uint8_t* buf, size_t len);

#ifdef __cplusplus
}
#endif

#endif
