/* The record format of the buffers that cross the C ABI (abi.h), and the
 * macro table: the one definition of every tag, flag and id. The host
 * adapter's build script reads the `#define CALYXO_...` lines of this file
 * into Rust constants, so each line is `#define NAME VALUE` with a decimal
 * value.
 *
 * Input buffers (Rust -> C++), one record per token in preorder:
 *   IDENT    u8 raw, u32 len, bytes
 *   PUNCT    u8 char, u8 joint
 *   LITERAL  u32 len, bytes (source text)
 *   OPEN     u8 delimiter
 *   CLOSE
 *   OPAQUE   u8 delimiter: a group whose contents are not sent (a part of
 *            the input the macro never reads); it can only be handed back
 *            unchanged, by a REF record
 * Every record but CLOSE is one token tree; the n-th (counting from 1, over
 * the argument buffer and then the item buffer) has span handle n. The
 * contents of an OPAQUE group get no handles.
 *
 * Output buffer (C++ -> Rust): the same records, each followed by what it
 * needs to be rebuilt:
 *   IDENT    u8 raw, u32 span, u32 len, bytes
 *   PUNCT    u8 char, u8 joint, u32 span
 *   LITERAL  u32 span, u32 len, bytes (validated source text)
 *   OPEN     u8 delimiter, u32 span
 *   CLOSE
 *   REF      u32 handle: the unchanged input token tree with that handle
 *   STRING   u32 span, u32 len, bytes: a string literal holding the value
 *   MOVE     u32 handle: like REF, for an input group that no later record
 *            uses (by reference or span), so the host may hand over the
 *            tree itself rather than a copy
 *   TEXT     u32 len, bytes: source text of consecutive sibling token
 *            trees, all generated with the call-site span (groups
 *            included, recursively); the host parses it as a token
 *            stream (whose tokens get the call-site span) and splices it
 *            in. The text lexes back to exactly those tokens and spacing:
 *            tokens are separated by a space, except that a joint punct
 *            is followed directly by the next punct, and `'` by the
 *            identifier of its lifetime. It never holds an invisible
 *            group or a literal starting with `-`, and is only used for
 *            runs long enough that parsing beats building the tokens
 * Integers are little-endian. Span handle 0 is the call site. An output that
 * would rebuild an OPAQUE group (rather than refer to it) is an internal
 * error.
 */
#ifndef CALYXO_PROTOCOL_H
#define CALYXO_PROTOCOL_H

/* Record tags. OPAQUE only appears in input buffers, REF, STRING, MOVE and
 * TEXT only in output buffers. */
#define CALYXO_RECORD_IDENT 0
#define CALYXO_RECORD_PUNCT 1
#define CALYXO_RECORD_LITERAL 2
#define CALYXO_RECORD_OPEN 3
#define CALYXO_RECORD_CLOSE 4
#define CALYXO_RECORD_OPAQUE 5
#define CALYXO_RECORD_REF 5
#define CALYXO_RECORD_STRING 6
#define CALYXO_RECORD_MOVE 7
#define CALYXO_RECORD_TEXT 8

/* Delimiters of OPEN and OPAQUE records. */
#define CALYXO_DELIMITER_PARENTHESIS 0
#define CALYXO_DELIMITER_BRACE 1
#define CALYXO_DELIMITER_BRACKET 2
#define CALYXO_DELIMITER_NONE 3

/* The flag byte of IDENT (raw) and PUNCT (joint) records. */
#define CALYXO_FLAG_UNSET 0
#define CALYXO_FLAG_SET 1

/* Span handle 0: the macro's call site. */
#define CALYXO_SPAN_CALL_SITE 0

/* Macro ids, in the order of the compiler's macro table. */
#define CALYXO_MACRO_SKIP_SERIALIZING_NONE 0
#define CALYXO_MACRO_SERDE_AS 1
#define CALYXO_MACRO_DERIVE_DESERIALIZE_FROMSTR 2
#define CALYXO_MACRO_DERIVE_SERIALIZE_DISPLAY 3
#define CALYXO_MACRO_CONSUME_SERDE_AS_ATTRIBUTES 4
#define CALYXO_MACRO_APPLY 5
#define CALYXO_MACRO_COUNT 6

/* Results of calyxo_expand. */
#define CALYXO_STATUS_OK 0
#define CALYXO_STATUS_INTERNAL_ERROR 1

#endif
