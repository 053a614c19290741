// Placeholder until the save lands.
#pragma once
#include <string>
#include "platform/files.h"
namespace qv {
struct SaveResult {
    bool ok = false;
    std::string message;
};
std::string backup_name(const std::string& source);
SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name);
}  // namespace qv
