// Every diagnostic the core can emit, in one table: the lexer's and the
// literal decoder's (worded as the compiler words them), the parsers', the
// option reader's, the macros' own, and the internal errors of the bridge.
// `{}` stands for a part filled in where the message is made (a token, a
// key, a number), in order.
//
// This is the bottom layer: every other layer may use it, it uses nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// M(Name, "text")
#define CALYXO_MESSAGES(M)                                                                                            \
  /* Lexer */                                                                                                         \
  M(InvalidUtf8, "invalid UTF-8 in source text")                                                                      \
  M(UnknownStartOfToken, "unknown start of token: {}")                                                                \
  M(UnclosedDelimiter, "unclosed delimiter `{}`")                                                                     \
  M(UnexpectedClosingDelimiter, "unexpected closing delimiter: `{}`")                                                 \
  M(MismatchedClosingDelimiter, "mismatched closing delimiter: `{}`")                                                 \
  M(BareCrInDocComment, "bare CR not allowed in doc-comment")                                                         \
  M(BareCrInBlockDocComment, "bare CR not allowed in block doc-comment")                                              \
  M(UnterminatedBlockDocComment, "unterminated block doc-comment")                                                    \
  M(UnterminatedBlockComment, "unterminated block comment")                                                           \
  M(UnknownPrefix, "prefix `{}` is unknown")                                                                          \
  M(ReservedGuardedString, "invalid string literal")                                                                  \
  M(ReservedMultiHash, "reserved multi-hash token is forbidden")                                                      \
  M(NotARawIdentifier, "`{}` cannot be a raw identifier")                                                             \
  M(NotARawLifetime, "`'{}` cannot be a raw lifetime")                                                                \
  M(LifetimeStartsWithNumber, "lifetimes cannot start with a number")                                                 \
  M(UnterminatedCharacterLiteral, "unterminated character literal")                                                   \
  M(UnterminatedByteConstant, "unterminated byte constant")                                                           \
  M(UnterminatedString, "unterminated double quote string")                                                           \
  M(UnterminatedByteString, "unterminated double quote byte string")                                                  \
  M(UnterminatedCString, "unterminated C string")                                                                     \
  M(UnterminatedRawString, "unterminated raw string")                                                                 \
  M(InvalidRawStringDelimiter, "found invalid character; only `#` is allowed in raw string delimitation: {}")         \
  M(TooManyRawStringHashes,                                                                                           \
    "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found {}")                      \
  M(NoValidDigits, "no valid digits found for number")                                                                \
  M(EmptyExponent, "expected at least one digit in exponent")                                                         \
  M(UnsupportedBaseFloat, "{} float literal is not supported")                                                        \
  M(InvalidDigitForBase, "invalid digit for a base {} literal")                                                       \
  /* Literal bodies */                                                                                                \
  M(InvalidTrailingSlash, "invalid trailing slash in literal")                                                        \
  M(NumericEscapeTooShort, "numeric character escape is too short")                                                   \
  M(InvalidNumericEscapeCharacter, "invalid character in numeric character escape: `{}`")                             \
  M(OutOfRangeHexEscape, "out of range hex escape")                                                                   \
  M(NullInCString, "null characters in C string literals are not supported")                                          \
  M(IncorrectUnicodeEscape, "incorrect unicode escape sequence")                                                      \
  M(UnterminatedUnicodeEscape, "unterminated unicode escape")                                                         \
  M(InvalidUnicodeEscapeStart, "invalid start of unicode escape: `_`")                                                \
  M(EmptyUnicodeEscape, "empty unicode escape")                                                                       \
  M(InvalidUnicodeEscapeCharacter, "invalid character in unicode escape: `{}`")                                       \
  M(OverlongUnicodeEscape, "overlong unicode escape")                                                                 \
  M(UnicodeEscapeInByteString, "unicode escape in byte string")                                                       \
  M(InvalidUnicodeCharacterEscape, "invalid unicode character escape")                                                \
  M(UnknownByteEscape, "unknown byte escape: `{}`")                                                                   \
  M(UnknownCharacterEscape, "unknown character escape: `{}`")                                                         \
  M(BareCrInString, "bare CR not allowed in string, use `\\r` instead")                                               \
  M(UnescapedDoubleQuote, "unescaped double quote in string")                                                         \
  M(EmptyByteLiteral, "empty byte literal")                                                                           \
  M(EmptyCharacterLiteral, "empty character literal")                                                                 \
  M(ByteLiteralOfOneByte, "byte literal may only contain one byte")                                                   \
  M(CharacterLiteralOfOneCodepoint, "character literal may only contain one codepoint")                               \
  M(ByteMustBeEscaped, "byte constant must be escaped: `{}`")                                                         \
  M(CharacterMustBeEscaped, "character constant must be escaped: `{}`")                                               \
  M(NonAsciiInByteLiteral, "non-ASCII character in byte literal")                                                     \
  M(NonAsciiInByteString, "non-ASCII character in byte string literal")                                               \
  M(BareCrInRawString, "bare CR not allowed in raw string")                                                           \
  M(NonAsciiInRawByteString, "non-ASCII character in raw byte string literal")                                        \
  /* Parsers */                                                                                                       \
  M(Expected, "expected {}, found {}")                                                                                \
  M(ExpectedAtEnd, "unexpected end of input, expected {}")                                                            \
  M(UnexpectedToken, "unexpected token")                                                                              \
  M(UnexpectedTokenNamed, "unexpected token {}")                                                                      \
  M(SyntaxError, "syntax error")                                                                                      \
  M(NestingTooDeep, "nesting too deep")                                                                               \
  M(ExpectedIdentifier, "expected identifier")                                                                        \
  M(ExpectedIdentifierFoundKeyword, "expected identifier, found keyword `{}`")                                        \
  M(ExpectedPathSegment, "expected path segment after `::`")                                                          \
  M(ExpectedComma, "expected `,`")                                                                                    \
  M(ExpectedIdentifierOrLiteral, "expected identifier or literal")                                                    \
  M(ExpectedFatArrow, "expected `=>`")                                                                                \
  /* Option reader */                                                                                                 \
  M(UnexpectedMetaItemFormat, "Unexpected meta-item format `{}`")                                                     \
  M(UnexpectedType, "Unexpected type `{}`")                                                                           \
  M(UnknownLiteralValue, "Unknown literal value `{}`")                                                                \
  M(UnknownField, "Unknown field: `{}`")                                                                              \
  M(UnknownFieldDidYouMean, "Unknown field: `{}`. Did you mean `{}`?")                                                \
  M(DuplicateField, "Duplicate field `{}`")                                                                           \
  M(NameValueNotSupported, "Name-value arguments are not supported. Use #[{}(...)]")                                  \
  /* The macros */                                                                                                    \
  M(NotStructOrEnum, "The attribute can only be applied to struct or enum definitions.")                              \
  M(SerdeAsOnVariant, "serde_as attribute is not allowed on enum variants")                                           \
  M(EmptySerdeAs,                                                                                                     \
    "An empty `serde_as` attribute on a field has no effect. You are missing an `as`, `serialize_as`, or "            \
    "`deserialize_as` parameter.")                                                                                    \
  M(SerdeAsWithSerdeWith, "Cannot combine `serde_as` with serde's `with`, `deserialize_with`, or `serialize_with`.")  \
  M(AsWithDeserializeAs,                                                                                              \
    "Cannot combine `as` with `deserialize_as`. Use `serialize_as` to specify different serialization code.")         \
  M(AsWithSerializeAs,                                                                                                \
    "Cannot combine `as` with `serialize_as`. Use `deserialize_as` to specify different deserialization code.")       \
  M(SerializeAlwaysNotOption, "`serialize_always` may only be used on fields of type `Option`.")                      \
  M(SerializeAlwaysWithSkip,                                                                                          \
    "The attributes `serialize_always` and `serde(skip_serializing_if = \"...\")` cannot be used on the same field.") \
  M(SerializeAlwaysWithSkipNamed,                                                                                     \
    "The attributes `serialize_always` and `serde(skip_serializing_if = \"...\")` cannot be used on the same "        \
    "field: `{}`.")                                                                                                   \
  M(MacroBelowDerive, "`{}` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`")             \
  /* Internal errors: the core or the host adapter at fault */                                                        \
  M(UnknownMacroId, "unknown macro id")                                                                               \
  M(OutOfMemory, "out of memory")                                                                                     \
  M(UnknownFailure, "unknown failure")                                                                                \
  M(MalformedInputBuffer, "malformed input buffer")                                                                   \
  M(UnbalancedInputBuffer, "unbalanced input buffer")                                                                 \
  M(OpaqueGroupRebuilt, "an opaque input group was rebuilt")                                                          \
  M(InvalidOutputIdent, "invalid identifier `{}` in output")                                                          \
  M(InvalidOutputPunct, "invalid punctuation `{}` in output")                                                         \
  M(QuoteUnboundPlaceholder, "quote: placeholder `#{}` without a binding")                                            \
  M(QuoteTemplateDoesNotLex, "quote: template does not lex: {}")                                                     \
  M(OptionRecordTooLarge, "option record of {} keys, more than the reader holds")

