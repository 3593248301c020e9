// Expression parser.
//
// The macros only ever look at an expression's outermost construct (its
// kind), its tokens, and for parentheses and invisible groups the expression
// inside. So no operator tree is built: a shunting-yard style precedence
// parser tracks only the kind of each pending operand, which is what the
// outermost operator leaves once everything is reduced.
//
// Nesting (groups, prefix operators, right-associative chains, `if` inside
// conditions) lives on heap-allocated stacks rather than the native stack,
// so ten thousand nested parentheses cost memory, not stack frames. Native
// recursion only happens through types and paths (casts, qualified paths,
// turbofish arguments), which may call back into this parser; that re-entry
// is bounded by the parser's stack check.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/messages.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {

using messages::Message;

// The switch has no default, so a compiler can warn when an enumerator is added without a word.
// The return after it covers values outside the enumeration.
const char* expr_kind_word(ExprKind k) {
  switch (k) {
    case ExprKind::Array: return "array";
    case ExprKind::Assign: return "assign";
    case ExprKind::Async: return "async";
    case ExprKind::Await: return "await";
    case ExprKind::Binary: return "binary";
    case ExprKind::Block: return "block";
    case ExprKind::Break: return "break";
    case ExprKind::Call: return "call";
    case ExprKind::Cast: return "cast";
    case ExprKind::Closure: return "closure";
    case ExprKind::Const: return "const";
    case ExprKind::Continue: return "continue";
    case ExprKind::Field: return "field";
    case ExprKind::ForLoop: return "for_loop";
    case ExprKind::Group: return "group";
    case ExprKind::If: return "if";
    case ExprKind::Index: return "index";
    case ExprKind::Infer: return "infer";
    case ExprKind::Let: return "let";
    case ExprKind::Lit: return "lit";
    case ExprKind::Loop: return "loop";
    case ExprKind::Macro: return "macro";
    case ExprKind::Match: return "match";
    case ExprKind::MethodCall: return "method_call";
    case ExprKind::Paren: return "paren";
    case ExprKind::Path: return "path";
    case ExprKind::Range: return "range";
    case ExprKind::RawAddr: return "unknown";
    case ExprKind::Reference: return "reference";
    case ExprKind::Repeat: return "repeat";
    case ExprKind::Return: return "return";
    case ExprKind::Struct: return "struct";
    case ExprKind::Try: return "try";
    case ExprKind::TryBlock: return "try_block";
    case ExprKind::Tuple: return "tuple";
    case ExprKind::Unary: return "unary";
    case ExprKind::Unsafe: return "unsafe";
    case ExprKind::Verbatim: return "verbatim";
    case ExprKind::While: return "while";
    case ExprKind::Yield: return "yield";
  }
  return "unknown";
}

