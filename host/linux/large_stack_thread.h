#pragma once
// Start-up work runs on a short-lived thread with an 8 MiB stack.

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace tarnvelle {

inline constexpr std::size_t kStartupStackBytes = 8u * 1024u * 1024u;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be created.
Result<void> run_on_large_stack(const std::function<void()>& work,
                                std::size_t stack_bytes = kStartupStackBytes);

}  // namespace tarnvelle
