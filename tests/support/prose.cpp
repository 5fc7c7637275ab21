#include "support/prose.h"

#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

namespace velmarin::testing {
namespace {

// Common English words, roughly most frequent first.
constexpr std::string_view kCommonWords[] = {
    "the",       "and",       "to",          "of",         "a",           "in",        "that",       "is",
    "for",       "it",        "we",          "on",         "with",        "this",      "be",         "as",
    "you",       "have",      "are",         "at",         "not",         "but",       "will",       "from",
    "they",      "our",       "was",         "by",         "can",         "all",       "about",      "if",
    "would",     "there",     "their",       "so",         "what",        "which",     "when",       "more",
    "one",       "should",    "need",        "also",       "team",        "just",      "been",       "some",
    "time",      "could",     "how",         "into",       "than",        "then",      "them",       "these",
    "other",     "new",       "after",       "before",    "because",     "while",     "still",      "where",
    "work",      "people",    "week",        "first",      "last",        "next",      "back",       "only",
    "over",      "most",      "make",        "like",       "know",        "think",     "take",       "see",
    "come",      "want",      "look",        "use",        "find",        "give",      "tell",       "call",
    "keep",      "start",     "show",        "hear",       "play",        "move",      "live",       "believe",
    "bring",     "happen",    "write",       "provide",    "sit",         "stand",     "lose",       "pay",
    "meet",      "include",   "continue",    "set",        "learn",       "change",    "lead",       "understand",
    "watch",     "follow",    "stop",        "create",     "speak",       "read",      "allow",      "add",
    "spend",     "grow",      "open",        "walk",       "win",         "offer",     "remember",   "love",
    "consider",  "appear",    "buy",         "wait",       "serve",       "die",       "send",       "expect",
    "build",     "stay",      "fall",        "cut",        "reach",       "kill",      "remain",     "suggest",
    "raise",     "pass",      "sell",        "require",    "report",      "decide",    "pull",       "receive",
    "agree",     "explain",   "hope",        "develop",    "carry",       "break",     "thank",      "ask",
    "plan",      "budget",    "review",      "meeting",    "roadmap",     "design",    "launch",     "customer",
    "invoice",   "travel",    "hiring",      "feedback",   "sprint",      "release",   "contract",   "pricing",
    "support",   "backlog",   "quarter",     "project",    "problem",     "question",  "answer",     "number",
    "system",    "program",   "company",     "group",      "market",      "service",   "product",    "office",
    "morning",   "evening",   "afternoon",   "minute",     "hour",        "month",     "year",       "today",
    "tomorrow",  "yesterday", "early",       "late",       "hard",        "easy",      "small",      "large",
    "good",      "great",     "little",      "long",       "high",        "low",       "right",      "wrong",
    "different", "important", "possible",    "available",  "clear",       "simple",    "whole",      "ready",
    "several",   "many",      "few",         "every",      "each",        "both",      "either",     "another",
    "such",      "same",      "own",         "very",       "really",      "quite",     "almost",     "already",
    "always",    "never",     "often",       "sometimes",  "usually",     "perhaps",   "probably",   "certainly",
    "again",     "away",      "here",        "now",        "well",        "even",      "once",       "soon",
    "data",      "report",    "document",    "draft",      "version",     "screen",    "browser",    "server",
    "database",  "query",     "index",       "record",     "search",      "result",    "error",      "message",
    "email",     "thread",    "channel",     "calendar",   "schedule",    "deadline",  "priority",   "estimate",
    "revenue",   "cost",      "price",       "discount",   "order",       "shipping",  "delivery",   "warehouse",
    "account",   "password",  "login",       "profile",    "setting",     "option",    "feature",    "issue",
    "ticket",    "bug",       "fix",         "test",       "build",       "deploy",    "branch",     "commit",
    "note",      "idea",      "decision",    "summary",    "detail",      "example",   "reason",     "point",
    "house",     "room",      "door",        "window",     "table",       "chair",     "kitchen",    "garden",
    "city",      "country",   "street",      "road",       "train",       "car",       "flight",     "hotel",
    "family",    "friend",    "child",       "parent",     "brother",     "sister",    "mother",     "father",
    "water",     "coffee",    "lunch",       "dinner",     "breakfast",   "food",      "weather",    "rain",
    "history",   "story",     "book",        "music",      "picture",     "letter",    "word",       "language",
    "health",    "doctor",    "school",      "student",    "teacher",     "class",     "course",     "lesson",
    "money",     "bank",      "tax",         "insurance",  "loan",        "payment",   "salary",     "budget",
    "interest",  "risk",      "chance",      "effort",     "progress",    "success",   "failure",    "mistake",
    "carefully", "quickly",   "slowly",      "finally",    "suddenly",    "recently",  "currently",  "exactly",
    "agreement", "proposal",  "negotiation", "partner",    "vendor",      "supplier",  "client",     "stakeholder",
    "analysis",  "research",  "experiment",  "measurement", "performance", "quality",  "security",   "privacy",
    "migration", "upgrade",   "outage",      "incident",   "rollback",    "monitor",   "alert",      "dashboard",
    "presentation", "slide",  "agenda",      "minutes",    "action",      "owner",     "follow-up",  "status",
    "approve",   "reject",    "confirm",     "cancel",     "postpone",    "prepare",   "organise",   "arrange",
    "compare",   "measure",   "improve",     "reduce",     "increase",    "replace",   "remove",     "update",
    "through",   "between",   "against",     "without",    "within",      "during",    "under",      "above",
    "around",    "across",    "behind",      "beyond",     "toward",      "despite",   "although",   "unless",
};

// People's names, each in about one record in a hundred or fewer.
constexpr std::string_view kNames[] = {
    "Abernathy", "Bellweather", "Castellano", "Delacroix", "Ekwueme",    "Fairbanks",  "Galloway",   "Hendricks",
    "Ingersoll", "Jablonski",   "Kowalczyk",  "Lindqvist", "Montgomery", "Nakamura",   "Okonkwo",    "Pemberton",
    "Quintero",  "Rasmussen",   "Sinclair",   "Thornbury", "Underwood",  "Valentini",  "Whitfield",  "Yamamoto",
    "Zimmerman", "Ashworth",    "Blackwood",  "Cavendish", "Drummond",   "Eastwood",   "Fitzgerald", "Greenleaf",
    "Hawthorne", "Iglesias",    "Jorgensen",  "Kingsley",  "Lockhart",   "Marchetti",  "Northcott",  "Oyelaran",
    "Priya",     "Quentin",     "Rosalind",   "Svetlana",  "Tobias",     "Ulrike",     "Vikram",     "Wilhelmina",
    "Xiomara",   "Yusuf",       "Zofia",      "Anneliese", "Bartholomew", "Cordelia",  "Desmond",    "Esperanza",
    "Florian",   "Gwendolyn",   "Horatio",    "Isadora",
};

// Misspellings of common words, each in about one record in a hundred.
constexpr std::string_view kMisspellings[] = {
    "seperate",  "definately", "occured",     "untill",    "wich",      "tommorow",  "adress",   "beleive",
    "goverment", "enviroment", "accomodate",  "begining",  "calender",  "commited",  "existance", "foriegn",
    "garantee",  "harrass",    "independant", "judgement", "neccessary", "occassion", "persue",  "reccomend",
    "refered",   "succesful",  "truely",      "wierd",     "arguement", "buisness",
};

constexpr int kOneWordInForNames = 400;
constexpr int kOneWordInForMisspellings = 1000;

// Zipf-like weights over the common words: the first few dominate, the
// last are rare, as in English.
std::vector<double> common_weights() {
  std::vector<double> weights;
  for (std::size_t rank = 0; rank < std::size(kCommonWords); ++rank) {
    weights.push_back(1.0 / std::pow(static_cast<double>(rank) + 2.7, 0.9));
  }
  return weights;
}

template <std::size_t N>
int last_of(const std::string_view (&)[N]) {
  return static_cast<int>(N) - 1;
}

}  // namespace

ProseWriter::ProseWriter(std::uint64_t seed) : random_(seed) {
  const std::vector<double> weights = common_weights();
  common_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
}

std::string ProseWriter::word() {
  if (between(1, kOneWordInForNames) == 1) return std::string(kNames[between(0, last_of(kNames))]);
  if (between(1, kOneWordInForMisspellings) == 1) {
    return std::string(kMisspellings[between(0, last_of(kMisspellings))]);
  }
  return std::string(kCommonWords[common_(random_)]);
}

std::string ProseWriter::text(int fewest, int most) {
  const int count = between(fewest, most);
  std::string text;
  int left_in_sentence = 0;
  for (int i = 0; i < count; ++i) {
    std::string next = word();
    if (left_in_sentence == 0) {
      if (i > 0) text += ". ";
      left_in_sentence = between(6, 22);
      next[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(next[0])));
    } else {
      text += between(1, 12) == 1 ? ", " : " ";
    }
    text += next;
    --left_in_sentence;
  }
  return count > 0 ? text + "." : text;
}

}  // namespace velmarin::testing