namespace {

// Binding strengths, higher binds tighter. Tail operators (`return`, `break`,
// `yield` with a value, closure bodies) take everything to their right.
constexpr std::uint8_t kTail = 0;
// The order of these values is what matters, not their size. In `a + b * c` the pending `+` (20)
// is weaker than the arriving `*` (22), so it waits until the product is reduced.
constexpr std::uint8_t kAssign = 2;
constexpr std::uint8_t kRange = 4;
constexpr std::uint8_t kOr = 6;
constexpr std::uint8_t kAnd = 8;
constexpr std::uint8_t kLet = 9;  // `let p = e`: `&&`/`||` end the scrutinee, `==` does not
constexpr std::uint8_t kCompare = 10;
constexpr std::uint8_t kBitOr = 12;
constexpr std::uint8_t kBitXor = 14;
constexpr std::uint8_t kBitAnd = 16;
constexpr std::uint8_t kShift = 18;
constexpr std::uint8_t kAdd = 20;
constexpr std::uint8_t kMul = 22;
constexpr std::uint8_t kCast = 24;
constexpr std::uint8_t kPrefix = 26;

// The punctuation operator starting at token `n`, formed from joint puncts.
struct PunctOp {
  std::string_view text;  // empty when the token is not a punct
  std::size_t len = 0;
};

PunctOp punct_op_at(const Cursor& c, std::size_t n) {
  static constexpr std::string_view kOps[] = {
      "<<=", ">>=", "..=", "...", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>", "+=", "-=",
      "*=",  "/=",  "%=",  "^=",  "&=", "|=", "..", "=>", "->", "::"};
  const TokenTree* t = c.peek(n);
  // Not a punct: empty text and length 0, which matches no operator in the callers.
  if (!t || !t->is_punct() || t->text.size() != 1) return {};
  char buf[3] = {t->text[0], 0, 0};
  std::size_t have = 1;
  const TokenTree* prev = t;
  // Characters are gathered while the previous one is joint, so `= =` written apart is read as a
  // single `=`, while `>>=` fills all three places.
  while (have < 3 && prev->joint) {
    const TokenTree* u = c.peek(n + have);
    if (!u || !u->is_punct() || u->text.size() != 1) break;
    buf[have++] = u->text[0];
    prev = u;
  }
  std::string_view s(buf, have);
  for (std::string_view op : kOps) {
    // A prefix match is enough. Joint `<-` is not in the table, so it falls through to the single
    // `<` and leaves the `-` to be read as a prefix operator.
    if (op.size() <= have && s.substr(0, op.size()) == op) {
      // The table is ordered longest first, so the first hit is the longest.
      return {op, op.size()};
    }
  }
  // Single characters: return a view into static storage, not `buf`.
  static constexpr std::string_view kSingles = "=<>+-*/%^&|!.,;:#?@$~'";
  std::size_t at = kSingles.find(buf[0]);
  // A character in neither table has no operator text but still has length 1, so skip_let_pattern
  // can step over it.
  if (at == std::string_view::npos) return {std::string_view(), 1};
  return {kSingles.substr(at, 1), 1};
}

struct BinOpInfo {
  std::uint8_t prec = 0;
  bool right_assoc = false;
  ExprKind kind = ExprKind::Binary;
};

// Looks up an operator that may follow an operand. `=>`, `->`, `::` and other unlisted puncts
// return false and leave `out` untouched, which is how step_after learns that the expression ends
// before them.
bool binop_info(std::string_view op, BinOpInfo& out) {
  struct Row {
    std::string_view op;
    std::uint8_t prec;
    ExprKind kind;
  };
  static constexpr Row kRows[] = {
      {"=", kAssign, ExprKind::Assign},   {"+=", kAssign, ExprKind::Binary},
      {"-=", kAssign, ExprKind::Binary},  {"*=", kAssign, ExprKind::Binary},
      {"/=", kAssign, ExprKind::Binary},  {"%=", kAssign, ExprKind::Binary},
      {"^=", kAssign, ExprKind::Binary},  {"&=", kAssign, ExprKind::Binary},
      {"|=", kAssign, ExprKind::Binary},  {"<<=", kAssign, ExprKind::Binary},
      {">>=", kAssign, ExprKind::Binary}, {"..", kRange, ExprKind::Range},
      {"..=", kRange, ExprKind::Range},   {"||", kOr, ExprKind::Binary},
      {"&&", kAnd, ExprKind::Binary},     {"==", kCompare, ExprKind::Binary},
      {"!=", kCompare, ExprKind::Binary}, {"<", kCompare, ExprKind::Binary},
      {">", kCompare, ExprKind::Binary},  {"<=", kCompare, ExprKind::Binary},
      {">=", kCompare, ExprKind::Binary}, {"|", kBitOr, ExprKind::Binary},
      {"^", kBitXor, ExprKind::Binary},   {"&", kBitAnd, ExprKind::Binary},
      {"<<", kShift, ExprKind::Binary},   {">>", kShift, ExprKind::Binary},
      {"+", kAdd, ExprKind::Binary},      {"-", kAdd, ExprKind::Binary},
      {"*", kMul, ExprKind::Binary},      {"/", kMul, ExprKind::Binary},
      {"%", kMul, ExprKind::Binary},
  };
  for (const Row& r : kRows) {
    if (r.op == op) {
      out.prec = r.prec;
      // Plain and compound assignments share one strength and group to the right; the other rows
      // group to the left. Only `=` itself gets the kind Assign, while `+=` and its relatives
      // count as Binary.
      out.right_assoc = r.prec == kAssign;
      out.kind = r.kind;
      return true;
    }
  }
  return false;
}

// Builds the error through a throwaway Ctx, so messages from this parser have the same form as
// those of the other readers.
ParseError expected(const Cursor& c, std::string_view what) {
  detail::Ctx cx;
  cx.expected(c, what);
  return cx.take_error();
}

// Judged by the first character, so strings and character literals are out and `1.5` or `0xff` are
// in. It decides both which literals can absorb a minus sign and which can follow a `.` as a tuple
// field.
bool is_numeric_literal(const TokenTree& t) {
  return t.is_literal() && !t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0]));
}

bool is_underscore(const TokenTree& t) { return t.is_ident("_") || t.is_punct('_'); }

