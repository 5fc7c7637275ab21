#include "capture/filters.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "core/unicode.h"

namespace velmarin::capture {
namespace {

using namespace std::string_view_literals;

// One character of a UTF-8 text and where it sits.
struct Char {
  char32_t ch;
  std::size_t pos;
  std::size_t len;
};

// Screen text is mostly ASCII: those bytes are characters as they are.
std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> chars;
  chars.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      chars.push_back({lead, pos, 1});
      ++pos;
      continue;
    }
    std::size_t len = std::min(std::max<std::size_t>(unicode::utf8_lead(lead).length, 1), text.size() - pos);
    std::u32string decoded = unicode::decode(text.substr(pos, len));
    if (decoded.size() != 1) len = 1;  // invalid sequence: one byte stands for one character
    chars.push_back({decoded.empty() ? U'\uFFFD' : decoded.front(), pos, len});
    pos += len;
  }
  return chars;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, const std::vector<std::string_view>& parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return contains(text, p); });
}

std::size_t count_non_overlapping(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool is_letter(char32_t ch) { return unicode::is_alphabetic(ch); }

std::size_t letter_count(std::string_view text) {
  std::size_t letters = 0;
  for (const Char& c : chars_of(text)) letters += is_letter(c.ch) ? 1 : 0;
  return letters;
}

const std::vector<std::string_view> kProductiveApps = {
    "google chrome", "chrome", "safari", "firefox", "arc", "brave", "microsoft edge", "edge", "opera", "vivaldi",
    "mail", "outlook", "spark", "airmail", "thunderbird", "notes", "obsidian", "notion", "bear", "craft", "pages",
    "microsoft word", "google docs", "textedit", "slack", "microsoft teams", "zoom", "discord", "telegram", "whatsapp",
    "linear", "jira", "asana", "trello", "clickup", "todoist", "things", "figma", "sketch", "miro",
    // Linux programs in the same roles (browsers, mail, writing, notes, chat).
    "chromium", "epiphany", "falkon", "librewolf", "evolution", "geary", "libreoffice", "abiword", "gedit",
    "gnome-text-editor", "kate", "mousepad", "joplin", "logseq", "mattermost", "element", "signal"};

const std::vector<std::string_view> kSkippedApps = {
    "terminal", "iterm", "warp", "hyper", "alacritty", "kitty", "visual studio code", "code", "xcode", "intellij",
    "android studio", "pycharm", "webstorm", "rustrover", "goland", "clion", "datagrip", "sublime text", "atom",
    "neovim", "vim", "finder", "system preferences", "system settings", "activity monitor", "console", "disk utility",
    "font book", "migration assistant", "bluetooth", "airdrop", "explorer", "task manager", "control panel",
    "registry editor", "device manager", "event viewer", "windows security", "cmd.exe", "powershell",
    "windows terminal", "command prompt", "devenv", "1password", "bitwarden", "lastpass", "dashlane", "keychain access",
    "authy", "google authenticator", "credential manager", "spotify", "music", "vlc", "quicktime player", "iina",
    "podcasts", "tv", "infuse", "plex", "groove music", "movies & tv", "docker desktop", "docker", "parallels desktop",
    "vmware", "app store", "software update", "self service", "microsoft store", "velmarin",
    // Linux password managers, and terminals by the WM_CLASS class each sets
    // (the others' classes contain "terminal").
    "seahorse", "kwalletmanager", "keepassxc", "keepass", "gnome-keyring", "konsole", "xterm", "rxvt", "tilix",
    "terminator", "guake", "yakuake", "wezterm", "kgx", "st-256color", "sakura", "terminology", "mlterm", "termit",
    "eterm", "zutty", "pterm", "cool-retro-term", "tilda"};

const std::vector<std::string_view> kBrowserPhrases = {
    "new tab",       "new window", "incognito",    "private window", "enter passphrase", "chrome available",
    "chrome update", "bookmark",   "reading list", "extensions",     "browse thou"};

const std::vector<std::string_view> kSocialPhrases = {
    "connections", "followers", "following",         "also follow", "like",     "repost",      "comment",
    "share",       "reply",     "reactions",         "comments",    "views",    "impressions", "1st",
    "2nd",         "3rd",       "mutual connection", "promoted",    "sponsored"};

const std::vector<std::string_view> kFurniturePhrases = {"sign in",
                                                         "sign up",
                                                         "log in",
                                                         "log out",
                                                         "sign out",
                                                         "cookie",
                                                         "accept all",
                                                         "reject all",
                                                         "privacy policy",
                                                         "terms of service",
                                                         "terms & conditions",
                                                         "terms of use",
                                                         "cookie policy",
                                                         "ad choices",
                                                         "advertising",
                                                         "help center",
                                                         "get the app",
                                                         "download app",
                                                         "open app",
                                                         "install",
                                                         "update available",
                                                         "notifications",
                                                         "settings",
                                                         "preferences",
                                                         "copyright",
                                                         "all rights reserved",
                                                         "corporation ©",
                                                         "add to cart",
                                                         "buy now",
                                                         "add to bag",
                                                         "free shipping",
                                                         "in stock",
                                                         "wishlist",
                                                         "compare",
                                                         "sold out",
                                                         "checkout",
                                                         "your cart",
                                                         "subscribe",
                                                         "newsletter",
                                                         "unsubscribe",
                                                         "powered by",
                                                         "built with",
                                                         "© 20",
                                                         "skip to content",
                                                         "skip to main",
                                                         "go to",
                                                         "back to top",
                                                         "load more",
                                                         "show more",
                                                         "see all",
                                                         "collapse",
                                                         "expand"};

const std::vector<std::string_view> kShopPhrases = {
    "available", "taken",        "premium", "add to cart",   "buy now",    "register", "renew",  "transfer",
    "in stock",  "out of stock", "sale",    "free shipping", "add to bag", "wishlist", "compare"};

const std::vector<std::string_view> kPriceMarkers = {"$", "\u20AC", "\u00A3", "/yr", "/mo", "per year", "per month"};

const std::vector<std::string_view> kDomainEndings = {
    ".com", ".net", ".org", ".io", ".xyz", ".co", ".dev",  ".app",   ".me",     ".info", ".biz",
    ".us",  ".uk",  ".de",  ".fr", ".in",  ".ai", ".tech", ".store", ".online", ".site", ".club"};

const std::vector<char32_t> kSeparatorChars = {U'|', U'\u2022', U'\u00B7', U'\u203A'};
const std::vector<char32_t> kCurrencyChars = {U'$', U'\u20AC', U'\u00A3'};
const std::vector<std::string_view> kBreadcrumbSeparators = {" > ", " \u203A "};

// The lines of a text split at "\n" (a "\r" before it removed), trimmed,
// empty ones left out.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = unicode::trim(line);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Phase 1: a line cut into sentences at ". X" / "! X" / "? X" (X upper-case)
// and at " | ".
void split_segments(std::string_view line, std::vector<std::string>& segments) {
  std::vector<Char> chars = chars_of(line);
  std::string current;
  auto close = [&] {
    std::string_view trimmed = unicode::trim(current);
    if (!trimmed.empty()) segments.emplace_back(trimmed);
    current.clear();
  };
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Char& c = chars[i];
    current.append(line.substr(c.pos, c.len));
    bool sentence_end = (c.ch == U'.' || c.ch == U'!' || c.ch == U'?') && i + 2 < n && chars[i + 1].ch == U' ' &&
                        unicode::is_uppercase(chars[i + 2].ch);
    if (sentence_end) {
      close();
    } else if (c.ch == U'|' && i > 0 && i + 1 < n && chars[i - 1].ch == U' ' && chars[i + 1].ch == U' ') {
      current.pop_back();
      close();
    }
  }
  close();
}

