// The "midimap" converter: the instrument map source (assets/instruments/midimap.txt)
// becomes the game's MIDI map script. Each program names an instrument recipe; the
// script gets the instrument's sample name and, for looped recipes, "repeat" with the
// loop points that the recipe renders, so the two can never disagree.
#include <cstdlib>
#include <sstream>

#include "audio_recipe.h"
#include "pakbuild.h"

// Each non-empty line must be "program<N> <instrument>", with N one to three digits no greater
// than 127, each program used once and the name only a-z, 0-9 and _; the first bad line sets the
// error and returns -1, leaving out untouched, otherwise out gets the entries in file order.
int read_instrument_map(const std::string& path, const std::string& text, std::vector<InstrumentMapEntry>* out,
                        std::string* error) {
    std::vector<InstrumentMapEntry> entries;
    std::vector<std::string> lines = audio_lines(text);
    // Marks programs already mapped; program is checked against 127 before it indexes this array.
    bool used[128] = {};
    for (size_t i = 0; i < lines.size(); i++) {
        int line = int(i) + 1;
        std::vector<std::string> w = audio_words(lines[i]);
        if (w.empty()) continue;
        // A first word of seven characters or fewer leaves digits empty, so a bare "program" fails
        // below; "program042" gives digits "042" and program 42.
        const std::string digits = w[0].size() > 7 ? w[0].substr(7) : "";
        bool number = !digits.empty() && digits.size() <= 3 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
        if (w[0].compare(0, 7, "program") != 0 || !number || w.size() != 2) {
            *error = audio_error(path, line, "expected 'program<N> <instrument>'");
            return -1;
        }
        int program = std::atoi(digits.c_str());
        if (program > 127) {
            *error = audio_error(path, line, "program number above 127");
            return -1;
        }
        // "program42" and "program042" both land on 42, so the second is reported as mapped twice,
        // named by its digits as written.
        if (used[program]) {
            *error = audio_error(path, line, "program " + digits + " mapped twice");
            return -1;
        }
        if (w[1].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
            *error = audio_error(path, line, "instrument names use a-z, 0-9 and _ only");
            return -1;
        }
        used[program] = true;
        entries.push_back({line, program, w[1]});
    }
    // A file of only blank lines is rejected, with the error placed at the last line.
    if (entries.empty()) {
        *error = audio_error(path, int(lines.size()), "no programs");
        return -1;
    }
    *out = entries;
    return 0;
}

namespace {

// Reads the map, then each instrument's recipe, and writes one CRLF line per program in map order,
// closed by "[end]"; any read or parse failure returns -1 with no payload.
int convert_midimap(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    std::vector<uint8_t> bytes;
    if (read_file(job_source_path(job), &bytes, error) != 0) return -1;
    std::vector<InstrumentMapEntry> entries;
    if (read_instrument_map(job_source_path(job), std::string(bytes.begin(), bytes.end()), &entries, error) != 0) return -1;
    std::ostringstream script;
    script << "; MIDI map: program = instrument sample [repeat loop-start loop-end]\r\n";
    for (const InstrumentMapEntry& e : entries) {
        std::string recipe_path = "instruments/" + e.instrument + ".ins";
        std::vector<uint8_t> text;
        if (read_file(job_asset_path(job, recipe_path), &text, error) != 0) {
            *error = audio_error(job_source_path(job), e.line, *error);
            return -1;
        }
        Recipe recipe;
        if (parse_recipe(job_asset_path(job, recipe_path), std::string(text.begin(), text.end()), &recipe, error) != 0) return -1;
        // Both start at 0, so only a positive loop_end from the recipe adds the repeat clause.
        int loop_start = 0, loop_end = 0;
        recipe_loop_points(recipe, &loop_start, &loop_end);
        script << "program" << e.program << " = ins_" << e.instrument;
        if (loop_end > 0) script << " repeat " << loop_start << " " << loop_end;
        script << "\r\n";
    }
    script << "[end]\r\n";
    std::string s = script.str();
    payload->assign(s.begin(), s.end());
    return 0;
}

}  // namespace

PAKBUILD_CONVERTER("midimap", "SCRP", convert_midimap);
