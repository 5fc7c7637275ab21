#include "worker/chat_retention.h"

#include "core/log.h"

namespace velmarin::worker {

void run_chat_retention_loop(db::Database& db, Clock& clock, std::stop_token stop) {
  do {
    if (auto removed = db.delete_expired_chat_threads(); !removed) {
      log_error("Chat", "Could not remove old chat threads: " + removed.error());
    }
  } while (clock.sleep_for(std::chrono::hours(24), stop));
}

}  // namespace velmarin::worker