bool has_domain(std::string_view lower) {
  for (std::string_view ending : kDomainEndings) {
    std::size_t at = lower.find(ending);
    if (at == std::string_view::npos) continue;
    std::size_t after = at + ending.size();
    if (after == lower.size()) return true;
    unsigned char next = static_cast<unsigned char>(lower[after]);
    bool ascii_alnum = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (!ascii_alnum) return true;
  }
  return false;
}

std::size_t count_chars_in(std::string_view text, const std::vector<char32_t>& set) {
  std::size_t count = 0;
  for (const Char& c : chars_of(text)) count += std::find(set.begin(), set.end(), c.ch) != set.end() ? 1 : 0;
  return count;
}

// Phase 2: whether a segment is interface noise rather than content.
bool is_noise_segment(std::string_view s) {
  const std::string lower = unicode::to_lower(s);
  const std::string_view L = lower;
  const std::vector<std::string_view> words = split_words(s);
  const std::size_t W = words.size();

  if (s.size() < 10) return true;
  if (contains(s, "://")) return true;
  if (s.starts_with("www.")) return true;
  if (count_non_overlapping(s, " X ") + count_non_overlapping(s, " x ") >= 2) return true;
  if (contains(L, ".com/") && contains(L, " x ")) return true;
  if (contains_any(L, kBrowserPhrases)) return true;
  if (W < 4) return true;
  if (W <= 14) {
    auto social =
        std::count_if(kSocialPhrases.begin(), kSocialPhrases.end(), [&](std::string_view p) { return contains(L, p); });
    if (social >= 2) return true;
  }
  if (contains_any(L, kFurniturePhrases) && W < 20) return true;
  const std::size_t separators = count_chars_in(s, kSeparatorChars);
  if (separators >= 3 && W < 4 * separators) return true;

  const bool priceish = contains_any(L, kPriceMarkers);
  const bool shop = contains_any(L, kShopPhrases);
  if (has_domain(L) && (priceish || shop)) return true;
  if (shop && priceish && W <= 14) return true;

  const std::size_t chars = unicode::char_count(s);
  if (static_cast<double>(letter_count(s)) / static_cast<double>(chars) < 0.4) return true;
  if (L.starts_with("file ") && contains(L, "edit ")) return true;
  if (s.size() <= 24 && !contains(s, " ")) return true;
  if (s.starts_with("/") && !contains(s, " ")) return true;
  if (s.starts_with("C:\\") || s.starts_with("D:\\")) return true;
  if (contains(s, "Users/") ? s.size() < 60 : (contains(s, "Desktop/") && s.size() < 60)) return true;
  if (count_chars_in(s, kCurrencyChars) >= 2) return true;
  std::size_t crumbs = 0;
  for (std::string_view separator : kBreadcrumbSeparators) crumbs += count_non_overlapping(s, separator);
  if (crumbs >= 2 && W < 15) return true;

  auto wordish = std::count_if(words.begin(), words.end(),
                               [](std::string_view w) { return w.size() >= 3 && letter_count(w) > 0; });
  return wordish < 5;
}

