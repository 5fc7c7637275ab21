#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constants.h"
#include "jobs/payloads.h"
#include "worker/handlers.h"
#include "worker/worker_fixture.h"

namespace velmarin::worker::testing {
namespace {

using jobs::record_payload;
using jobs::triage_payload;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Verdict {
  bool should_store = true;
  std::string record_type = "note";
  std::string title = "Quarterly planning notes";
  std::string summary = "We planned the quarter.";
  std::vector<std::string> tags = {"planning"};
  nlohmann::json entities = nlohmann::json::array();
  double confidence = 0.8;
  std::string why = "useful";
  std::optional<std::string> due_date;
  std::vector<std::string> action_items, decisions, key_points;

  std::string model_answer() const {
    nlohmann::json answer = {{"should_store", should_store},
                             {"record_type", record_type},
                             {"title", title},
                             {"summary", summary},
                             {"tags", tags},
                             {"entities", entities},
                             {"confidence", confidence},
                             {"why_kept_or_dropped", why},
                             {"action_items", action_items},
                             {"decisions", decisions},
                             {"key_points", key_points}};
    if (due_date) answer["due_date"] = *due_date;
    return answer.dump();
  }
};

class TriageHandlerTest : public WorkerTest {
 protected:
  std::string add_item(const std::string& content, const std::string& source = "vode_zed",
                       std::optional<std::string> metadata = std::nullopt,
                       std::optional<std::string> content_type = std::nullopt) {
    auto id = db->insert_raw_item(content, source, content_type, metadata);
    EXPECT_TRUE(id) << id.error();
    return *id;
  }

  // A run of a job queued at `queued_at`; by default one queued just now.
  Result<void> triage(const std::string& raw_item_id, const Verdict& verdict,
                      std::optional<std::string> queued_at = std::nullopt) {
    reset_script();
    answer("triage", verdict.model_answer());
    return handle_triage(context(), triage_payload(raw_item_id), queued_at.value_or(db->now_text()));
  }

  std::optional<std::string> record_of(const std::string& raw_item_id) {
    return raw->text("SELECT id FROM records WHERE raw_item_id = ?1", raw_item_id);
  }
};

TEST_F(TriageHandlerTest, KeptItemBecomesARecordWithEverythingThatHangsOffIt) {
  auto project = db->create_project("Launch", std::nullopt, "#ff0000");
  ASSERT_TRUE(project);
  const std::string metadata = R"({"app_name":"Editor","capture_type":"screen","project_id":")" + *project + R"("})";
  const std::string item = add_item("We decided to ship v2 on Friday. Alice and Bob agreed.", "vode_zed", metadata);

  Verdict verdict;
  verdict.record_type = "decision";
  verdict.title = "Ship v2 on Friday";
  verdict.summary = "The team decided to ship v2 on Friday.";
  verdict.tags = {"release", "v2"};
  verdict.entities = {{{"kind", "person"}, {"name", "Alice"}},
                      {{"kind", "person"}, {"name", "Bob"}},
                      {{"kind", "person"}, {"name", "Alice"}}};
  verdict.confidence = 0.9;
  verdict.why = "A decision";
  verdict.action_items = {"Tell support", "Update the changelog"};
  ASSERT_TRUE(triage(item, verdict));

  // The verdict in both places, the record with its columns.
  auto stored_item = db->get_raw_item_by_id(item);
  ASSERT_TRUE(stored_item);
  EXPECT_EQ(stored_item->status, "triaged");
  EXPECT_EQ(
      stored_item->triage_result,
      R"({"should_store":true,"record_type":"decision","title":"Ship v2 on Friday",)"
      R"("summary":"The team decided to ship v2 on Friday.","tags":["release","v2"],)"
      R"("entities":[{"kind":"person","name":"Alice"},{"kind":"person","name":"Bob"},)"
      R"({"kind":"person","name":"Alice"}],"confidence":0.9,"why_kept_or_dropped":"A decision",)"
      R"("due_date":null,"action_items":["Tell support","Update the changelog"],"decisions":[],"key_points":[]})");
  const auto record_id = record_of(item);
  ASSERT_TRUE(record_id);
  auto record = db->get_record(*record_id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, "decision");
  EXPECT_EQ(record->title, "Ship v2 on Friday");
  EXPECT_EQ(record->summary, "The team decided to ship v2 on Friday.");
  EXPECT_EQ(record->content, "We decided to ship v2 on Friday. Alice and Bob agreed.");
  EXPECT_EQ(record->confidence, 0.9);
  EXPECT_EQ(record->tags, R"(["release","v2"])");
  EXPECT_EQ(record->source, "vode_zed");
  EXPECT_EQ(record->meta, R"({"action_items":["Tell support","Update the changelog"]})");

  // Alice twice: one entity, mentioned twice, linked by two rows.
  auto entities = db->get_record_entities(*record_id);
  ASSERT_TRUE(entities);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM record_entities WHERE record_id = ?1", *record_id), 3);
  EXPECT_EQ(raw->count("SELECT mention_count FROM entities WHERE name = 'Alice'"), 2);

  auto members = db->get_project_records(*project);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1u);
  EXPECT_EQ(members->front().id, *record_id);

