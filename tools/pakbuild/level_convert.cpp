// The "level" converter: a level source (assets/levels/levelNN.txt) becomes
// the "OOID" payload the game loads as "level2_N".
#include "level_format.h"
#include "pakbuild.h"

namespace {

int convert_level(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    Level level;
    if (level_parse_file(job_source_path(job), &level, error) != 0) return -1;
    *payload = level_compile(level);
    return 0;
}

}  // namespace

PAKBUILD_CONVERTER("level", "OOID", convert_level);
