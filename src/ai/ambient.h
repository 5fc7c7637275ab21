#pragma once
// Ambient insights and writing hints: the model relates what the user
// reads or writes to a few related memories and proposes a short insight
// for the popup.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::ai {

extern const std::string_view AMBIENT_SYSTEM_PROMPT;
extern const std::string_view WRITING_ASSIST_SYSTEM_PROMPT;

// A related memory handed to the model.
struct MemoryItem {
  std::string id;
  std::string title;
  std::optional<std::string> summary;  // absent and empty stay different
  std::optional<std::string> content;
  std::string type;  // the record type
};

struct AmbientSource {
  std::string id;
  std::string type;
  std::string title;
};

struct AmbientSynthesis {
  bool show = false;
  std::string insight;
  std::vector<AmbientSource> sources;
};

// {"id", "title", "type"}: the form the popup reads.
OrderedJson to_json(const AmbientSource& source);

// Per memory: "\n--- Memory (id=<id>, type=<type>) ---\nTitle: <title>\n",
// then "Summary: ...\n" when it has a summary (also an empty one) and
// "Content: <first 500 bytes>\n" when it has content.
std::string build_memory_block(const std::vector<MemoryItem>& memories);

Result<AmbientSynthesis> synthesize_ambient(const AiClient& client, std::string_view screen_text,
                                            const std::vector<MemoryItem>& memories);
Result<AmbientSynthesis> synthesize_writing_assist(const AiClient& client, std::string_view text,
                                                   const std::vector<MemoryItem>& memories);

// Reads an answer as an AmbientSynthesis: an object, or an array of the
// three values in order.
Result<AmbientSynthesis> read_ambient_synthesis(std::string_view answer);

}  // namespace velmarin::ai