  auto embed_jobs = jobs_of("embed");
  ASSERT_EQ(embed_jobs.size(), 1u);
  EXPECT_EQ(embed_jobs[0].payload, record_payload(*record_id));

  auto notifications = db->get_notifications(std::nullopt, 10);
  ASSERT_TRUE(notifications);
  ASSERT_EQ(notifications->size(), 1u);
  EXPECT_EQ(notifications->front().type, "decision_pending");
  EXPECT_EQ(notifications->front().title, "Ship v2 on Friday");
  EXPECT_EQ(notifications->front().body, "The team decided to ship v2 on Friday.");
  EXPECT_EQ(notifications->front().object_type, "record");
  EXPECT_EQ(notifications->front().object_id, *record_id);

  EXPECT_THAT(app.events("meeting_result"), IsEmpty());
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Auto-assigned to project: " + *project,
                          "[Worker] Triaged: " + item + " \u2192 decision (Ship v2 on Friday)"));

  // The model was asked through the service with the item's text.
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/triage");
  EXPECT_EQ(requests[0].header("X-Device-Id"), "device-1");
  EXPECT_NE(requests[0].body.find("ship v2 on Friday"), std::string::npos);
}

TEST_F(TriageHandlerTest, AMeetingOpensItsSummaryAndIsNeverMergedIntoAnEarlierMeeting) {
  Verdict verdict;
  verdict.title = "Weekly stand-up";
  verdict.summary = "Status round.";
  verdict.tags = {"standup"};
  verdict.entities = {{{"kind", "person"}, {"name", "Dana"}}};
  verdict.key_points = {"Build is green"};
  const std::string first = add_item("Transcript one", "meeting", std::nullopt, "audio");
  ASSERT_TRUE(triage(first, verdict));
  const std::string second = add_item("Transcript two", "meeting", std::nullopt, "audio");
  ASSERT_TRUE(triage(second, verdict));

  ASSERT_TRUE(record_of(first));
  ASSERT_TRUE(record_of(second));
  EXPECT_NE(*record_of(first), *record_of(second));
  EXPECT_EQ(db->get_raw_item_by_id(second)->status, "triaged");

  auto events = app.events("meeting_result");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(to_compact(events[1].payload),
            R"({"record_id":")" + *record_of(second) +
                R"(","title":"Weekly stand-up","summary":"Status round.","content":"Transcript two",)"
                R"("tags":["standup"],"entities":[{"kind":"person","name":"Dana"}],"record_type":"note",)"
                R"("action_items":[],"decisions":[],"key_points":["Build is green"]})");
  // A note without a due date notifies no one.
  EXPECT_THAT(*db->get_notifications(std::nullopt, 10), IsEmpty());
}

