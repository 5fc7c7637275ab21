#pragma once
// Keeping the chat history's promise that older threads are removed: the
// desktop and the test server run this on a thread of their own.

#include <stop_token>

#include "core/clock.h"
#include "db/database.h"

namespace velmarin::worker {

// Deletes the chat threads past their retention at once and then every 24
// hours of `clock`, until `stop`. A failed pass is logged and the next day's
// tries again.
void run_chat_retention_loop(db::Database& db, Clock& clock, std::stop_token stop);

}  // namespace velmarin::worker
