#include "jobs/payloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmarin::jobs {
namespace {

using ::testing::StartsWith;

TEST(Payloads, BuildersWriteCompactJsonWithKeysAscendingAndEscapes) {
  EXPECT_EQ(triage_payload("r-1"), R"({"raw_item_id":"r-1"})");
  EXPECT_EQ(record_payload("a\"b\\c\n"), R"({"record_id":"a\"b\\c\n"})");
  EXPECT_EQ(transcribe_payload("/m/x.wav", "raw", "rec"),
            R"({"audio_path":"/m/x.wav","raw_item_id":"raw","recording_id":"rec"})");
  EXPECT_EQ(record_payload("naïve €"), "{\"record_id\":\"na\xC3\xAFve \xE2\x82\xAC\"}");
}

TEST(Payloads, ReadersTakeTheirMemberOrFailWithTheJobsText) {
  struct Case {
    std::string_view type;
    std::string payload;
    std::string expected;  // the value, or the error
    bool ok;
  } cases[] = {
      {"triage", R"({"raw_item_id":"r1"})", "r1", true},
      {"triage", R"({"other":1,"raw_item_id":"r1","x":[]})", "r1", true},
      {"embed", R"(  {"record_id" : "e1"}  )", "e1", true},
      {"link", R"({"record_id":""})", "", true},
      {"triage", R"({"record_id":"r1"})", "Missing raw_item_id in triage payload", false},
      {"embed", R"({"record_id":42})", "Missing record_id in embed payload", false},
      {"link", R"(["record_id","x"])", "Missing record_id in link payload", false},
      {"enrich", R"({"record_id":null})", "Missing record_id in enrich payload", false},
      {"enrich", R"("record_id")", "Missing record_id in enrich payload", false},
      // Only parsed as JSON: of a repeated key the last value counts.
      {"triage", R"({"raw_item_id":"first","raw_item_id":"last"})", "last", true},
      {"embed", R"({"record_id":7,"record_id":"e2","note":1,"note":2})", "e2", true},
      {"link", R"({"record_id":"e1","record_id":null})", "Missing record_id in link payload", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto value = c.type == "triage" ? read_triage_payload(c.payload) : read_record_payload(c.type, c.payload);
    ASSERT_EQ(value.ok(), c.ok) << (value ? *value : value.error());
    EXPECT_EQ(value ? *value : value.error(), c.expected);
  }
}

TEST(Payloads, TextThatIsNotOneJsonDocumentIsInvalid) {
  for (std::string_view type : {"triage", "embed", "link", "enrich", "transcribe"}) {
    for (std::string payload : {"", "not json", R"({"record_id":"a"} trailing)", R"({"record_id":"a")"}) {
      SCOPED_TRACE(std::string(type) + ": " + payload);
      auto value = type == "transcribe" ? read_transcribe_payload(payload).take_error().message
                                        : read_payload_member(type, payload, "record_id").error();
      EXPECT_THAT(value, StartsWith("Invalid " + std::string(type) + " payload: "));
      EXPECT_GT(value.size(), ("Invalid " + std::string(type) + " payload: ").size());
    }
  }
}

TEST(Payloads, NestingPast512LevelsIsInvalid) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (std::string_view type : {"triage", "embed", "link", "enrich", "transcribe"}) {
    for (const std::string& payload : {deep, R"({"record_id":"a","raw_item_id":"r","x":)" + deep + "}"}) {
      SCOPED_TRACE(type);
      auto value = type == "transcribe" ? read_transcribe_payload(payload).take_error().message
                                        : read_payload_member(type, payload, "record_id").error();
      EXPECT_EQ(value, "Invalid " + std::string(type) + " payload: JSON nested deeper than 512 levels");
    }
  }
}

TEST(Payloads, TranscribeReadsTheRawItemBeforeTheAudioPath) {
  auto both = read_transcribe_payload(transcribe_payload("/a.wav", "r", "rec"));
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->raw_item_id, "r");
  EXPECT_EQ(both->audio_path, "/a.wav");
  EXPECT_EQ(read_transcribe_payload(R"({"recording_id":"x"})").error(), "Missing raw_item_id in transcribe payload");
  EXPECT_EQ(read_transcribe_payload(R"({"raw_item_id":"r","audio_path":1})").error(),
            "Missing audio_path in transcribe payload");
}

}  // namespace
}  // namespace velmarin::jobs
