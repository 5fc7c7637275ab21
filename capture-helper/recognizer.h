#pragma once
// Text recognition of a grey screen image with Tesseract's English model.

#include <optional>
#include <string>
#include <vector>

#include "band_cache.h"
#include "observations.h"
#include "pixels.h"

namespace velmarin::capture_helper {

// The defaults are Tesseract's own: what a plain TessBaseAPI does with the
// image.
struct RecognizerSettings {
  int page_segmentation = 3;       // tesseract::PageSegMode; 3 is automatic layout
  bool inverted_text_pass = true;  // a second pass over lines as light-on-dark text
  int scale = 1;                   // whole-number upscaling before recognition
  bool bands = false;              // cut into bands at the gaps between lines, each read on its own
  int threads = 1;                 // bands recognised side by side
};

// The settings the helper uses, chosen by measuring speed and word accuracy
// on screens of text (see bench/ocr_bench).
RecognizerSettings screen_settings();

// Names the recognition `settings` make: the engine's version, where its
// data comes from and the settings; texts of another recognition are not
// taken from a band cache.
std::string recognition_fingerprint(const RecognizerSettings& settings);

struct RecognizerOutcome {
  std::vector<Observation> lines;    // one per recognised text line, in reading order
  std::optional<std::string> error;  // why recognition could not run
  int bands = 0;                     // bands the image was cut into
  int recognised = 0;                // of them, read by the engine rather than found in the cache
};

// Recognises the text lines of `image`. The English data comes from
// $TESSDATA_PREFIX when set, else from Tesseract's built-in location.
// With a cache, a band whose pixels it knows is not read again: its lines
// are the cache's, which are what reading it gave; the bands read are added
// to it. The lines are the same with or without a cache.
RecognizerOutcome recognize_lines(const GreyImage& image, const RecognizerSettings& settings,
                                  BandCache* cache = nullptr);

}  // namespace velmarin::capture_helper