TEST_F(TriageHandlerTest, ATranscriptVerdictFromAnotherSourceAlsoOpensTheSummary) {
  Verdict verdict;
  verdict.record_type = "transcript";
  const std::string item = add_item("Pasted call transcript");
  ASSERT_TRUE(triage(item, verdict));
  EXPECT_EQ(app.events("meeting_result").size(), 1u);
}

TEST_F(TriageHandlerTest, NotificationsFollowTypeAndDueDate) {
  struct Case {
    std::string type;
    std::optional<std::string> due;
    std::optional<std::pair<std::string, std::string>> notification;  // type, body
  } cases[] = {
      {"meeting", "2026-12-20", {{"followup", "Scheduled: 2026-12-20"}}},
      {"meeting", std::nullopt, std::nullopt},
      {"tasklike", "2026-12-21", {{"todo", "Due: 2026-12-21"}}},
      {"tasklike", std::nullopt, {{"todo", "the summary"}}},
      {"tasklike", "", {{"todo", "the summary"}}},
      {"decision", "2026-12-22", {{"decision_pending", "the summary"}}},
      {"decision", std::nullopt, {{"decision_pending", "the summary"}}},
      {"insight", "2026-12-23", {{"todo", "Due: 2026-12-23"}}},
      {"note", "", std::nullopt},
      {"idea", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " due " + c.due.value_or("(none)"));
    Verdict verdict;
    verdict.record_type = c.type;
    verdict.title = "Distinct title number " + std::to_string(n++);
    verdict.summary = "the summary";
    verdict.due_date = c.due;
    const std::string item = add_item("text " + verdict.title);
    ASSERT_TRUE(triage(item, verdict));
    const auto record_id = record_of(item);
    ASSERT_TRUE(record_id);
    auto rows = raw->count("SELECT COUNT(*) FROM notifications WHERE object_id = ?1", *record_id);
    if (!c.notification) {
      EXPECT_EQ(rows, 0);
      continue;
    }
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(raw->text("SELECT type FROM notifications WHERE object_id = ?1", *record_id), c.notification->first);
    EXPECT_EQ(raw->text("SELECT body FROM notifications WHERE object_id = ?1", *record_id), c.notification->second);
    EXPECT_EQ(raw->text("SELECT object_type FROM notifications WHERE object_id = ?1", *record_id), "record");
  }
}

