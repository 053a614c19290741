// Placeholder until the work copy lands.
#pragma once
#include <functional>
#include <string>
#include "platform/files.h"
namespace qv {
FileHandle make_work_copy(const std::string& source, const std::string& work_name,
                          const std::function<void(int64_t done, int64_t total)>& progress);
}