bool is_number_char(char32_t ch) {
  return (ch >= U'0' && ch <= U'9') || ch == U'$' || ch == U'%' || ch == U',' || ch == U'.' || ch == U'\u20AC';
}

// "N" per numeric word, "S" per short word, "W" per other word.
std::string shape_of(std::string_view segment) {
  std::string shape;
  for (std::string_view word : split_words(segment)) {
    std::vector<Char> chars = chars_of(word);
    bool numeric = std::all_of(chars.begin(), chars.end(), [](const Char& c) { return is_number_char(c.ch); });
    shape += numeric ? 'N' : (word.size() < 4 ? 'S' : 'W');
  }
  return shape;
}

// Phase 3: rows of one repeated shape (price lists, tables, feeds) keep
// only their first two.
std::vector<std::string> drop_repeated_shapes(std::vector<std::string> kept) {
  if (kept.size() < 3) return kept;
  std::vector<std::string> shapes;
  std::map<std::string, std::size_t> counts;
  for (const std::string& segment : kept) {
    shapes.push_back(shape_of(segment));
    ++counts[shapes.back()];
  }
  std::string top;
  std::size_t top_count = 0;
  for (const std::string& shape : shapes) {
    if (counts[shape] > top_count) {
      top = shape;
      top_count = counts[shape];
    }
  }
  if (top_count <= 3 || static_cast<double>(top_count) / static_cast<double>(kept.size()) <= 0.3) return kept;
  std::vector<std::string> result;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (shapes[i] == top && ++seen > 2) continue;
    result.push_back(std::move(kept[i]));
  }
  return result;
}