TEST_F(TriageHandlerTest, MetaHoldsOnlyTheListsThatAreNotEmpty) {
  struct Case {
    std::vector<std::string> action_items, decisions, key_points;
    std::optional<std::string> meta;
  } cases[] = {
      {{}, {}, {}, std::nullopt},
      {{"a", "b"}, {}, {}, R"({"action_items":["a","b"]})"},
      {{}, {"d"}, {"k"}, R"({"decisions":["d"],"key_points":["k"]})"},
      {{"a"}, {"d"}, {"k"}, R"({"action_items":["a"],"decisions":["d"],"key_points":["k"]})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Verdict verdict;
    verdict.title = "Meta case number " + std::to_string(n++);
    verdict.action_items = c.action_items;
    verdict.decisions = c.decisions;
    verdict.key_points = c.key_points;
    const std::string item = add_item(verdict.title);
    ASSERT_TRUE(triage(item, verdict));
    EXPECT_EQ(db->get_record(*record_of(item))->meta, c.meta) << verdict.title;
  }
}

// The model may write any amount: every text the store keeps of its verdict
// (the record's fields, tags and meta, the verdict with the raw item) stays
// within the bound, cut at a character boundary, and the cut is logged.
TEST_F(TriageHandlerTest, AVerdictOfAnySizeIsCutToTheBound) {
  const std::string mib(kMaxStoredTextBytes, 'x');
  const std::vector<std::string> three = {mib, mib, mib};
  Verdict long_title;
  long_title.title = mib + mib + "\u00E9" + mib;
  Verdict long_meta;
  long_meta.tags = {"kept"};
  long_meta.action_items = {"first"};
  long_meta.action_items.insert(long_meta.action_items.end(), three.begin(), three.end());
  long_meta.decisions = three;
  long_meta.key_points = three;
  Verdict long_entities;
  long_entities.title = "Many long names";
  long_entities.entities = {
      {{"kind", "person"}, {"name", "Ada"}}, {{"kind", "person"}, {"name", mib}}, {{"kind", "org"}, {"name", mib}}};
  for (const Verdict& verdict : {long_title, long_meta, long_entities}) {
    log.clear();
    const std::string item = add_item("A long verdict " + std::to_string(verdict.title.size()));
    ASSERT_TRUE(triage(item, verdict));
    const auto record = db->get_record(*record_of(item));
    ASSERT_TRUE(record);
    EXPECT_LE(record->title.size(), kMaxStoredTextBytes);
    EXPECT_LE(record->summary.value_or("").size(), kMaxStoredTextBytes);
    ASSERT_TRUE(record->tags);
    for (const auto& json : {record->tags, record->meta, db->get_raw_item_by_id(item)->triage_result}) {
      if (!json) continue;  // a verdict without lists has no meta
      EXPECT_LE(json->size(), kMaxStoredTextBytes);
      EXPECT_TRUE(parse_json(*json)) << "what is kept still reads as JSON";
    }
    EXPECT_THAT(log.lines_starting("[Worker] Cut "),
                ElementsAre(::testing::StartsWith("[Worker] Cut the model's triage verdict of ")));
    if (verdict.title.size() > kMaxStoredTextBytes) {
      EXPECT_GT(record->title.size(), kMaxStoredTextBytes / 2);
      EXPECT_EQ(record->title.find_first_not_of('x'), std::string::npos) << "the first bytes are kept";
    } else if (!verdict.entities.empty()) {
      const auto entities = db->get_record_entities(record->id);
      ASSERT_TRUE(entities);
      ASSERT_EQ(entities->size(), 2u) << "the third name found no room";
      for (const auto& entity : *entities) EXPECT_LE(entity.name.size(), kMaxStoredTextBytes);
    } else {
      EXPECT_EQ(record->title, verdict.title);
      EXPECT_EQ(record->summary, verdict.summary);
      ASSERT_TRUE(record->meta);
      const Json meta = *parse_json(*record->meta);
      EXPECT_EQ(meta["action_items"][0], "first");
      EXPECT_EQ(record->tags, R"(["kept"])");
    }
  }
}

TEST_F(TriageHandlerTest, ADroppedItemIsIgnoredWithItsVerdict) {
  Verdict verdict;
  verdict.should_store = false;
  verdict.why = "Just a menu bar";
  const std::string item = add_item("File Edit View");
  ASSERT_TRUE(triage(item, verdict));
  auto stored = db->get_raw_item_by_id(item);
  EXPECT_EQ(stored->status, "ignored");
  ASSERT_TRUE(stored->triage_result);
  EXPECT_TRUE(stored->triage_result->starts_with(R"({"should_store":false,)"));
  EXPECT_FALSE(record_of(item));
  EXPECT_THAT(jobs(), IsEmpty());
  EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Dropped: " + item + " \u2014 Just a menu bar"));
}

// A log line quotes only the start of a text that came from the user or
// the model (here a title, a reason and a project id of 10,000 bytes): at
// most 80 bytes, never a character cut in two.
TEST_F(TriageHandlerTest, LogLinesQuoteOnlyTheStartOfLongTexts) {
  // "é" takes two bytes: the one across byte 80 is left out whole.
  std::string accented = "a";
  for (int i = 0; i < 5000; ++i) accented += "\u00E9";
  const std::string excerpt = accented.substr(0, 79);
  Verdict kept;
  kept.title = accented;
  const std::string project(10000, 'p');
  const std::string item = add_item("kept", "quick_capture", R"({"project_id":")" + project + R"("})");
  ASSERT_TRUE(triage(item, kept));
  Verdict dropped;
  dropped.should_store = false;
  dropped.why = accented;
  const std::string other = add_item("dropped");
  ASSERT_TRUE(triage(other, dropped));
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Auto-assigned to project: " + project.substr(0, 80),
                          "[Worker] Triaged: " + item + " \u2192 note (" + excerpt + ")",
                          "[Worker] Dropped: " + other + " \u2014 " + excerpt));
}

