// The "sfx" and "instrument" converters: a sound recipe rendered to a "SAMP" payload.
// Instruments are recipes too; their loop points go into the MIDI map (audio_midimap.cpp).
#include "audio_recipe.h"
#include "pakbuild.h"

namespace {

int convert_recipe(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    std::vector<uint8_t> bytes;
    if (read_file(job_source_path(job), &bytes, error) != 0) return -1;
    Recipe recipe;
    if (parse_recipe(job_source_path(job), std::string(bytes.begin(), bytes.end()), &recipe, error) != 0) return -1;
    RenderedSound sound;
    if (render_recipe(recipe, &sound, error) != 0) return -1;
    *payload = samp_payload(sound.data);
    return 0;
}

int convert_sfx(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    return convert_recipe(job, payload, error);
}

int convert_instrument(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    return convert_recipe(job, payload, error);
}

}  // namespace

PAKBUILD_CONVERTER("sfx", "SAMP", convert_sfx);
PAKBUILD_CONVERTER("instrument", "SAMP", convert_instrument);
