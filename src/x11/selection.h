#pragma once
// Reading the text of an X11 selection (CLIPBOARD or PRIMARY).

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace velmarin::x11 {

enum class Selection { clipboard, primary };

enum class SelectionOutcome {
  text,       // the owner gave text (possibly empty)
  no_owner,   // nobody holds the selection
  no_text,    // the owner offers no text form (an image only, say) or refused
  timed_out,  // the owner did not answer within the time limit
};

struct SelectionText {
  SelectionOutcome outcome = SelectionOutcome::no_owner;
  // UTF-8; set exactly when outcome is `text`. An empty string is an owner
  // offering empty text, which is not the same as no text at all.
  std::optional<std::string> text;
  // The owner lists the target "x-kde-passwordManagerHint" among the forms it
  // offers: password managers mark secrets this way.
  bool password_manager_hint = false;
  // The text is only the start of a longer one (see `max_bytes`).
  bool cut = false;
};

inline constexpr std::chrono::milliseconds kDefaultSelectionTimeLimit{2000};

// Asks the selection's owner for its text, as UTF8_STRING when offered and
// as STRING (Latin-1) otherwise, following the INCR protocol for large
// texts. The time limit covers the whole exchange. A null display gives
// `no_owner`. Of a text longer than `max_bytes` only the first `max_bytes`
// (cut at a character boundary) are kept, and an INCR transfer is left
// once they have come, so a huge selection costs no more than the bound.
SelectionText read_selection_text(Display* display, Selection selection,
                                  std::chrono::milliseconds time_limit = kDefaultSelectionTimeLimit,
                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace velmarin::x11