TEST_F(TriageHandlerTest, ARepeatIsMergedIntoTheRecentRecordWithTheSameTitle) {
  Verdict verdict;
  verdict.title = "Database migration plan";
  const std::string first = add_item("First version of the plan");
  ASSERT_TRUE(triage(first, verdict));
  const std::string record_id = *record_of(first);
  log.clear();

  const std::string second = add_item("Second version of the plan");
  ASSERT_TRUE(triage(second, verdict));
  auto item = db->get_raw_item_by_id(second);
  EXPECT_EQ(item->status, "merged");
  auto form = nlohmann::ordered_json::parse(*item->triage_result);
  EXPECT_EQ(form.begin().key(), "merged_into");
  EXPECT_EQ(form["merged_into"], record_id);
  // The original verdict with its keys ascending.
  std::vector<std::string> keys;
  for (auto it = form["original_triage"].begin(); it != form["original_triage"].end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("action_items", "confidence", "decisions", "due_date", "entities", "key_points",
                                "record_type", "should_store", "summary", "tags", "title", "why_kept_or_dropped"));
  EXPECT_EQ(db->get_record(record_id)->content, "First version of the plan\n---\nSecond version of the plan");
  EXPECT_FALSE(record_of(second));
  EXPECT_EQ(jobs_of("embed").size(), 1u);
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Dedup: merged " + second + " into existing record " + record_id));
}

// Merges add to a record's content only up to the store's bound: the text
// merged in is cut at a character boundary (never the content already
// there), and the cut is logged.
TEST_F(TriageHandlerTest, AMergeFillsTheRecordUpToTheSizeLimitAndIsCutPastIt) {
  const std::string separator = "\n---\n";
  const std::string first = "First";
  const std::size_t room = kMaxStoredTextBytes - first.size() - separator.size();
  struct Case {
    std::string name;
    std::string held;    // the record's content before the merge
    std::string merged;  // the repeat's text
    std::size_t kept;    // bytes of it added
  } cases[] = {
      {"up to the limit", first, std::string(room, 'm'), room},
      {"one byte past", first, std::string(room + 1, 'm'), room},
      {"a character across the limit", first, std::string(room - 1, 'm') + "\u00E9", room - 1},
      {"a full record", std::string(kMaxStoredTextBytes, 'f'), "more", 0},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Verdict verdict;
    verdict.title = "Migration plan number " + std::to_string(++round);
    const std::string original = add_item(c.held);
    ASSERT_TRUE(triage(original, verdict));
    const std::string record_id = *record_of(original);
    log.clear();

    const std::string repeat = add_item(c.merged);
    ASSERT_TRUE(triage(repeat, verdict));
    EXPECT_EQ(db->get_raw_item_by_id(repeat)->status, "merged");
    const std::string content = db->get_record(record_id)->content.value_or("");
    const std::string expected = c.kept == 0 ? c.held : c.held + separator + c.merged.substr(0, c.kept);
    EXPECT_EQ(content.size(), expected.size());
    EXPECT_TRUE(content == expected);
    std::vector<std::string> lines;
    if (c.kept < c.merged.size()) {
      lines.push_back("[Worker] Cut the text merged from " + repeat + " into record " + record_id + " of " +
                      std::to_string(c.merged.size()) + " bytes to " + std::to_string(c.kept) +
                      " bytes (the 1 MiB bound)");
    }
    lines.push_back("[Worker] Dedup: merged " + repeat + " into existing record " + record_id);
    EXPECT_EQ(log.lines_starting("[Worker] "), lines);
  }
}

