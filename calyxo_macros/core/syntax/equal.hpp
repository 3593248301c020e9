// Syntactic equality: same shape, identifiers and lifetimes equal by text,
// literals equal by their text as written, the same optional keywords and
// punctuation; spans and spacing never matter.
#pragma once

#include "syntax/ast.hpp"

namespace calyxo::syntax {

bool syntactic_eq(const Type& a, const Type& b);
bool syntactic_eq(const Path& a, const Path& b);
bool syntactic_eq(const Expr& a, const Expr& b);
bool syntactic_eq(const GenericArgument& a, const GenericArgument& b);
bool syntactic_eq(const ParenthesizedArgs& a, const ParenthesizedArgs& b);
bool syntactic_eq(const Lifetime& a, const Lifetime& b);

}  // namespace calyxo::syntax
