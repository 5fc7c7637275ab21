#include <gtest/gtest.h>

#include <ctime>

#include "ai/triage.h"
#include "core/unicode.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

// A day that is not today, so the prompt's date can only come from it.
const SystemTime kNow = SystemTime{} + std::chrono::seconds(1'935'921'600);  // 2031-05-07 12:00 UTC

std::string local_date(SystemTime time) {
  const std::time_t now = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The whole user message for a clipboard capture, written out by hand.
const std::string kClipboardPrompt =
    R"GOLDEN(You are a memory triage agent for a "Rededuv Everar Eruve." You decide what's worth remembering from the user's screen.

Today's date is {{TODAY}}.

CONTEXT: Text copied to clipboard from Terminal. Copied text is usually intentional and valuable.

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
Source app: Terminal
Text: Ship v2 on Friday.
Owner: Ana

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
- "due_date": Extract specific dates as YYYY-MM-DD. For relative dates ("tomorrow", "next Monday"), resolve using today ({{TODAY}}). Use null if none.
- "title": Write a specific, informative title — not generic like "Screen capture" or "Browser content"
- "action_items": Array of action items/tasks/follow-ups extracted from the content. Empty array if none.
- "decisions": Array of decisions made. Empty array if none.
- "key_points": Array of key discussion points or important facts. Empty array if none.

Respond with JSON only:)GOLDEN";

TEST(TriagePrompt, ByteForByteWithTheLocalDate) {
  const std::string prompt = build_triage_prompt("Ship v2 on Friday.\nOwner: Ana",
                                                 R"({"capture_type":"clipboard","app_name":"Terminal"})", kNow);
  EXPECT_EQ(prompt, replace_all(kClipboardPrompt, "{{TODAY}}", local_date(kNow)));
  EXPECT_EQ(unicode::char_count(JSON_ONLY_SYSTEM_PROMPT), 148u);
}

TEST(TriagePrompt, ContextLineByCaptureTypeAndApplication) {
  const std::string browser =
      "This is from a web browser. Look for: articles, documentation, research content, email (Gmail/Outlook "
      "web), chat (Slack web), or meeting content. DROP if it's just a homepage, search results list, social "
      "media feed, or shopping page.";
  const std::string messaging =
      "This is from a messaging/collaboration app. KEEP messages about decisions, action items, deadlines, "
      "project updates, or important discussions. DROP casual chat, emoji reactions, or status updates.";
  const std::string email =
      "This is from an email client. KEEP emails with action items, decisions, meeting invites, project "
      "updates. DROP newsletters, promotions, automated notifications.";
  const std::string meeting_app =
      "This is from a video meeting app. KEEP any visible chat messages, shared notes, participant names, "
      "meeting topics. This is high-value meeting context.";
  const std::string document =
      "This is from a document/wiki app. KEEP document content — it's usually high value knowledge.";
  const std::string design =
      "This is from a design/whiteboard tool. KEEP any text, comments, or annotations. DROP if it's purely "
      "visual with no text content.";
  const std::string calendar =
      "This is from a calendar app. KEEP meeting details, attendees, agendas, and scheduling information.";
  const std::string tracker =
      "This is from a project management tool. KEEP task details, status updates, assignments, and sprint "
      "information.";
  const std::string fallback = "This is from the user's screen. Focus on substantive content.";
  const std::string meeting_line =
      "CONTEXT: This is a TRANSCRIPT from a recorded meeting (mic audio → speech-to-text). ALWAYS KEEP. Use "
      "record_type \"transcript\". Extract decisions, action items, key discussion points, and participants. "
      "You MUST populate \"action_items\" (tasks/follow-ups), \"decisions\" (choices made), and \"key_points\" "
      "(important discussion topics) arrays.\n";
  ASSERT_EQ(meeting_line.size(), 339u);

  const struct {
    std::optional<std::string> metadata;
    std::string context;  // expected context line, "" for none
    std::string app;
  } cases[] = {
      {R"({"capture_type":"screen","app_name":"Google Chrome"})",
       "CONTEXT: Screen capture from Google Chrome. " + browser + "\n", "Google Chrome"},
      {R"({"capture_type":"screen","app_name":"Microsoft Teams"})",
       "CONTEXT: Screen capture from Microsoft Teams. " + messaging + "\n", "Microsoft Teams"},
      {R"({"capture_type":"screen","app_name":"Apple Mail"})",
       "CONTEXT: Screen capture from Apple Mail. " + email + "\n", "Apple Mail"},
      {R"({"capture_type":"screen","app_name":"Research Notes"})",
       "CONTEXT: Screen capture from Research Notes. " + browser + "\n", "Research Notes"},
      {R"({"capture_type":"screen","app_name":"Preview"})", "CONTEXT: Screen capture from Preview. " + fallback + "\n",
       "Preview"},
      {R"({"capture_type":"screen","app_name":"ZOOM Workplace"})",
       "CONTEXT: Screen capture from ZOOM Workplace. " + meeting_app + "\n", "ZOOM Workplace"},
      {R"({"capture_type":"screen","app_name":"Confluence"})",
       "CONTEXT: Screen capture from Confluence. " + document + "\n", "Confluence"},
      {R"({"capture_type":"screen","app_name":"Miro"})", "CONTEXT: Screen capture from Miro. " + design + "\n", "Miro"},
      {R"({"capture_type":"screen","app_name":"GNOME Calendar"})",
       "CONTEXT: Screen capture from GNOME Calendar. " + calendar + "\n", "GNOME Calendar"},
      {R"({"capture_type":"screen","app_name":"Trello"})", "CONTEXT: Screen capture from Trello. " + tracker + "\n",
       "Trello"},
      {R"({"capture_type":"screen"})", "CONTEXT: Screen capture from Unknown. " + fallback + "\n", "Unknown"},
      {R"({"capture_type":"clipboard"})",
       "CONTEXT: Text copied to clipboard from Unknown. Copied text is usually intentional and valuable.\n", "Unknown"},
      {R"({"capture_type":"writing","app_name":"gedit"})",
       "CONTEXT: This is the user's OWN WRITING in gedit. User-authored content is HIGH VALUE. KEEP unless it's "
       "just a few words or a URL.\n",
       "gedit"},
      {R"({"capture_type":"meeting","app_name":"Ignored"})", meeting_line, "Ignored"},
      {R"({"capture_type":"selection","app_name":"Kate"})", "", "Kate"},
      {R"({"capture_type":"Screen","app_name":"Kate"})", "", "Kate"},
      {R"({"capture_type":7,"app_name":["x"]})", "", "Unknown"},
      {"not json", "", "Unknown"},
      {"[1,2]", "", "Unknown"},
      {std::nullopt, "", "Unknown"},
  };
  const std::string date_line = "Today's date is " + local_date(kNow) + ".\n\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata.value_or("(none)"));
    const std::string prompt = build_triage_prompt("body", c.metadata, kNow);
    const auto after_date = prompt.find(date_line);
    ASSERT_NE(after_date, std::string::npos);
    const std::string rest = prompt.substr(after_date + date_line.size());
    EXPECT_EQ(rest.substr(0, c.context.size()), c.context);
    const std::string keep_line = "\nKEEP as a memory if it contains ANY of these:\n";
    EXPECT_EQ(rest.substr(c.context.size(), keep_line.size()), keep_line);
    EXPECT_NE(prompt.find("INPUT:\nSource app: " + c.app + "\nText: body\n\nRespond"), std::string::npos);
  }
}

