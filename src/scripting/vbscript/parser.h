// Tokens to a Unit of statements, procedures and classes. Names stay
// unresolved here; resolve.h binds them. Throws CompileError.
#pragma once

#include <string_view>

#include "scripting/vbscript/ast.h"
#include "scripting/vbscript/lexer.h"

namespace gorvik::vbs {

// Both watch `limits` (time and stack) as they go.
Unit parseProgram(std::string_view text, CallBudget& limits);
ExprP parseExpression(std::string_view text, CallBudget& limits);

}  // namespace gorvik::vbs
