// KOVA_TRY(name, expr): evaluates `expr` (a support::result), returns its error from the enclosing
// function, or binds its value to `name`. Keeps the build step's long validation chains readable.
#pragma once

#include <utility>

#define KOVA_TRY(name, expr)                                        \
  auto name##_result = (expr);                                      \
  if (!name##_result) return tl::unexpected(name##_result.error()); \
  auto name = std::move(*name##_result)
