// A leak in our own code under a call from JavaScript: LeakSanitizer must
// report it with the suppressions of scripts/sanitizers/lsan.supp, whose
// JavaScriptCore line must drop only the engine's own allocations. The
// engine calls our function, which loses the block it allocated.

#include <jsc/jsc.h>

#include <cstdlib>

// Not static: the compiler must keep the allocation.
void* volatile last_block = nullptr;

namespace {

__attribute__((noinline)) void leak_in_our_code() {
  auto* block = static_cast<char*>(std::malloc(4242));
  block[0] = 1;
  last_block = block;
  last_block = nullptr;
}

__attribute__((noinline)) void called_from_javascript(gpointer) { leak_in_our_code(); }

}  // namespace

int main() {
  JSCContext* context = jsc_context_new();
  JSCValue* function =
      jsc_value_new_function(context, "leak", G_CALLBACK(called_from_javascript), nullptr, nullptr, G_TYPE_NONE, 0);
  jsc_context_set_value(context, "leak", function);
  JSCValue* result = jsc_context_evaluate(context, "leak(); 1", -1);
  g_object_unref(result);
  g_object_unref(function);
  g_object_unref(context);
  return 0;
}
