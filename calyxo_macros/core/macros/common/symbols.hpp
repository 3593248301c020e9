// The names the macros read and write: attribute namespaces, option keys,
// the runtime crate's items. One spelling each, here.
#pragma once

#include <string_view>

namespace calyxo::macros::sym {

// Attribute namespaces and the attributes the macros look for.
inline constexpr std::string_view kSerde = "serde";
inline constexpr std::string_view kSerdeAs = "serde_as";
inline constexpr std::string_view kSkipSerializingNone = "skip_serializing_none";
inline constexpr std::string_view kCalyxo = "calyxo";
inline constexpr std::string_view kCfgAttr = "cfg_attr";
inline constexpr std::string_view kDerive = "derive";
inline constexpr std::string_view kCfg = "cfg";
inline constexpr std::string_view kSerialize = "Serialize";
inline constexpr std::string_view kDeserialize = "Deserialize";
inline constexpr std::string_view kSerializeAlways = "serialize_always";

// Option keys: ours and serde's.
inline constexpr std::string_view kCrate = "crate";
inline constexpr std::string_view kSchemars = "schemars";
inline constexpr std::string_view kAs = "as";
inline constexpr std::string_view kDeserializeAs = "deserialize_as";
inline constexpr std::string_view kSerializeAs = "serialize_as";
inline constexpr std::string_view kNoDefault = "no_default";
inline constexpr std::string_view kSkipApply = "skip_apply";
inline constexpr std::string_view kWith = "with";
inline constexpr std::string_view kDeserializeWith = "deserialize_with";
inline constexpr std::string_view kSerializeWith = "serialize_with";
inline constexpr std::string_view kBorrow = "borrow";
inline constexpr std::string_view kDefault = "default";
inline constexpr std::string_view kSkipSerializingIf = "skip_serializing_if";

// The runtime crate and the items generated code names.
inline constexpr std::string_view kRuntimeCrate = "calyxo";
inline constexpr std::string_view kAsAdapter = "As";
inline constexpr std::string_view kSame = "Same";
inline constexpr std::string_view kBorrowCow = "BorrowCow";
inline constexpr std::string_view kConsumeMarker = "__private_consume_serde_as_attributes";

// `Option`, by the spellings that count as the standard one.
inline constexpr std::string_view kOption = "Option";
inline constexpr std::string_view kOptionModule = "option";
inline constexpr std::string_view kStd = "std";
inline constexpr std::string_view kCore = "core";
inline constexpr std::string_view kOptionIsNone = "Option::is_none";

}  // namespace calyxo::macros::sym
