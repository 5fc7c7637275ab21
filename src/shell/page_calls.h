#pragma once
// The desktop's answers to the pages' calls that the windows do not answer
// themselves: the command layer's calls, copying text (the desktop owns the
// clipboard, see clipboard.h), and the shell calls that wait on the service
// (the share calls, which run on the shared pool for as long as the HTTP
// client's time limit).

#include <functional>
#include <string>

#include "commands/dispatcher.h"
#include "core/json.h"

namespace velmarin::shell {

// Answers a page's message, already parsed: `deliver` gets the reply (a
// success or an error reply with the call's id), once, on any thread; for
// a call that the command layer runs, on the pool that ran it. A message
// that is no call is answered with kMalformedMessage when it has an id,
// and dropped otherwise.
void answer_page_call(Json message, const commands::CommandContext& context,
                      std::function<void(OrderedJson reply)> deliver);

// The same for the message `text` as a page posted it, parsed on the
// caller's thread; one that cannot be parsed is answered with
// kMalformedMessage when its id can be found.
void answer_page_message(const std::string& text, const commands::CommandContext& context,
                         std::function<void(OrderedJson reply)> deliver);

}  // namespace velmarin::shell