TEST(TriageRepair, EveryRuleOfTheRepair) {
  const struct {
    std::string name;
    std::string answer;
    std::string repaired;  // compact JSON, sorted keys
  } cases[] = {
      {"empty object", "{}",
       R"({"confidence":0.7,"entities":[],"record_type":"note","should_store":false,"summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"},
      {"record types",
       R"({"record_type":"Meeting Summary","should_store":"yes","tags":"a","title":5,"summary":null,"confidence":"0.9","why_kept_or_dropped":[]})",
       R"({"confidence":0.7,"entities":[],"record_type":"meeting","should_store":"yes","summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"},
      {"entity list",
       R"({"entities":["Alice",{"name":"Acme","kind":"company"},{"kind":"person"},5,{"name":"Bo","kind":"person","role":"x"},null,[1]]})",
       R"({"confidence":0.7,"entities":[{"kind":"topic","name":"Alice"},{"kind":"topic","name":"Acme"},{"kind":"person","name":"Bo"}],"record_type":"note","should_store":false,"summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"},
      {"entity groups",
       R"({"entities":{"People":["Ann"],"tools":["Git"],"orgs":[{"name":"X","kind":"vendor"}],"PROJECTS":[{"name":"P"},7],"products":"none"}})",
       R"({"confidence":0.7,"entities":[{"kind":"project","name":"P"},{"kind":"person","name":"Ann"},{"kind":"vendor","name":"X"},{"kind":"topic","name":"Git"}],"record_type":"note","should_store":false,"summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"},
      {"entities of another type stay", R"({"entities":"Alice","due_date":5,"confidence":1})",
       R"({"confidence":1,"due_date":null,"entities":"Alice","record_type":"note","should_store":false,"summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"},
      {"kept values", R"({"due_date":"next week","action_items":null,"extra":1,"record_type":"TODO","tags":[1]})",
       R"({"action_items":null,"confidence":0.7,"due_date":"next week","entities":[],"extra":1,"record_type":"tasklike","should_store":false,"summary":"","tags":[1],"title":"Untitled","why_kept_or_dropped":""})"},
      {"not an object", "[true]", "[true]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_compact(normalize_triage_output(json::parse(c.answer))), c.repaired);
  }

  const std::pair<std::string, std::string> record_types[] = {
      {"Meeting Summary", "meeting"},
      {"TODO", "tasklike"},
      {"decision ", "note"},
      {"action item", "tasklike"},
      {"Information", "context"},
      {"OBSERVATION", "insight"},
      {"Voice Note", "transcript"},
      {"audio_transcript", "transcript"},
      {"IDEA", "idea"},
      {"Tasklike", "tasklike"},
      {"", "note"},
      {"reminder", "note"},
  };
  for (const auto& [given, mapped] : record_types) {
    EXPECT_EQ(normalize_triage_output(json{{"record_type", given}})["record_type"], mapped) << given;
  }
  EXPECT_EQ(normalize_triage_output(json{{"record_type", 3}})["record_type"], "note");
}

TEST(TriageResultJson, ReadsObjectsAndPositionalFormsAndWritesTwelveKeys) {
  auto full = read_triage_result(json::parse(
      R"({"should_store":true,"record_type":"decision","title":"T","summary":"S","tags":["a"],"entities":[{"kind":"person","name":"Ann","x":1},["org","Acme"]],"confidence":1,"why_kept_or_dropped":"w","due_date":"2026-01-02","action_items":["do"],"decisions":[],"key_points":["k"],"other":true})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(
      to_compact(to_json(*full)),
      R"({"should_store":true,"record_type":"decision","title":"T","summary":"S","tags":["a"],"entities":[{"kind":"person","name":"Ann"},{"kind":"org","name":"Acme"}],"confidence":1.0,"why_kept_or_dropped":"w","due_date":"2026-01-02","action_items":["do"],"decisions":[],"key_points":["k"]})");

  auto positional = read_triage_result(json::parse(R"([false,"note","T","",[],[],0.5,""])"));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(
      to_compact(to_json(*positional)),
      R"({"should_store":false,"record_type":"note","title":"T","summary":"","tags":[],"entities":[],"confidence":0.5,"why_kept_or_dropped":"","due_date":null,"action_items":[],"decisions":[],"key_points":[]})");
  EXPECT_TRUE(read_triage_result(json::parse(R"([false,"note","T","",[],[],0.5,"",null,[],[],["k"]])")));

  const std::string unreadable[] = {
      R"([false,"note","T","",[],[],0.5])",
      R"([false,"note","T","",[],[],0.5,"",null,[],[],[],1])",
      R"({"should_store":"yes","record_type":"note","title":"T","summary":"","tags":[],"entities":[],"confidence":0.7,"why_kept_or_dropped":""})",
      R"({"should_store":true,"record_type":"note","title":"T","summary":"","tags":[3],"entities":[],"confidence":0.7,"why_kept_or_dropped":""})",
      R"({"should_store":true,"record_type":"note","title":"T","summary":"","tags":[],"entities":null,"confidence":0.7,"why_kept_or_dropped":""})",
      R"({"should_store":true,"record_type":"note","title":"T","summary":"","tags":[],"entities":[],"confidence":0.7,"why_kept_or_dropped":"","decisions":[1]})",
      R"({"should_store":true,"record_type":"note","title":"T","summary":"","tags":[],"entities":[{"kind":"person"}],"confidence":0.7,"why_kept_or_dropped":""})",
      "5",
  };
  for (const auto& text : unreadable) EXPECT_FALSE(read_triage_result(json::parse(text))) << text;
}

json triage_route(const json& response) {
  return {{"routes", json::array({{{"path", "/api/tray/proxy/triage"}, {"response", response}}})}};
}

TEST(RunTriage, AsksTheProviderAndRepairsTheAnswer) {
  FakeProvider fake(triage_route(
      {{"content",
        R"( {"should_store":true,"record_type":"Action Item","title":"Ship","entities":["Ana"],"confidence":0.9} )"}}));
  auto result =
      run_triage(server_client(fake.url()), "Ship v2", R"({"capture_type":"clipboard","app_name":"Kate"})", kNow);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->should_store);
  EXPECT_EQ(result->record_type, "tasklike");
  EXPECT_EQ(result->title, "Ship");
  ASSERT_EQ(result->entities.size(), 1u);
  EXPECT_EQ(result->entities[0].kind, "topic");
  EXPECT_DOUBLE_EQ(result->confidence, 0.9);
  EXPECT_FALSE(result->due_date);

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = json::parse(requests[0].body);
  EXPECT_EQ(body["messages"][0]["content"], JSON_ONLY_SYSTEM_PROMPT);
  EXPECT_EQ(body["messages"][1]["content"],
            build_triage_prompt("Ship v2", R"({"capture_type":"clipboard","app_name":"Kate"})", kNow));
}

TEST(RunTriage, ErrorTexts) {
  FakeProvider fake;
  // 500 bytes of answer in a code fence; byte 200 falls inside "é".
  const std::string fenced = "```json\n" + std::string(191, 'x') + "é" + std::string(299, 'y');
  ASSERT_EQ(fenced.size(), 500u);
  fake.set_script(triage_route({{"content", fenced}}));
  auto invalid = run_triage(server_client(fake.url()), "t", std::nullopt, kNow);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().starts_with("Invalid JSON from triage: ")) << invalid.error();
  const std::string raw_marker = " — raw: ";
  const auto raw_at = invalid.error().find(raw_marker);
  ASSERT_NE(raw_at, std::string::npos);
  EXPECT_EQ(invalid.error().substr(raw_at + raw_marker.size()), fenced.substr(0, 199));

  fake.set_script(triage_route({{"content", R"({"action_items":null})"}}));
  auto unreadable = run_triage(server_client(fake.url()), "t", std::nullopt, kNow);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Failed to deserialize triage result: ")) << unreadable.error();
  EXPECT_TRUE(unreadable.error().ends_with(
      R"( — json: {"action_items":null,"confidence":0.7,"entities":[],"record_type":"note","should_store":false,"summary":"","tags":[],"title":"Untitled","why_kept_or_dropped":""})"))
      << unreadable.error();

  // A model answer nested 100,000 levels deep is refused before anything
  // copies or writes it.
  const std::string deep = R"({"tags":[)" + std::string(100'000, '[') + std::string(100'000, ']') + "]}";
  fake.set_script(triage_route({{"content", deep}}));
  auto too_deep = run_triage(server_client(fake.url()), "t", std::nullopt, kNow);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(),
            "Invalid JSON from triage: JSON nested deeper than 512 levels — raw: " + deep.substr(0, 200));

  fake.set_script(triage_route({{"status", 429}, {"body", "quota"}}));
  auto limited = run_triage(server_client(fake.url()), "t", std::nullopt, kNow);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error(), "429: quota");

  fake.set_script(triage_route({{"content", "{}"}}));
  auto empty = run_triage(server_client(fake.url()), "t", std::nullopt, kNow);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->should_store);
  EXPECT_EQ(empty->title, "Untitled");
  EXPECT_DOUBLE_EQ(empty->confidence, 0.7);
}

}  // namespace
}  // namespace velmarin::ai::test
