// Tokens to a Unit of statements, procedures and classes. Names stay
// unresolved here; resolve.h binds them. Throws CompileError.
#pragma once

#include <string_view>

#include "scripting/vbscript/ast.h"
#include "scripting/vbscript/lexer.h"

namespace gorvik::vbs {

Unit parseProgram(std::string_view text);
ExprP parseExpression(std::string_view text);

}  // namespace gorvik::vbs
