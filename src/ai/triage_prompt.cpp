#include <ctime>

#include "ai/triage.h"
#include "core/unicode.h"
#include "jobs/capture_metadata.h"

namespace velmarin::ai {
namespace {

constexpr std::string_view kIntro =
    R"TEXT(You are a memory triage agent for a "Rededuv Everar Eruve." You decide what's worth remembering from the user's screen.

Today's date is )TEXT";

constexpr std::string_view kKeepAndDropRules = R"TEXT(
KEEP as a memory if it contains ANY of these:
- A DECISION someone made or a choice being discussed
- An ACTION ITEM, task, or assignment
- MEETING NOTES, agendas, or discussion outcomes
- KEY FACTS about people, projects, or relationships
- A meaningful INSIGHT, idea, or learning
- DATES with context (deadlines, launches, follow-ups)
- PROJECT STATUS updates or milestones
- PERSONAL WRITING — emails, messages, documents the user is composing
- KNOWLEDGE — documentation, wiki content, research the user is reading
- CONVERSATIONS — important Slack/Teams/email exchanges

DROP if:
- Fragmented UI text with no coherent meaning (button labels, menu items)
- Login/auth screens, error pages, loading states, or cookie banners
- Navigation breadcrumbs, sidebars, or settings panels without context
- Shopping pages, ads, or social media feed items
- Repetitive log output or data tables without context
- Generic app homepages or dashboards with only navigation

When in doubt, KEEP. It's better to remember too much than miss something important.

INPUT:
Source app: )TEXT";

constexpr std::string_view kAnswerShape = R"TEXT(

Respond with this EXACT JSON structure:
{
  "should_store": true,
  "record_type": "meeting",
  "title": "Short descriptive title",
  "summary": "2-3 sentence summary of key information",
  "tags": ["tag1", "tag2"],
  "entities": [
    {"kind": "person", "name": "John Smith"},
    {"kind": "topic", "name": "Q2 campaigns"}
  ],
  "confidence": 0.85,
  "why_kept_or_dropped": "Brief reason",
  "due_date": "2026-04-05",
  "action_items": ["Follow up with John on proposal", "Send Q2 report by Friday"],
  "decisions": ["Approved new budget allocation"],
  "key_points": ["Discussed Q2 campaign strategy", "New hire starting next week"]
}

RULES:
- "record_type" must be one of: "decision", "insight", "meeting", "transcript", "idea", "context", "tasklike", "note"
- "entities" must be array of objects with "kind" (person/org/topic/product/project) and "name"
- "confidence" must be 0.0-1.0 (higher = more certain this is worth keeping)
- Extract every person, organization, and topic you can find
- "due_date": Extract specific dates as YYYY-MM-DD. For relative dates ("tomorrow", "next Monday"), resolve using today ()TEXT";

constexpr std::string_view kClosingRules = R"TEXT(). Use null if none.
- "title": Write a specific, informative title — not generic like "Screen capture" or "Browser content"
- "action_items": Array of action items/tasks/follow-ups extracted from the content. Empty array if none.
- "decisions": Array of decisions made. Empty array if none.
- "key_points": Array of key discussion points or important facts. Empty array if none.

Respond with JSON only:)TEXT";

constexpr std::string_view kMeetingContext =
    R"TEXT(CONTEXT: This is a TRANSCRIPT from a recorded meeting (mic audio → speech-to-text). ALWAYS KEEP. Use record_type "transcript". Extract decisions, action items, key discussion points, and participants. You MUST populate "action_items" (tasks/follow-ups), "decisions" (choices made), and "key_points" (important discussion topics) arrays.)TEXT"
    "\n";

struct AppHint {
  std::vector<std::string_view> fragments;
  std::string_view hint;
};

// Tested in order; the first row with a fragment inside the lower-cased
// application name wins.
const std::vector<AppHint>& app_hints() {
  static const std::vector<AppHint> hints = {
      {{"chrome", "safari", "firefox", "arc", "edge", "brave"},
       "This is from a web browser. Look for: articles, documentation, research content, email "
       "(Gmail/Outlook web), chat (Slack web), or meeting content. DROP if it's just a homepage, search "
       "results list, social media feed, or shopping page."},
      {{"slack", "discord", "teams"},
       "This is from a messaging/collaboration app. KEEP messages about decisions, action items, "
       "deadlines, project updates, or important discussions. DROP casual chat, emoji reactions, or status "
       "updates."},
      {{"mail", "outlook", "thunderbird"},
       "This is from an email client. KEEP emails with action items, decisions, meeting invites, project "
       "updates. DROP newsletters, promotions, automated notifications."},
      {{"zoom", "meet", "webex"},
       "This is from a video meeting app. KEEP any visible chat messages, shared notes, participant "
       "names, meeting topics. This is high-value meeting context."},
      {{"notion", "confluence", "docs", "pages"},
       "This is from a document/wiki app. KEEP document content — it's usually high value knowledge."},
      {{"figma", "miro"},
       "This is from a design/whiteboard tool. KEEP any text, comments, or annotations. DROP if it's "
       "purely visual with no text content."},
      {{"calendar"},
       "This is from a calendar app. KEEP meeting details, attendees, agendas, and scheduling "
       "information."},
      {{"jira", "linear", "asana", "trello"},
       "This is from a project management tool. KEEP task details, status updates, assignments, and "
       "sprint information."},
  };
  return hints;
}

constexpr std::string_view kDefaultHint = "This is from the user's screen. Focus on substantive content.";

std::string_view app_hint(std::string_view app_name) {
  const std::string lowered = unicode::to_lower(app_name);
  for (const auto& row : app_hints()) {
    for (std::string_view fragment : row.fragments) {
      if (lowered.find(fragment) != std::string::npos) return row.hint;
    }
  }
  return kDefaultHint;
}

std::string context_line(std::string_view capture_type, std::string_view app_name) {
  const std::string app(app_name);
  if (capture_type == jobs::kScreenCapture) {
    return "CONTEXT: Screen capture from " + app + ". " + std::string(app_hint(app_name)) + "\n";
  }
  if (capture_type == jobs::kClipboardCapture) {
    return "CONTEXT: Text copied to clipboard from " + app + ". Copied text is usually intentional and valuable.\n";
  }
  if (capture_type == jobs::kWritingCapture) {
    return "CONTEXT: This is the user's OWN WRITING in " + app +
           ". User-authored content is HIGH VALUE. KEEP unless it's just a few words or a URL.\n";
  }
  if (capture_type == jobs::kMeetingCapture) return std::string(kMeetingContext);
  return "";
}

std::string local_date(SystemTime time) {
  const std::time_t now = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace

std::string build_triage_prompt(std::string_view content, const std::optional<std::string>& metadata, SystemTime now) {
  const jobs::CaptureMetadata capture = jobs::read_capture_metadata(metadata);
  const std::string capture_type = capture.capture_type.value_or("unknown");
  const std::string app_name = capture.app_name.value_or("Unknown");
  const std::string today = local_date(now);

  std::string prompt;
  prompt += kIntro;
  prompt += today;
  prompt += ".\n\n";
  prompt += context_line(capture_type, app_name);
  prompt += kKeepAndDropRules;
  prompt += app_name;
  prompt += "\nText: ";
  prompt += content;
  prompt += kAnswerShape;
  prompt += today;
  prompt += kClosingRules;
  return prompt;
}

}  // namespace velmarin::ai
