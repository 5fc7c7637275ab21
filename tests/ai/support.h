#pragma once
// The model-client tests' fixture pieces: clients of each provider aimed at
// a fake provider, and a loopback port nobody listens on; stores, log
// capture and app handles come from the test-support library.

#include <gtest/gtest.h>

#include <string>

#include "ai/client.h"
#include "core/constants.h"
#include "fakes/fake_provider.h"
#include "support/log_capture.h"
#include "support/loopback_listener.h"
#include "support/recording_app_handle.h"
#include "support/scoped_environment.h"
#include "support/store.h"

namespace velmarin::ai::test {

using velmarin::testing::FakeProvider;
using velmarin::testing::LogCapture;
using velmarin::testing::RecordingAppHandle;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::TestStore;

inline std::string unreachable_url() {
  return "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
}

inline AiClient server_client(const std::string& url, const std::string& device = "device-1",
                              const std::string& token = "") {
  return AiClient::new_server(url, device, token);
}

inline AiClient groq_client(const std::string& url, const std::string& key = "gsk-test") {
  const ScopedEnvironment groq_here({{kGroqUrlVariable, url}});
  return AiClient::new_groq(key);
}

inline AiClient ollama_client(const std::string& url, const std::string& model = "llama3.2:3b") {
  return AiClient::new_ollama(url, model);
}

// A client of `provider` aimed at `url`.
inline AiClient client_for(AiProvider provider, const std::string& url) {
  switch (provider) {
    case AiProvider::Server: return server_client(url);
    case AiProvider::Groq: return groq_client(url);
    case AiProvider::Ollama: return ollama_client(url);
  }
  return server_client(url);
}

}  // namespace velmarin::ai::test
