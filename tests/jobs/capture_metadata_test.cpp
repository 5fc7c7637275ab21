#include "jobs/capture_metadata.h"

#include <gtest/gtest.h>

namespace velmarin::jobs {
namespace {

TEST(CaptureMetadata, WriterLeavesAbsentMembersOutAndSortsTheRest) {
  EXPECT_EQ(write_capture_metadata({}), "{}");
  EXPECT_EQ(write_capture_metadata(
                {.capture_type = "meeting", .audio_path = "/m/r.wav", .recording_id = "r", .duration_secs = 0}),
            R"({"audio_path":"/m/r.wav","capture_type":"meeting","duration_secs":0,"recording_id":"r"})");
  EXPECT_EQ(write_capture_metadata({.app_name = "Ed \"1\"", .project_id = "p"}),
            R"({"app_name":"Ed \"1\"","project_id":"p"})");
}

TEST(CaptureMetadata, WhatTheWriterWritesReadsBack) {
  const CaptureMetadata all{.capture_type = "meeting",
                            .app_name = "Mail",
                            .source = "services_menu",
                            .project_id = "p-1",
                            .audio_path = "/m/r.wav",
                            .recording_id = "r",
                            .duration_secs = 4'000'000'000};
  const CaptureMetadata read = read_capture_metadata(write_capture_metadata(all));
  EXPECT_EQ(read.capture_type, all.capture_type);
  EXPECT_EQ(read.app_name, all.app_name);
  EXPECT_EQ(read.source, all.source);
  EXPECT_EQ(read.project_id, all.project_id);
  EXPECT_EQ(read.audio_path, all.audio_path);
  EXPECT_EQ(read.recording_id, all.recording_id);
  EXPECT_EQ(read.duration_secs, all.duration_secs);
}

// Metadata written by the front end can be anything.
TEST(CaptureMetadata, ReaderTakesOnlyMembersOfTheirOwnType) {
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> capture_type;
    std::optional<std::string> project_id;
    std::optional<std::uint64_t> duration_secs;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt, std::nullopt},
      {"[1,2]", std::nullopt, std::nullopt, std::nullopt},
      {R"("screen")", std::nullopt, std::nullopt, std::nullopt},
      {R"({"capture_type":7,"project_id":["p"],"duration_secs":"9"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"capture_type":"screen","project_id":null,"duration_secs":-1})", "screen", std::nullopt, std::nullopt},
      {R"({"capture_type":"a","capture_type":"b","project_id":"p","duration_secs":12,"x":{}})", "b", "p", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    const CaptureMetadata read = read_capture_metadata(c.text);
    EXPECT_EQ(read.capture_type, c.capture_type);
    EXPECT_EQ(read.project_id, c.project_id);
    EXPECT_EQ(read.duration_secs, c.duration_secs);
  }
}

TEST(MeetingPlaceholder, WrittenAndRecognisedOnlyInItsOwnForm) {
  EXPECT_EQ(meeting_placeholder(125), "Meeting recording (125 seconds)");
  for (std::uint64_t seconds : {0ull, 7ull, 18446744073709551615ull}) {
    EXPECT_TRUE(is_meeting_placeholder(meeting_placeholder(seconds))) << seconds;
  }
  for (const char* content :
       {"Meeting recording ( seconds)", "Meeting recording (-5 seconds)", "Meeting recording (5 seconds) and then",
        "meeting recording (5 seconds)", "We spoke about the Meeting recording (5 seconds)", ""}) {
    EXPECT_FALSE(is_meeting_placeholder(content)) << content;
  }
}

}  // namespace
}  // namespace velmarin::jobs
