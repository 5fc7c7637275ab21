#include "options.h"

#include <charconv>
#include <string_view>

namespace velmarin::ui_server {

std::string usage() {
  return "usage: velmarin-ui-server [--port N] [--token T] [--set key=value]... [--seed FILE] [--capture]\n"
         "\n"
         "Serves the command layer and the built pages on 127.0.0.1 for tests in a real browser.\n"
         "  --port N         listen on port N (0 or none: a free port)\n"
         "  --token T        the token every request must carry (none: a random one)\n"
         "  --set key=value  store a setting before the worker starts (repeatable)\n"
         "  --seed FILE      write the rows of a JSON seed file into the store first\n"
         "  --capture        also run the passive screen and clipboard capture loop\n";
}

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&]() -> Result<std::string_view> {
      if (i + 1 >= argc) return fail(std::string(argument) + " needs a value");
      return std::string_view(argv[++i]);
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--capture") {
      options.capture = true;
    } else if (argument == "--port") {
      auto text = value();
      if (!text) return text.take_error();
      int port = -1;
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
      if (error != std::errc() || end != text->data() + text->size() || port < 0 || port > 65535) {
        return fail("--port needs a number from 0 to 65535, not \"" + std::string(*text) + "\"");
      }
      options.port = port;
    } else if (argument == "--token") {
      auto text = value();
      if (!text) return text.take_error();
      if (text->empty()) return fail("--token needs a non-empty value");
      options.token = std::string(*text);
    } else if (argument == "--seed") {
      auto text = value();
      if (!text) return text.take_error();
      options.seed = std::string(*text);
    } else if (argument == "--set") {
      auto text = value();
      if (!text) return text.take_error();
      const auto equals = text->find('=');
      if (equals == std::string_view::npos || equals == 0) {
        return fail("--set needs key=value, not \"" + std::string(*text) + "\"");
      }
      options.settings.emplace_back(std::string(text->substr(0, equals)), std::string(text->substr(equals + 1)));
    } else {
      return fail("unknown argument \"" + std::string(argument) + "\"");
    }
  }
  return options;
}

}  // namespace velmarin::ui_server
