// Placeholder until the save lands.
#include "platform/save.h"
#include <cstdio>
namespace qv {
std::string backup_name(const std::string& source) {
    size_t slash = source.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = source.find('.', base);
    return (dot == std::string::npos ? source : source.substr(0, dot)) + ".BAK";
}
SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name) {
    work.sync();
    work.close();
    std::string bak = backup_name(source_name);
    std::remove(bak.c_str());
    std::rename(source_name.c_str(), bak.c_str());
    if (std::rename(work_name.c_str(), source_name.c_str()) != 0) return {false, "rename"};
    return {true, ""};
}
}  // namespace qv
