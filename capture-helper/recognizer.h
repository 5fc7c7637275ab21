#pragma once
// Text recognition of a grey screen image with Tesseract's English model.

#include <optional>
#include <string>
#include <vector>

#include "observations.h"
#include "pixels.h"

namespace velmarin::capture_helper {

// The defaults are Tesseract's own: what a plain TessBaseAPI does with the
// image.
struct RecognizerSettings {
  int page_segmentation = 3;       // tesseract::PageSegMode; 3 is automatic layout
  bool inverted_text_pass = true;  // a second pass over lines as light-on-dark text
  int scale = 1;                   // whole-number upscaling before recognition
  int bands = 1;                   // horizontal bands recognised side by side on threads
};

// The settings the helper uses, chosen by measuring speed and word accuracy
// on screens of text (see bench/ocr_bench).
RecognizerSettings screen_settings();

struct RecognizerOutcome {
  std::vector<Observation> lines;    // one per recognised text line, in reading order
  std::optional<std::string> error;  // why recognition could not run
};

// Recognises the text lines of `image`. The English data comes from
// $TESSDATA_PREFIX when set, else from Tesseract's built-in location.
RecognizerOutcome recognize_lines(const GreyImage& image, const RecognizerSettings& settings);

}  // namespace velmarin::capture_helper