bool is_path_keyword(const TokenTree& t) {
  return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

// A pending operand: only what the node keeps of its outermost construct.
struct Operand {
  // Assigning a fresh Operand clears the payload along with the kind. The reductions rely on this
  // so that a finished `a + b` does not keep the path of `a`.
  ExprKind kind = ExprKind::Verbatim;
  std::optional<Box<Expr>> inner;
  std::optional<Box<Path>> path;
  std::optional<TokenTree> lit;
  bool negative = false;
};

enum class Barrier : std::uint8_t { None, If, While, Match, For };

// A pending operator (binary or prefix) or a condition barrier (`if`,
// `while`, `match`, `for`) waiting for its block.
struct PendingOp {
  std::uint8_t prec = 0;
  // 2 drops the right operand and rewrites the left one, 1 rewrites the operand in place.
  std::uint8_t arity = 0;  // 0 for barriers
  ExprKind kind = ExprKind::Verbatim;
  Barrier barrier = Barrier::None;
  bool neg = false;  // prefix `-`, which turns a plain numeric literal negative
};

enum class LevelKind : std::uint8_t { Top, Paren, Bracket, Call, MethodCall, Index, Group };

// One token level being read: the cursor's stream and what its elements make.
struct Level {
  Cursor c;
  LevelKind kind;
  // Sizes of the shared stacks when the level was opened. Reduction stops at `op_base`, so inside
  // the parentheses of `a * (b + c)` the outer `*` cannot be touched.
  std::size_t op_base;
  std::size_t opnd_base;
  std::size_t start;
  std::uint8_t phase = 0;     // Paren: 1 after a comma; Bracket: 1 after a comma, 2 after `;`
  // Counted per level, so a struct literal is allowed again inside parentheses, as in `if (S {})
  // == x {}`.
  std::uint32_t barriers = 0; // pending condition barriers: struct literals are off
};

class ExprParser {
 public:
  // Works on a copy of the caller's cursor. The original is written back in run when the parse
  // succeeds, so after an error it still stands where it was.
  explicit ExprParser(Cursor& top) : top_(top) {
    levels_.push_back(Level{top, LevelKind::Top, 0, 0, top.pos()});
  }

  // Drives a two-state machine: either an operand must start here, or one has just been completed.
  // For `-a + b` the steps are: prefix `-` (Expect), path `a` (After), `+` (Expect), path `b`
  // (After), end (Done).
  PResult<Expr> run() {
    bool expect = true;
    for (;;) {
      Step s = expect ? step_operand() : step_after();
      switch (s) {
        // Any step that returns Error must have set `err_` first, since it is dereferenced here
        // without a test.
        case Step::Error: return std::move(*err_);
        case Step::Expect: expect = true; break;
        case Step::After: expect = false; break;
        case Step::Done: {
          top_ = levels_.back().c;
          return std::move(result_);
        }
      }
    }
  }

 private:
  enum class Step : std::uint8_t { Expect, After, Done, Error };

  Level& level() { return levels_.back(); }
  Cursor& cur() { return levels_.back().c; }

  Step fail(ParseError e) {
    err_ = std::move(e);
    return Step::Error;
  }

  Step push_operand(ExprKind k) {
    Operand o;
    o.kind = k;
    opnds_.push_back(std::move(o));
    return Step::After;
  }

  void push_op(std::uint8_t prec, std::uint8_t arity, ExprKind kind, bool neg = false) {
    ops_.push_back(PendingOp{prec, arity, kind, Barrier::None, neg});
  }

  void push_barrier(Barrier b) {
    // The pending entry and the level's counter must change together; close_barrier undoes both.
    // The counter lets other steps see that a condition is open without searching the stack.
    ops_.push_back(PendingOp{0, 0, ExprKind::Verbatim, b, false});
    ++level().barriers;
  }

  // Applies the newest operator. For `a + b` the right operand is popped and the left one becomes
  // Binary, so the stack keeps one operand with nothing but the outermost kind.
  void reduce_one() {
    PendingOp op = ops_.back();
    ops_.pop_back();
    if (op.arity == 2) opnds_.pop_back();
    Operand& x = opnds_.back();
    // `-5` stays a literal with `negative` set. In `- -5` the inner minus sets the flag, so the
    // outer one finds it taken and makes a Unary.
    if (op.neg && x.kind == ExprKind::Lit && !x.negative && x.lit && is_numeric_literal(*x.lit)) {
      x.negative = true;
      return;
    }
    x = Operand{};
    x.kind = op.kind;
  }

  // Reduces operators of this level binding at least `min` (more than `min`
  // when `strict`); stops at barriers.
  void reduce_while(std::uint8_t min, bool strict) {
    // Not strict suits left grouping: in `a - b - c` the first `-` (20) is reduced when the second
    // arrives. Strict suits right grouping: in `a = b = c` the first `=` (2) stays pending and is
    // reduced last.
    std::size_t base = level().op_base;
    while (ops_.size() > base) {
      const PendingOp& op = ops_.back();
      if (op.arity == 0) break;
      if (strict ? op.prec <= min : op.prec < min) break;
      reduce_one();
    }
  }

  // Tells whether an optional operand follows, as after `return`, `break` or `..`. It looks at the
  // first token alone and consumes nothing; a wrong start is still reported later by step_operand.
  bool can_start_expr(const Cursor& c) {
    const TokenTree* t = c.peek();
    if (!t) return false;
    switch (t->kind) {
      // While a condition is open, a brace is its block and not an operand: in `for i in 0.. {}`
      // the range has no end.
      case TokenKind::Group: return !(t->delim == Delimiter::Brace && level().barriers > 0);
      case TokenKind::Literal: return true;
      case TokenKind::Ident:
        // These words continue a construct around the expression, so they cannot begin a value. A
        // raw identifier of the same spelling can.
        return t->raw || !(t->text == "as" || t->text == "else" || t->text == "in");
      case TokenKind::Punct: {
        if (t->text.size() != 1) return false;
        switch (t->text[0]) {
          case '-': case '!': case '*': case '&': case '|': case '<': case '#': case '\'':
            return true;
          // A single `.` cannot begin an operand, but `..` opens a range.
          case '.': return c.peek_punct2('.', '.');
          case ':': return c.peek_punct2(':', ':');
          default: return is_underscore(*t);
        }
      }
    }
    return false;
  }

  // Enters `group` as a new level whose elements are expressions.
  Step enter(const TokenTree& group, LevelKind kind) {
    // The group must already be passed in the parent's cursor. Pushing may move `levels_`, so
    // references obtained from cur() or level() are not to be used after this call. An operand
    // being called or indexed stays below the new base until the level closes.
    std::size_t ob = ops_.size();
    std::size_t nb = opnds_.size();
    levels_.push_back(Level{Cursor::enter(group), kind, ob, nb, 0});
    return Step::Expect;
  }

  // `{ ... }` required here (contents are not looked into).
  bool expect_block() {
    Cursor& c = cur();
    const TokenTree* t = c.peek();
    if (!t || !t->is_group(Delimiter::Brace)) {
      err_ = expected(c, "`{`");
      return false;
    }
    c.advance();
    return true;
  }

  // Skips pattern tokens up to the lone `=` of `let p = e`, past it.
  bool skip_let_pattern() {
    Cursor& c = cur();
    for (;;) {
      // A comma or semicolon at this level ends the search. Those inside tuple or slice patterns
      // are hidden in groups and not seen here.
      if (c.eof() || c.peek_punct(',') || c.peek_punct(';')) {
        err_ = expected(c, "`=`");
        return false;
      }
      if (c.peek()->is_punct()) {
        // Operators are taken whole so that the `=` inside one is not mistaken for the end of the
        // pattern. In `let 1..=5 = x` the `..=` is skipped as one unit and the later `=` ends it.
        PunctOp op = punct_op_at(c, 0);
        c.advance(op.len);
        if (op.text == "=") return true;
      } else {
        c.advance();
      }
    }
  }

  // Skips a `for` pattern up to and past `in`.
  bool skip_for_pattern() {
    Cursor& c = cur();
    bool any = false;
    for (;;) {
      if (c.eof() || c.peek_punct(',') || c.peek_punct(';')) {
        err_ = expected(c, "`in`");
        return false;
      }
      if (c.peek_ident("in")) {
        // `for in xs` has no pattern, so `in` counts as the end only once something has been
        // skipped.
        if (!any) {
          err_ = expected(c, "pattern");
          return false;
        }
        c.advance();
        return true;
      }
      any = true;
      c.advance();
    }
  }

  // `for<'a>` binder, `static`, `async`, `move`, then `|params|` and an
  // optional `-> Type { body }`.
  Step closure() {
    Cursor& c = cur();
    if (c.peek_ident("for")) {
      c.advance();
      if (!c.peek_punct('<')) return fail(expected(c, "`<`"));
      // Counts angle brackets until the binder's first `<` is matched. The test above guarantees
      // that depth reaches 1 on the first pass, so the loop cannot stop early.
      int depth = 0;
      do {
        if (c.eof()) return fail(expected(c, "`>`"));
        if (c.peek_punct('<')) ++depth;
        if (c.peek_punct('>')) --depth;
        c.advance();
      } while (depth > 0);
    }
    if (c.peek_ident("static")) c.advance();
    if (c.peek_ident("async")) c.advance();
    if (c.peek_ident("move")) c.advance();
    // Empty parameter lists arrive as two joint bars, which must be tested before the single bar.
    if (c.peek_punct2('|', '|')) {
      c.advance(2);
    } else if (c.peek_punct('|')) {
      c.advance();
      // Parameters are skipped up to the next bar at this level and not checked; their tokens
      // still end up in the expression's slice.
      while (!c.peek_punct('|')) {
        if (c.eof()) return fail(expected(c, "`|`"));
        c.advance();
      }
      c.advance();
    } else {
      return fail(expected(c, "`|`"));
    }
    if (c.peek_punct2('-', '>')) {
      c.advance(2);
      Step s = with_type();
      if (s == Step::Error) return s;
      // With a written return type the body must be a block, so the closure is complete here and
      // can take postfix operators or a binary operator.
      if (!expect_block()) return Step::Error;
      return push_operand(ExprKind::Closure);
    }
    // Without one, the body is an operand of the weakest prefix operator. In `|x| x + 1` the `+`
    // is reduced first and the closure covers the whole sum.
    push_op(kTail, 1, ExprKind::Closure);
    return Step::Expect;
  }

  // A type at the cursor (casts, closure return types, qualified paths):
  // native recursion, hence the stack check.
  Step with_type() {
    // The type is read just to move the cursor past it. An expression nested in it, such as an
    // array length, gets its own ExprParser, so references into this parser's stacks stay valid
    // across the call.
    detail::Ctx cx;
    Type scratch;
    if (!detail::check_stack(cx, cur()) || !detail::read_type(cx, cur(), scratch, false))
      return fail(cx.take_error());
    return Step::After;
  }

  PResult<Path> path_at(Cursor& c, bool expr_style) {
    detail::Ctx cx;
    Path p;
    if (!detail::check_stack(cx, c) || !detail::read_path(cx, c, p, expr_style)) return cx.take_error();
    return p;
  }

  // A path expression, macro invocation or struct literal.
  Step path_operand() {
    Cursor& c = cur();
    PResult<Path> p = path_at(c, true);
    if (!p) return fail(p.error());
    const TokenTree* t = c.peek();
    if (t && t->is_punct('!')) {
      const TokenTree* g = c.peek(1);
      // The group after `!` tells a macro call from a comparison: in `a != b` the next token is
      // `=`, so the path stands alone and step_after reads the operator.
      if (g && g->is_group() && g->delim != Delimiter::None) {
        c.advance(2);
        return push_operand(ExprKind::Macro);
      }
    }
    // In `if x {}` the brace belongs to the `if`, so `x` stays a plain path while a barrier is
    // open on this level.
    if (t && t->is_group(Delimiter::Brace) && level().barriers == 0) {
      c.advance();
      return push_operand(ExprKind::Struct);
    }
    Operand o;
    o.kind = ExprKind::Path;
    o.path = Box<Path>(p.take());
    opnds_.push_back(std::move(o));
    return Step::After;
  }

  // `<T as Trait>::rest` or `<T>::rest`; the path after `>` is kept.
  Step qualified_path() {
    Cursor& c = cur();
    c.advance();  // `<`
    if (with_type() == Step::Error) return Step::Error;
    if (c.peek_ident("as")) {
      c.advance();
      PResult<Path> tr = path_at(c, false);
      // The trait path is checked but not stored; it survives in the tokens.
      if (!tr) return fail(tr.error());
    }
    if (!c.peek_punct('>')) return fail(expected(c, "`>`"));
    c.advance();
    if (!c.peek_punct2(':', ':')) return fail(expected(c, "`::`"));
    PResult<Path> p = path_at(c, true);
    if (!p) return fail(p.error());
    Operand o;
    o.kind = ExprKind::Path;
    o.path = Box<Path>(p.take());
    opnds_.push_back(std::move(o));
    return Step::After;
  }

  // Keyword-led expressions. Returns false when `t` is not one.
  bool keyword_operand(const TokenTree& t, Step& out) {
    Cursor& c = cur();
    const std::string& w = t.text;
    // `true` and `false` are identifier tokens, yet they are literals as expressions and keep
    // their token in `lit`.
    if (w == "true" || w == "false") {
      Operand o;
      o.kind = ExprKind::Lit;
      o.lit = t;
      c.advance();
      opnds_.push_back(std::move(o));
      out = Step::After;
    } else if (w == "if" || w == "while" || w == "match") {
      c.advance();
      // No operand is pushed yet. The condition is read like any other expression, and the brace
      // that follows it brings close_barrier into play.
      push_barrier(w == "if" ? Barrier::If : w == "while" ? Barrier::While : Barrier::Match);
      out = Step::Expect;
    } else if (w == "for") {
      // `for<'a> |x| ...` is a closure with a binder; without the `<` it is a loop.
      if (c.peek_punct('<', 1)) {
        out = closure();
        return true;
      }
      c.advance();
      if (!skip_for_pattern()) {
        out = Step::Error;
        return true;
      }
      push_barrier(Barrier::For);
      out = Step::Expect;
    } else if (w == "loop" || w == "unsafe" || w == "const" || w == "try") {
      c.advance();
      if (!expect_block()) {
        out = Step::Error;
        return true;
      }
      out = push_operand(w == "loop" ? ExprKind::Loop
                         : w == "unsafe" ? ExprKind::Unsafe
                         : w == "const" ? ExprKind::Const
                                        : ExprKind::TryBlock);
    } else if (w == "async") {
      // Finds the token after `async` or `async move`. A brace there makes a block, and n + 1
      // tokens are skipped; otherwise closure() starts over at `async`, which has not been
      // consumed.
      std::size_t n = c.peek_ident("move", 1) ? 2 : 1;
      const TokenTree* g = c.peek(n);
      if (g && g->is_group(Delimiter::Brace)) {
        c.advance(n + 1);
        out = push_operand(ExprKind::Async);
      } else {
        out = closure();
      }
    } else if (w == "move" || w == "static") {
      out = closure();
    } else if (w == "return" || w == "yield" || w == "break") {
      c.advance();
      ExprKind k = w == "return" ? ExprKind::Return : w == "yield" ? ExprKind::Yield : ExprKind::Break;
      // A label is two tokens, the quote and its name.
      if (k == ExprKind::Break && c.peek_punct('\'')) c.advance(2);
      // `break` or `return` before a comma, a closing end or a condition's block has no value and
      // is complete at once. With a value it becomes a weakest prefix operator, so `return a + b`
      // returns the sum.
      if (can_start_expr(c)) {
        push_op(kTail, 1, k);
        out = Step::Expect;
      } else {
        out = push_operand(k);
      }
    } else if (w == "continue") {
      c.advance();
      if (c.peek_punct('\'')) c.advance(2);
      out = push_operand(ExprKind::Continue);
    } else if (w == "let") {
      c.advance();
      if (!skip_let_pattern()) {
        out = Step::Error;
        return true;
      }
      // In `let p = a && b` the arriving `&&` (8) is weaker than this (9), so the `let` is reduced
      // first and the whole is Binary. In `let p = a == b` the `==` (10) is read into the
      // scrutinee.
      push_op(kLet, 1, ExprKind::Let);
      out = Step::Expect;
    } else {
      return false;
    }
    return true;
  }

  // Expecting the start of an operand.
  Step step_operand() {
    Cursor& c = cur();
    const TokenTree* t = c.peek();
    // Catches empty elements such as the gap in `f(a,,b)` and an operator with nothing after it.
    if (!t || t->is_punct(',') || t->is_punct(';')) return fail(expected(c, "expression"));
    switch (t->kind) {
      case TokenKind::Literal: {
        Operand o;
        o.kind = ExprKind::Lit;
        o.lit = *t;
        c.advance();
        opnds_.push_back(std::move(o));
        return Step::After;
      }
      case TokenKind::Group:
        switch (t->delim) {
          case Delimiter::Brace: c.advance(); return push_operand(ExprKind::Block);
          case Delimiter::Parenthesis:
            c.advance();
            // Empty groups are settled here because a new level starts by expecting an operand and
            // would report an error.
            if (t->contents().empty()) return push_operand(ExprKind::Tuple);
            return enter(*t, LevelKind::Paren);
          case Delimiter::Bracket:
            c.advance();
            if (t->contents().empty()) return push_operand(ExprKind::Array);
            return enter(*t, LevelKind::Bracket);
          case Delimiter::None: c.advance(); return enter(*t, LevelKind::Group);
        }
        break;
      case TokenKind::Ident: {
        if (is_underscore(*t)) {
          c.advance();
          return push_operand(ExprKind::Infer);
        }
        // Order matters: raw identifiers are never keywords, and `self`, `Self`, `super` and
        // `crate` are keywords that begin paths. Both must be taken out before the keyword tests
        // below.
        if (t->raw || is_path_keyword(*t)) return path_operand();
        Step s = Step::Error;
        if (keyword_operand(*t, s)) return s;
        if (is_rust_keyword(t->text)) return fail(expected(c, "expression"));
        return path_operand();
      }
      case TokenKind::Punct: break;
    }
    // Punctuation.
    if (is_underscore(*t)) {
      c.advance();
      return push_operand(ExprKind::Infer);
    }
    if (c.peek_punct2(':', ':')) return path_operand();
    PunctOp op = punct_op_at(c, 0);
    if (op.text == ".." || op.text == "..=") {
      c.advance(op.len);
      // Covers `..b` as well as a bare `..`, which is a complete Range with no operand.
      if (can_start_expr(c)) {
        push_op(kRange, 1, ExprKind::Range);
        return Step::Expect;
      }
      return push_operand(ExprKind::Range);
    }
    switch (t->text.empty() ? '\0' : t->text[0]) {
      case '-':
        // `->` starts with a minus but is no prefix operator, so it ends in the error below.
        if (op.text == "->") break;
        c.advance();
        push_op(kPrefix, 1, ExprKind::Unary, true);
        return Step::Expect;
      case '!':
      case '*':
        c.advance();
        push_op(kPrefix, 1, ExprKind::Unary);
        return Step::Expect;
      case '&': {
        // One `&` is consumed at a time, so `&&x` becomes two Reference operators even though the
        // tokens are joint.
        c.advance();
        ExprKind k = ExprKind::Reference;
        // `raw` is special only before `const` or `mut`; in `&raw` or `&raw.x` it is an ordinary
        // variable name.
        if (c.peek_ident("raw") && (c.peek_ident("const", 1) || c.peek_ident("mut", 1))) {
          c.advance(2);
          k = ExprKind::RawAddr;
        } else if (c.peek_ident("mut")) {
          c.advance();
        }
        push_op(kPrefix, 1, k);
        return Step::Expect;
      }
      case '|': return closure();
      case '<': return qualified_path();
      case '#': {
        const TokenTree* g = c.peek(1);
        if (!g || !g->is_group(Delimiter::Bracket)) break;
        c.advance(2);  // outer attribute: kept in the tokens only
        return Step::Expect;
      }
      case '\'': {
        // Label of a loop or block: `'a: loop {}`.
        const TokenTree* id = c.peek(1);
        // The colon after the name must be a single one; `::` would be a path separator.
        if (!id || !id->is_ident() || !c.peek_punct(':', 2) || c.peek_punct2(':', ':', 2)) break;
        const TokenTree* k = c.peek(3);
        if (!k || !(k->is_group(Delimiter::Brace) || k->is_ident("loop") || k->is_ident("while") ||
                    k->is_ident("for"))) {
          c.advance(3);
          return fail(expected(c, "`loop`, `while`, `for` or block after label"));
        }
        // The loop keyword or block is left for the next step, so the label does not affect the
        // resulting kind.
        c.advance(3);
        return Step::Expect;
      }
      default: break;
    }
    return fail(expected(c, "expression"));
  }

  // `.` after an operand: field, method call or `.await`.
  Step dot(Operand& top) {
    Cursor& c = cur();
    const TokenTree* t = c.peek(1);
    if (t && t->is_ident("await")) {
      c.advance(2);
      // Tested before the general identifier case, which would take `await` for a field name.
      top = Operand{};
      top.kind = ExprKind::Await;
      return Step::After;
    }
    // In `x.0.1` the tokenizer may deliver `0.1` as one literal. It also starts with a digit, so
    // it is taken as a single Field step.
    if (t && t->is_literal() && is_numeric_literal(*t)) {
      c.advance(2);
      top = Operand{};
      top.kind = ExprKind::Field;
      return Step::After;
    }
    if (!t || !t->is_ident()) {
      c.advance();
      return fail(expected(c, "field name or method"));
    }
    c.advance();
    // The cursor now stands on the name, so offset 1 is what follows it. For `x.collect::<T>()`
    // path_at reads the name and the turbofish together.
    bool turbofish = c.peek_punct2(':', ':', 1);
    if (turbofish) {
      PResult<Path> p = path_at(c, true);
      if (!p) return fail(p.error());
    } else {
      c.advance();
    }
    const TokenTree* g = c.peek();
    if (g && g->is_group(Delimiter::Parenthesis)) {
      c.advance();
      if (g->contents().empty()) {
        top = Operand{};
        top.kind = ExprKind::MethodCall;
        return Step::After;
      }
      // The receiver stays on the stack under the new level; finish_element turns it into the
      // MethodCall when the arguments end.
      return enter(*g, LevelKind::MethodCall);
    }
    // A turbofish is allowed on a call but not on a plain field.
    if (turbofish) return fail(expected(c, "`(`"));
    top = Operand{};
    top.kind = ExprKind::Field;
    return Step::After;
  }

  // After a complete operand: postfix, cast, binary operator, or the end.
  Step step_after() {
    Cursor& c = cur();
    const TokenTree* t = c.peek();
    if (!t) return finish_element();
    // Postfix forms rewrite this operand at once without reducing pending operators, so they bind
    // tighter than prefixes: in `-x?` the Try is formed first and the minus then makes a Unary.
    Operand& top = opnds_.back();
    switch (t->kind) {
      case TokenKind::Group:
        if (t->delim == Delimiter::Parenthesis) {
          c.advance();
          if (t->contents().empty()) {
            top = Operand{};
            top.kind = ExprKind::Call;
            return Step::After;
          }
          return enter(*t, LevelKind::Call);
        }
        if (t->delim == Delimiter::Bracket) {
          c.advance();
          return enter(*t, LevelKind::Index);
        }
        // With a condition open the brace is its block. Otherwise it ends the element, and at the
        // top level it is left for the caller.
        if (t->delim == Delimiter::Brace && level().barriers > 0) return close_barrier();
        return finish_element();
      case TokenKind::Ident:
        if (t->is_ident("as")) {
          // Reduces prefix operators (26) and leaves binary ones pending: `-x as T` casts the
          // negated value, while in `a + b as T` only `b` is cast.
          reduce_while(kCast, false);
          c.advance();
          if (with_type() == Step::Error) return Step::Error;
          // The type has been read already, so the cast needs no pending operator and is applied
          // directly.
          Operand& x = opnds_.back();
          x = Operand{};
          x.kind = ExprKind::Cast;
          return Step::After;
        }
        return finish_element();
      case TokenKind::Literal: return finish_element();
      case TokenKind::Punct: break;
    }
    if (t->is_punct('?')) {
      c.advance();
      top = Operand{};
      top.kind = ExprKind::Try;
      return Step::After;
    }
    PunctOp op = punct_op_at(c, 0);
    if (op.text == ".") return dot(top);
    BinOpInfo info;
    if (!binop_info(op.text, info)) return finish_element();
    // Stronger operators to the left must be finished before this one is pushed. It can pop
    // operands, so `top` must not be used after it.
    reduce_while(info.prec, info.right_assoc);
    c.advance(op.len);
    // `a..` without an end is complete here: the left operand becomes the Range and no operator
    // waits for a right side.
    if (info.kind == ExprKind::Range && !can_start_expr(c)) {
      Operand& x = opnds_.back();
      x = Operand{};
      x.kind = ExprKind::Range;
      return Step::After;
    }
    push_op(info.prec, 2, info.kind);
    return Step::Expect;
  }

  // A block after a condition: completes the innermost `if`/`while`/
  // `match`/`for`.
  Step close_barrier() {
    while (ops_.back().arity != 0) reduce_one();
    // The operators above the barrier are reduced, so exactly one operand, the condition, lies on
    // top. It is dropped because the node keeps nothing but its kind.
    opnds_.pop_back();  // the condition
    Barrier b = ops_.back().barrier;
    Cursor& c = cur();
    c.advance();  // the block (or the match arms)
    // An `else if` chain reuses one barrier, so its length does not grow any stack. In `if a {}
    // else if b {} else {}` the barrier stays after `a`, and after `b` and the final block it is
    // removed.
    if (b == Barrier::If && c.peek_ident("else")) {
      c.advance();
      if (c.peek_ident("if")) {
        c.advance();
        return Step::Expect;  // the same barrier waits for the next block
      }
      if (!expect_block()) return Step::Error;
    }
    ops_.pop_back();
    --level().barriers;
    ExprKind k = b == Barrier::If      ? ExprKind::If
                 : b == Barrier::While ? ExprKind::While
                 : b == Barrier::Match ? ExprKind::Match
                                       : ExprKind::ForLoop;
    // The finished construct is an ordinary operand, so a following `.f()` or `+ 1` still extends
    // it.
    return push_operand(k);
  }

  Expr make_expr(Operand&& o, TokenStream tokens) {
    Expr e;
    e.kind = o.kind;
    e.inner = std::move(o.inner);
    e.path = std::move(o.path);
    e.lit = std::move(o.lit);
    e.negative = o.negative;
    e.tokens = std::move(tokens);
    return e;
  }

  // The current element of the level ended at the cursor.
  Step finish_element() {
    Level& L = level();
    Cursor& c = L.c;
    while (ops_.size() > L.op_base) {
      // A barrier left at the end of an element means that its block never came, as in `(if x)`.
      if (ops_.back().arity == 0) return fail(expected(c, "`{`"));
      reduce_one();
    }
    if (L.kind == LevelKind::Top) {
      // The slice covers everything from the start, including attributes, labels and patterns that
      // no operand recorded. Tokens after it are not an error here.
      result_ = make_expr(std::move(opnds_.back()), c.slice(L.start, c.pos()));
      opnds_.pop_back();
      return Step::Done;
    }
    bool more = false;  // a separator was consumed and another element follows
    if (!c.eof()) {
      bool comma = c.peek_punct(',');
      bool semi = c.peek_punct(';');
      switch (L.kind) {
        case LevelKind::Paren:
        case LevelKind::Call:
        case LevelKind::MethodCall:
          if (!comma) return fail(expected(c, "`,`"));
          // Set by a trailing comma too, which is what makes `(a,)` a Tuple and leaves `(a)` a
          // Paren.
          L.phase = 1;
          break;
        case LevelKind::Bracket:
          // Phase 2 is reachable only from 0, so `[x; 3]` is a Repeat while `[a, b; 3]` is refused
          // at the `;`. After the length no further separator is accepted.
          if (semi && L.phase == 0) {
            L.phase = 2;
          } else if (comma && L.phase != 2) {
            L.phase = 1;
          } else {
            return fail(expected(c, L.phase == 0 ? "`,` or `;`" : L.phase == 1 ? "`,`" : "`]`"));
          }
          break;
        case LevelKind::Index:
        case LevelKind::Group: return fail(expected(c, "end of group"));
        case LevelKind::Top: break;
      }
      c.advance();
      // A trailing comma ends the list. After `;` one more round is forced even at the end, so
      // step_operand reports the missing expression.
      more = !c.eof() || L.phase == 2;  // `[x;]` lacks its length
    }
    if (more) {
      // Earlier elements are thrown away; the kind of the group does not depend on them.
      opnds_.pop_back();
      return Step::Expect;
    }
    // The group is complete.
    Operand elem = std::move(opnds_.back());
    opnds_.pop_back();
    // `L` and `c` refer into the level that is popped below, so what is still needed is copied out
    // first. Contents are sliced just for the two kinds that keep an inner expression.
    LevelKind kind = L.kind;
    std::uint8_t phase = L.phase;
    TokenStream contents = kind == LevelKind::Paren || kind == LevelKind::Group
                               ? c.slice(0, c.pos())
                               : TokenStream();
    levels_.pop_back();
    Operand o;
    switch (kind) {
      case LevelKind::Paren:
        if (phase == 0) {
          o.kind = ExprKind::Paren;
          o.inner = Box<Expr>(make_expr(std::move(elem), std::move(contents)));
        } else {
          o.kind = ExprKind::Tuple;
        }
        break;
      case LevelKind::Group:
        o.kind = ExprKind::Group;
        o.inner = Box<Expr>(make_expr(std::move(elem), std::move(contents)));
        break;
      case LevelKind::Bracket: o.kind = phase == 2 ? ExprKind::Repeat : ExprKind::Array; break;
      case LevelKind::Call:
      case LevelKind::MethodCall:
      case LevelKind::Index: {
        // The operand under the arguments is the one being called or indexed. For `f(a)` the stack
        // held `f` and `a`; `a` is gone by now and `f` is rewritten to Call.
        Operand& callee = opnds_.back();
        callee = Operand{};
        callee.kind = kind == LevelKind::Call         ? ExprKind::Call
                      : kind == LevelKind::MethodCall ? ExprKind::MethodCall
                                                      : ExprKind::Index;
        return Step::After;
      }
      case LevelKind::Top: break;
    }
    opnds_.push_back(std::move(o));
    return Step::After;
  }

  Cursor& top_;
  std::vector<Level> levels_;
  // Both operand and operator stacks are shared by all levels, with the bases in Level marking
  // where each one begins.
  std::vector<PendingOp> ops_;
  std::vector<Operand> opnds_;
  std::optional<ParseError> err_;
  Expr result_;
};

}  // namespace

// Reads the longest expression at `c` and leaves the rest unread; `c` moves only on success.
PResult<Expr> parse_expr(Cursor& c) {
  detail::StackBase base;
  ExprParser p(c);
  return p.run();
}

namespace detail {
bool read_expr(Ctx& cx, Cursor& c, Expr& out) {
  PResult<Expr> e = parse_expr(c);
  if (!e) return cx.fail_from(e.error());
  // `out` is assigned on success alone, so a failed read leaves its old value in place.
  out = e.take();
  return true;
}
}  // namespace detail

PResult<Expr> parse_expr(const TokenStream& s) {
  Cursor c(s);
  PResult<Expr> e = parse_expr(c);
  if (!e) return e;
  // The whole stream must be one expression. For `a b` the parse stops after `a`, and the error
  // names `b` at its own span.
  if (!c.eof())
    return ParseError{c.span(), messages::format(Message::UnexpectedTokenNamed, {detail::describe(*c.peek())})};
  return e;
}

}  // namespace calyxo::syntax
