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

// Answers the message `text` as a page posted it: `deliver` gets the reply
// (a success or an error reply with the call's id), once, on any thread.
// A message that cannot be read is answered with kMalformedMessage when its
// id can be found, and dropped otherwise.
void answer_page_message(const std::string& text, const commands::CommandContext& context,
                         std::function<void(OrderedJson reply)> deliver);

}  // namespace velmarin::shell