namespace calyxo::messages {

// Expands the list into enumerators without explicit values, so they count up from zero in row
// order: InvalidUtf8 is 0, UnknownStartOfToken 1, UnclosedDelimiter 2. That value is the index
// text() uses into kMessages. Inserting or moving a row renumbers messages after it, so other code
// should refer to a message by name and not keep its number across builds. Two rows with the same
// name do not compile, because the enumerator would be defined twice. The underlying type is at
// least 16 bits wide, which leaves room for tens of thousands of rows.
enum class Message : unsigned short {
// Passed to CALYXO_MESSAGES as its `M`, this turns a row into one enumerator and drops the text.
// The comma after the last enumerator is legal, so the final row needs no special form. The
// parameter `name` is macro-expanded before it is substituted here, so a message whose name is
// also a macro in some included header would yield a different enumerator or fail to compile. The
// helper is undefined right after the enum so that it does not reach files that include this
// header.
#define CALYXO_MESSAGE_ID(name, text) name,
  // The whole list arrives here as one logical line, since its rows are joined by backslashes.
  // That is why the section labels inside it are block comments: a `//` comment would swallow the
  // rows that follow it. A new row needs a backslash on the line before it and, unless it is the
  // last, one of its own. Commas inside a string literal do not split the macro arguments, and
  // adjacent literals, as in EmptySerdeAs, form one argument that the compiler joins into one
  // text.
  CALYXO_MESSAGES(CALYXO_MESSAGE_ID)
#undef CALYXO_MESSAGE_ID
};

// One row of kMessages, filled by position from the braces in CALYXO_MESSAGE_ENTRY. The field
// order must match that macro: `name` and `text` have the same type, so swapping them here would
// still compile and would make text() return identifiers such as `NestingTooDeep` where the
// wording belongs. The views point at string literals, which live as long as the program, so a
// copied row or a view taken from it does not dangle.
struct Entry {
  // Same as the row's index, because the enum and the table are expanded from one list in one
  // order: the row at index 2 holds UnclosedDelimiter, whose value is 2. text() relies on that
  // agreement without looking at this field, so a row added to the table by hand, or left out of
  // one of the two expansions, would shift the wording of the messages after it. Comparing `id`
  // with the index is a way to check the rule.
  Message id;
  // Made with the `#` operator from the row's first argument, so it is the bare enumerator without
  // `Message::`; the row for BareCrInString holds exactly those 14 characters. Stringizing takes
  // the argument as written, without expanding macros, so the spelling from the list is kept.
  // Renaming a message changes this string along with the enumerator, while rewording its text
  // leaves both alone.
  std::string_view name;
  // The unfilled pattern. Its count of `{}` pairs is the number of parts a caller of format()
  // should pass, in the order they appear, and the compiler does not check this. Expected has two:
  // the parts "`,`" and "`;`" give "expected `,`, found `;`". Just the exact pair is a marker, so
  // in NameValueNotSupported the part "serde" turns `#[{}(...)]` into `#[serde(...)]` and leaves
  // the other brackets alone. The list holds C++ literals, so quotes and backslashes are escaped
  // there: `\\r` in BareCrInString is shown to the user as `\r`.
  std::string_view text;
};

// Indexed by the numeric value of a Message, with no bounds check in text(): a Message cast from a
// number past the last row would read outside the array at run time, and is rejected by the
// compiler in a constant expression. The array length is taken from the expanded rows, so no count
// has to be updated when the list grows. `constexpr` lets text() serve in constant expressions,
// and `inline` makes the sources that include this header share one table, where a plain constexpr
// array would be a separate object in each translation unit.
inline constexpr Entry kMessages[] = {
#define CALYXO_MESSAGE_ENTRY(name, text) {Message::name, #name, text},
    CALYXO_MESSAGES(CALYXO_MESSAGE_ENTRY)
#undef CALYXO_MESSAGE_ENTRY
};

// The message's text, placeholders and all.
constexpr std::string_view text(Message m) { return kMessages[static_cast<std::size_t>(m)].text; }

// The text with each `{}` replaced by the next of `parts` (a missing part
// leaves its `{}`; extra parts are ignored).
std::string format(Message m, std::initializer_list<std::string_view> parts = {});

}  // namespace calyxo::messages
