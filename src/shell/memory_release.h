#pragma once
// Handing memory back to the system once the windows are gone: the heap's
// freed pages, which glibc otherwise keeps for the next allocation.

namespace velmarin::shell {

void return_freed_memory();

}  // namespace velmarin::shell