bool is_prose_char(char32_t ch) { return ch == U' ' || ch == U'\'' || is_letter(ch); }

// The most words in one stretch of the text made only of letters, blanks
// and apostrophes.
std::size_t longest_prose_run(std::string_view text) {
  std::size_t best = 0;
  std::size_t start = 0;
  std::vector<Char> chars = chars_of(text);
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i < chars.size() && is_prose_char(chars[i].ch)) continue;
    std::size_t begin = start < chars.size() ? chars[start].pos : text.size();
    std::size_t end = i < chars.size() ? chars[i].pos : text.size();
    best = std::max(best, word_count(text.substr(begin, end - begin)));
    start = i + 1;
  }
  return best;
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (const Char& c : chars_of(text)) {
    if (unicode::is_white_space(c.ch)) {
      if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, c.pos - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = c.pos;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::size_t word_count(std::string_view text) { return split_words(text).size(); }

const std::vector<std::string_view>& productive_apps() { return kProductiveApps; }
const std::vector<std::string_view>& skipped_apps() { return kSkippedApps; }

bool is_productive_app(std::string_view app_name) { return contains_any(unicode::to_lower(app_name), kProductiveApps); }

bool should_skip_app(std::string_view app_name) { return contains_any(unicode::to_lower(app_name), kSkippedApps); }

std::string clean_ocr_text(std::string_view text) {
  std::vector<std::string> segments;
  for (std::string_view line : trimmed_lines(text)) split_segments(line, segments);

  std::vector<std::string> kept;
  for (std::string& segment : segments) {
    std::string_view trimmed = unicode::trim(segment);
    if (!is_noise_segment(trimmed)) kept.emplace_back(trimmed);
  }
  kept = drop_repeated_shapes(std::move(kept));

  std::string joined;
  for (const std::string& segment : kept) {
    if (!joined.empty()) joined += ' ';
    joined += segment;
  }
  return joined;
}

bool is_quality_content(std::string_view text) {
  const std::vector<std::string_view> words = split_words(text);
  const std::size_t W = words.size();
  if (W < 8) return false;

  // Letters are weighed against the word's characters, not its bytes, so
  // that words of any script count alike.
  auto real_words = std::count_if(words.begin(), words.end(), [](std::string_view w) {
    return w.size() >= 3 && letter_count(w) > unicode::char_count(w) / 2;
  });
  if (static_cast<double>(real_words) / static_cast<double>(W) < 0.3) return false;
  if (W >= 30) return true;
  for (std::string_view mark : {". "sv, "? "sv, "! "sv, ": "sv, "\u2014 "sv}) {
    if (contains(text, mark)) return true;
  }
  return contains(text, " - ") || longest_prose_run(text) > 4;
}

std::string extract_delta_text(std::string_view previous, std::string_view current) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view line : trimmed_lines(previous)) {
    if (line.size() >= 5) seen.insert(line);
  }
  std::string delta;
  for (std::string_view line : trimmed_lines(current)) {
    if (line.size() < 5 || seen.contains(line)) continue;
    if (!delta.empty()) delta += '\n';
    delta += line;
  }
  return delta;
}

double text_similarity(std::string_view a, std::string_view b) {
  std::vector<std::string_view> words_a = split_words(a);
  std::vector<std::string_view> words_b = split_words(b);
  std::set<std::string_view> set_a(words_a.begin(), words_a.end());
  std::set<std::string_view> set_b(words_b.begin(), words_b.end());
  if (set_a.empty() && set_b.empty()) return 1.0;
  std::size_t common = 0;
  for (std::string_view word : set_a) common += set_b.contains(word) ? 1 : 0;
  std::size_t all = set_a.size() + set_b.size() - common;
  return static_cast<double>(common) / static_cast<double>(all);
}

}  // namespace velmarin::capture