TEST_F(TriageHandlerTest, ARunAfterAPartialRunFinishesItInsteadOfMakingASecondRecord) {
  Verdict verdict;
  verdict.record_type = "tasklike";
  verdict.title = "Hiring plan for Q3";
  verdict.summary = "Hire two engineers";
  const std::string item = add_item("We will hire two engineers", "meeting", std::nullopt, "audio");
  const std::string queued_at = db->now_text();
  ASSERT_TRUE(triage(item, verdict, queued_at));
  const std::string record_id = *record_of(item);
  // The earlier run stopped right after making the record: no embed job,
  // notification or meeting event came of it.
  raw->exec("DELETE FROM job_queue");
  raw->exec("DELETE FROM notifications");
  const std::size_t events_before = app.events("meeting_result").size();
  fake.clear_requests();

  ASSERT_TRUE(triage(item, verdict, queued_at));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 1);
  EXPECT_EQ(db->get_record(record_id)->content, "We will hire two engineers");
  EXPECT_THAT(fake.requests(), IsEmpty());
  auto embed_jobs = jobs_of("embed");
  ASSERT_EQ(embed_jobs.size(), 1u);
  EXPECT_EQ(embed_jobs[0].payload, record_payload(record_id));
  auto notes = *db->get_notifications(std::nullopt, 10);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].type, "todo");
  EXPECT_EQ(notes[0].body, "Hire two engineers");
  EXPECT_EQ(notes[0].object_id, record_id);
  auto events = app.events("meeting_result");
  ASSERT_EQ(events.size(), events_before + 1);
  EXPECT_EQ(events.back().payload["record_id"], record_id);

  // Again: everything is there now, nothing is added or sent twice.
  ASSERT_TRUE(triage(item, verdict, queued_at));
  EXPECT_EQ(jobs_of("embed").size(), 1u);
  EXPECT_EQ(db->get_notifications(std::nullopt, 10)->size(), 1u);
  EXPECT_EQ(app.events("meeting_result").size(), events_before + 1);
  EXPECT_THAT(fake.requests(), IsEmpty());
}

TEST_F(TriageHandlerTest, ARecordFromAnEarlierJobIsNotThisJobsWork) {
  Verdict verdict;
  verdict.title = "Hiring plan for Q3";
  const std::string item = add_item("We will hire two engineers");
  ASSERT_TRUE(triage(item, verdict));
  ASSERT_TRUE(record_of(item));
  fake.clear_requests();

  // The user triages the item again; that job failed once (the service was
  // away) and runs a second time. Its record is still to be made: the model
  // is asked, and the repeat merges into the record of the first triage.
  const std::string queued_later = db->now_text();
  ASSERT_TRUE(triage(item, verdict, queued_later));
  EXPECT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(db->get_raw_item_by_id(item)->status, "merged");
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 1);
}

TEST_F(TriageHandlerTest, FailuresCarryTheirTexts) {
  EXPECT_EQ(handle_triage(context(), R"({"raw_item_id":7})", db->now_text()).error(),
            "Missing raw_item_id in triage payload");
  EXPECT_EQ(handle_triage(context(), triage_payload("nope"), db->now_text()).error(),
            "Raw item not found nope: Query returned no rows");

  // The model's errors come through unchanged, so the worker can classify them.
  const std::string item = add_item("some text");
  reset_script();
  respond("/api/tray/proxy/triage", {{"status", 429}, {"body", "slow down"}});
  EXPECT_EQ(handle_triage(context(), triage_payload(item), db->now_text()).error(), "429: slow down");
  EXPECT_EQ(db->get_raw_item_by_id(item)->status, "pending");
}

}  // namespace
}  // namespace velmarin::worker::testing
