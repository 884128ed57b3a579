// The fixture pack opened inside the test process, as the game opens its own.
#include "audio/audio.h"
#include "content/content.h"
#include "fixture.h"
#include "gfx/gfx.h"
#include "pack/pack.h"

int open_pack_in_process(const std::string& dir, const std::vector<uint32_t>& extra_types) {
    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    for (uint32_t type : extra_types) packsys->registertype(type, nullptr, nullptr);
    ko_wave_open_offline();  // the sample and song types, for the play session's sounds
    if (packsys->openpack((dir + "/tazzle2.pak").c_str()) != 0) return -1;
    packsys->loadall();
    content_build();
    return 0;
}

void close_pack_in_process() {
    ko_wave_close();
    delete packsys;
    packsys = nullptr;
}
