#pragma once
// Handing window work to the main thread, which runs the GTK loop.

#include <functional>

namespace velmarin::shell {

// Runs `work` on the main thread: at once when the caller is the main
// thread running the loop, otherwise later, without waiting (also when the
// loop is not running: then it runs at the loop's next iteration). Work that
// never runs (the loop has ended) is freed all the same.
void run_on_main(std::function<void()> work);

}  // namespace velmarin::shell
