#pragma once
// Handing memory back to the system once the windows are gone. A tray
// process that opened a window keeps what the window needed: the heap's
// freed pages, and the pages of the web engine's and the graphics stack's
// libraries that the window read in (tens of megabytes, counted as this
// process's resident memory for as long as they stay mapped in it).

#include <cstddef>

namespace velmarin::shell {

// Unmaps the resident pages of read-only, private file mappings (libraries'
// code and constants) that are still the file's own: they stay in the
// system's page cache, and a later use reads them back from there. Pages
// this process has written (a library's relocated data) are kept. Answers
// the kilobytes unmapped.
std::size_t drop_unwritten_file_pages();

// The heap's free pages back to the system, then drop_unwritten_file_pages.
void return_freed_memory();

}  // namespace velmarin::shell
