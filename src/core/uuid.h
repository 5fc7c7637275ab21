#pragma once

#include <string>

namespace velmarin {

// A random version-4 UUID in lowercase hyphenated form (36 characters).
std::string new_uuid_v4();

}  // namespace velmarin
