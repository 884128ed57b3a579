// The ending picture, shown once after the last level is won.
#include "base/ko_log.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int ENDGAME_MIN_TICKS = 20000;  // lifts during the first two seconds are ignored
constexpr Fixed FULL_VOLUME = 0x10000;    // music volume 1.0

}  // namespace

int run_endgame() {
    ko_log(LOG_PROGRESS, "screen: endgame");
    endgame_seen = 1;
    PackResource* picture = packsys->getres(fourcc("IMAG"), "Endgame");
    if (!picture) return SCREEN_MISSING;
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music_End"));
    ko_midi_setvolume(FULL_VOLUME);
    packsys->getobj(picture);
    input_clear();
    frame_ticks();
    int elapsed = 0;
    for (;;) {
        elapsed += frame_ticks();
        draw_image("Endgame", 0, 0, BLIT_COPY);
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if ((kind == INPUT_UP || key_go(kind, x)) && elapsed > ENDGAME_MIN_TICKS) {
                forward_quit(quit);
                return 1;
            }
        }
        if (quit) {
            // The chain unwinds to the title, which stays up after the endgame; the
            // quit message goes back on the queue so that the title ends the game.
            plat_post_quit();
            return -1;
        }
    }
}
