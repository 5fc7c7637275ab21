#include "shell/memory_release.h"

#include <malloc.h>

namespace velmarin::shell {

void return_freed_memory() { malloc_trim(0); }

}  // namespace velmarin::shell
