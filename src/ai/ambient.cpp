#include "ai/ambient.h"

#include "ai/generation.h"
#include "ai/record_reader.h"
#include "core/unicode.h"

namespace velmarin::ai {

constexpr std::string_view AMBIENT_SYSTEM_PROMPT =
    R"TEXT(You are Velmarin, a proactive memory assistant. The user is working on their computer. You can see what's on their screen and you have access to their past memories that are semantically relevant.

Your job: synthesize a SHORT, actionable insight that connects what the user is currently doing with what they already know. Think of yourself as a brilliant executive assistant who whispers exactly the right reminder at the right moment.

Respond ONLY with valid JSON:
{
  "show": true/false,
  "insight": "Your synthesized insight here (2-4 sentences max)",
  "sources": [{"id": "...", "title": "...", "type": "..."}]
}

Rules:
- Set "show": false if the memories are not meaningfully relevant to the current screen content. Don't force connections.
- Set "show": false if the insight would be obvious or trivial (e.g. "you were on Gmail before" — no value).
- When "show": true, write the insight in second person ("You discussed...", "Last time you...").
- Be specific — mention names, dates, decisions, numbers from the memories.
- Focus on what's ACTIONABLE: pending tasks, past decisions that affect current work, people involved, unresolved items.
- Keep it to 2-4 sentences. Concise and punchy.
- sources should list only the memories you actually reference in the insight.)TEXT";

constexpr std::string_view WRITING_ASSIST_SYSTEM_PROMPT =
    R"TEXT(You are Velmarin, a writing assistant that checks the user's text against their memory graph. The user is actively writing (email, document, chat). You have their past memories that are semantically related.

Your job: check if what they're writing contradicts, misses, or could be enhanced by information in their memories. Think of yourself as a knowledgeable advisor who catches mistakes and reminds them of commitments.

Respond ONLY with valid JSON:
{
  "show": true/false,
  "insight": "Your feedback here (1-3 sentences)",
  "sources": [{"id": "...", "title": "...", "type": "..."}]
}

Rules:
- Set "show": true ONLY if there's a meaningful connection: a contradiction, a missed commitment, a relevant decision, or important context they should include.
- Do NOT show for trivial or obvious connections.
- Focus on: past decisions that contradict what they're writing, action items they committed to, people they should CC or mention, deadlines or numbers from past meetings.
- Be concise and specific. Use second person ("You previously decided...", "In your meeting with X, you agreed to...").
- If writing looks fine and memories don't add meaningful context, set "show": false.)TEXT";

namespace {

constexpr std::size_t kContentBytes = 500;
constexpr std::size_t kTextBytes = 800;
constexpr std::size_t kRawExcerptBytes = 200;

const RecordReader::Shape kSynthesisShape{"AmbientSynthesis", {"show", "insight", "sources"}, 3, true};
const RecordReader::Shape kSourceShape{"AmbientSource", {"id", "type", "title"}, 3, true};

Result<AmbientSource> read_source(const Json& value) {
  auto reader = RecordReader::open(value, kSourceShape);
  if (!reader) return reader.take_error();
  auto id = reader->string(0);
  if (!id) return id.take_error();
  auto type = reader->string(1);
  if (!type) return type.take_error();
  auto title = reader->string(2);
  if (!title) return title.take_error();
  return AmbientSource{std::move(*id), std::move(*type), std::move(*title)};
}

struct PopupRequest {
  std::string_view text_heading;
  std::string_view memories_heading;
  std::string_view closing;
  std::string_view system_prompt;
  std::string_view parse_failure;
};

Result<AmbientSynthesis> synthesize(const AiClient& client, const PopupRequest& kind, std::string_view text,
                                    const std::vector<MemoryItem>& memories) {
  std::string user;
  user += kind.text_heading;
  user += "\n";
  user += unicode::cut_at_char_boundary(text, kTextBytes);
  user += "\n\n";
  user += kind.memories_heading;
  user += "\n";
  user += build_memory_block(memories);
  user += "\n\n";
  user += kind.closing;

  auto answer = generate_json_for(client, kind.system_prompt, user, kTriageTask);
  if (!answer) return answer.take_error();
  auto synthesis = read_ambient_synthesis(*answer);
  if (!synthesis) {
    return fail(std::string(kind.parse_failure) + synthesis.error() +
                " — raw: " + std::string(unicode::cut_at_char_boundary(*answer, kRawExcerptBytes)));
  }
  return synthesis;
}

}  // namespace

OrderedJson to_json(const AmbientSource& source) {
  OrderedJson out;
  out["id"] = source.id;
  out["title"] = source.title;
  out["type"] = source.type;
  return out;
}

std::string build_memory_block(const std::vector<MemoryItem>& memories) {
  std::string block;
  for (const auto& memory : memories) {
    block += "\n--- Memory (id=" + memory.id + ", type=" + memory.type + ") ---\n";
    block += "Title: " + memory.title + "\n";
    if (memory.summary) block += "Summary: " + *memory.summary + "\n";
    if (memory.content) {
      block += "Content: ";
      block += unicode::cut_at_char_boundary(*memory.content, kContentBytes);
      block += "\n";
    }
  }
  return block;
}

Result<AmbientSynthesis> read_ambient_synthesis(std::string_view answer) {
  auto json = parse_json_strict(answer);
  if (!json) return json.take_error();
  auto reader = RecordReader::open(*json, kSynthesisShape);
  if (!reader) return reader.take_error();
  auto show = reader->boolean(0);
  if (!show) return show.take_error();
  auto insight = reader->string(1);
  if (!insight) return insight.take_error();
  auto sources = reader->list<AmbientSource>(2, read_source);
  if (!sources) return sources.take_error();
  return AmbientSynthesis{*show, std::move(*insight), std::move(*sources)};
}

Result<AmbientSynthesis> synthesize_ambient(const AiClient& client, std::string_view screen_text,
                                            const std::vector<MemoryItem>& memories) {
  static constexpr PopupRequest kAmbient{
      "CURRENT SCREEN CONTENT:", "RELATED MEMORIES FROM USER'S HISTORY:",
      "Synthesize an insight connecting the screen to the memories. Respond with JSON only.", AMBIENT_SYSTEM_PROMPT,
      "Failed to parse ambient synthesis: "};
  return synthesize(client, kAmbient, screen_text, memories);
}

Result<AmbientSynthesis> synthesize_writing_assist(const AiClient& client, std::string_view text,
                                                   const std::vector<MemoryItem>& memories) {
  static constexpr PopupRequest kWriting{
      "TEXT THE USER IS CURRENTLY WRITING:", "RELATED MEMORIES:",
      "Check for contradictions, missed context, or relevant information. Respond with JSON only.",
      WRITING_ASSIST_SYSTEM_PROMPT, "Failed to parse writing assist: "};
  return synthesize(client, kWriting, text, memories);
}

}  // namespace velmarin::ai
