#pragma once
// The converter's own folder: the entry point (main.cpp), the dialogue that runs
// every step (here), and the ban record conversion (conversion.h); the console
// and the file store each have a folder of their own below it.

namespace wexmoor {
// The whole run: greeting, path question, reading, conversion, writing, closing.
void run_dialogue();
}  // namespace wexmoor
