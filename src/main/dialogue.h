#pragma once

namespace wexmoor {
// The whole run: greeting, path question, reading, conversion, writing, closing.
void run_dialogue();
}  // namespace wexmoor
