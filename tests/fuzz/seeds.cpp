// fuzz_seeds PACK OUT: writes the seed corpora of the fuzz targets into OUT/<target>/:
// the pack whole and one small pack per resource, every image, sample, song, MIDI map
// and level of the pack, fresh settings and player files, and a headless script.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "platform/headless/headless.h"
#include "save/save.h"

namespace {

std::string out_dir;

void write(const std::string& target, const std::string& name, const void* data, size_t size) {
    const std::string dir = out_dir + "/" + target;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// A file name from a resource name: letters, digits, _ - . kept, anything else as _.
std::string file_name(const char* name) {
    std::string s;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        s += ok ? c : '_';
    }
    return s.empty() ? "unnamed" : s;
}

const char SCRIPT[] =
    "# every command once\n"
    "0 tap 120 160\n"
    "100 down 0 0\n"
    "120 move 239 319\n"
    "140 up 239 319\n"
    "200 focus-out\n"
    "300 focus-in\n"
    "400 shot first.frame\n"
    "1000 close\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds PACK OUT\n");
        return 2;
    }
    out_dir = argv[2];
    mkdir(out_dir.c_str(), 0755);
    const std::vector<uint8_t> whole = read_file(argv[1]);
    write("pack", "whole.pak", whole.data(), whole.size());

    packsys = new ko_packsystem();
    static const struct {
        FourCC tag;
        const char* tag_name;
        const char* target;
    } kinds[] = {{fourcc("IMAG"), "IMAG", "image"},
                 {fourcc("SAMP"), "SAMP", "sample"},
                 {fourcc("MIDI"), "MIDI", "midi"},
                 {fourcc("SCRP"), "SCRP", "midimap"},
                 {fourcc("OOID"), "OOID", "level"}};
    for (const auto& k : kinds) packsys->registertype(k.tag, nullptr, nullptr);
    if (packsys->openpack(argv[1]) != 0) {
        std::fprintf(stderr, "fuzz_seeds: cannot open %s\n", argv[1]);
        return 1;
    }
    ko_packparser* pack = packsys->packs[0];
    std::map<FourCC, int> packed;  // small packs written per tag
    for (int i = 0; i < pack->count; ++i) {
        PackResource* res = &pack->records[i];
        const uint8_t* payload = packsys->getdata(res);
        for (const auto& k : kinds) {
            if (res->tag != k.tag) continue;
            write(k.target, file_name(res->name), payload, res->size);
            // A few resources of each kind as packs of their own, to fuzz the pack quickly.
            if (packed[res->tag]++ < 3) {
                ko_packwriter w;
                w.add(res->tag, res->name, payload, res->size);
                write("pack", std::string(k.tag_name) + "_" + file_name(res->name) + ".pak", w.bytes.data(), w.bytes.size());
            }
        }
        packsys->unloadres(res);
    }
    delete packsys;
    packsys = nullptr;

    // Fresh files as the game writes them, and a player further on.
    const std::string save_dir = out_dir + "/save_files";
    mkdir(save_dir.c_str(), 0755);
    headless_set_dir(save_dir);
    settings_load();
    settings_save();
    PlayerRecord record;
    player_load(&record, 0);
    std::snprintf(record.name, sizeof record.name, "Seed Player");
    record.level = 27;
    player_save(&record, 1);
    for (const char* f : {"config.dat", "save.000", "save.001"}) {
        const std::vector<uint8_t> bytes = read_file(save_dir + "/" + f);
        write("save", f, bytes.data(), bytes.size());
        std::remove((save_dir + "/" + f).c_str());
    }
    rmdir(save_dir.c_str());

    write("script", "every_command.script", SCRIPT, sizeof SCRIPT - 1);
    return 0;
}
