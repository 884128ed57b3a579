// The "level" converter: a level source (assets/levels/levelNN.txt) becomes
// the "OOID" payload the game loads as "level2_N". The "cuts" converter takes
// the same source's recorded solution into the "CUTS" resource "cuts2_N".
#include "levelsrc/level_format.h"
#include "pakbuild.h"

namespace {

int convert_level(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    Level level;
    if (level_parse_file(job_source_path(job), &level, error) != 0) return -1;
    *payload = level_compile(level);
    return 0;
}

int convert_cuts(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    Level level;
    if (level_parse_file(job_source_path(job), &level, error) != 0) return -1;
    *payload = level_solution_payload(level);
    return 0;
}

}  // namespace

PAKBUILD_CONVERTER("level", "OOID", convert_level);
PAKBUILD_CONVERTER("cuts", LEVEL_SOLUTION_TAG, convert_cuts);
