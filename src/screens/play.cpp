// The play session: the "Ready" introduction, then the level in real time
// with fixed world steps, rope selection and cutting, and the pause menu.
// An attempt that can no longer be won ends as a lost one does.
// After the third failure in a row on one level the failure screen offers
// "Watch solution", a replay of the level's recorded cuts. A level played from
// its source is looked at once a second and reloaded when it changes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "judge/judge.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "world/world.h"

namespace {

constexpr FourCC TAG_IMAG = fourcc("IMAG");
constexpr FourCC TAG_SAMP = fourcc("SAMP");
constexpr FourCC TAG_MIDI = fourcc("MIDI");
constexpr FourCC TAG_CUTS = fourcc(LEVEL_SOLUTION_TAG);

constexpr int INTRO_TICKS = 40000;      // the whole introduction
constexpr int INTRO_FADE_OUT = 10000;   // old picture and music fade out, then "snd_Ready"
constexpr int INTRO_FADE_IN = 30000;    // the level and its song fade in from here to the end
constexpr int GO_TICKS = 10000;         // "Text_Go" shows for the first second of play
constexpr int STEP_TICKS = 166;         // one world step
constexpr int GRACE_TICKS = 10000;      // taps after the end are taken only after this
constexpr int CLOSE_FADE = 5000;        // the closing fade
constexpr int FULL_LEVEL = 256;         // frame_fade level that leaves the picture as it is
constexpr int VOLUME_PER_LEVEL = 256;   // music volume for one fade level (256 gives 65536)
constexpr int SONG_COUNT = 7;           // level songs "Music_1" to "Music_7"

constexpr int SELECT_LEAD_STEPS = 30;   // a replayed cut's rope is selected half a second before it
constexpr int REPLAY_END_TICKS = 20000; // a replay that has ended closes after two seconds
constexpr int POLL_TICKS = 10000;       // a level source is looked at once a second of frame time
constexpr int CHANGED = 1;              // the introduction stopped because the level source changed
constexpr int RESUMED = -2;             // the pause menu's Resume: play goes on
constexpr int PAUSE_QUIT = -3;          // the pause menu's Quit during a source session

// The "Watch solution" button, and the width text lines may take.
constexpr int HINT_LEFT = 56, HINT_TOP = 176, HINT_RIGHT = 184, HINT_BOTTOM = 200;
constexpr uint16_t BUTTON_EDGE = 0xFFFF;
constexpr int TEXT_WIDTH = SCREEN_W - 8;
constexpr int TEXT_LINE = 10;
constexpr int MAX_ERROR_LINES = 12;

// Failures in a row: the level they happened on (0 a source level) and how many.
int streak_level = -1;
int streak_count = 0;

// The picture a broken level source is shown over.
FrameBuffer broken_picture;

struct Session {
    int level;                      // the pack's level number; 0 for a level source
    PlaySource* source;             // null for a pack level
    int song;                       // 1..7
    int poll_time;                  // frame time since the source was last looked at
    int change;                     // what the last look found (poll's result)
};

// One attempt at the level, from the end of the introduction.
struct Attempt {
    int total = 0;                  // ticks since play began
    int stepped = 0;                // time simulated, a multiple of STEP_TICKS
    int end_time = 0;               // total when the end was first seen
    int selected = -1;              // selected rope slot
    bool replay = false;            // the recorded solution is playing
    bool hint = false;              // "Watch solution" is on the failure screen
    bool broken = false;            // the level source does not compile; play waits
    size_t next_cut = 0;            // the replay's next cut
    std::vector<LevelCut> cuts;     // the player's cuts, or the replay's
    Judge judge{};                  // whether the attempt can still be won
};

int clamp_level(int level) {
    return level < 0 ? 0 : level > FULL_LEVEL ? FULL_LEVEL : level;
}

// The introduction's own message loop: -1 as soon as the quit message is seen.
int take_messages_until_quit() {
    PlatMessage msg;
    while (plat_peek_message(&msg)) {
        if (msg.message == MSG_QUIT) return -1;
        window_proc(msg.message, msg.x, msg.y);
    }
    return 0;
}

void draw_keyed(PackResource* res, int x, int y) {
    const lum_texture* tex = static_cast<const lum_texture*>(packsys->getobj(res));
    if (tex) lum_blit(tex, nullptr, x, y, frame_buffer, SCREEN_W, BLIT_KEY);
}

// Looks at the level source once a second of frame time: true when it changed or broke.
bool source_changed(Session* s, int ticks) {
    if (!s->source || !s->source->poll) return false;
    s->poll_time += ticks;
    if (s->poll_time < POLL_TICKS) return false;
    s->poll_time = 0;
    s->change = s->source->poll(s->source);
    return s->change != 0;
}

int load_world(const Session& s) {
    if (s.source) return world_load_level(0, s.source->level.data(), uint32_t(s.source->level.size()));
    // Levels are numbered from 1; 0 would ask the loader for a caller's buffer.
    return s.level < 1 ? -1 : world_load_level(s.level, nullptr, 0);
}

// The level's recorded solution: the source's own, or the pack's "cuts2_N"; none when absent or damaged.
std::vector<LevelCut> find_solution(const Session& s) {
    if (s.source) return s.source->solution;
    std::vector<LevelCut> cuts;
    char name[32];
    std::snprintf(name, sizeof name, LEVEL_SOLUTION_NAME, s.level);
    PackResource* res = packsys->getres(TAG_CUTS, name);
    if (!res) return cuts;
    std::string error;
    if (level_solution_decode(packsys->getdata(res), res->size, &cuts, &error) != 0)
        ko_log(LOG_ERROR, "%s: %s", name, error.c_str());
    packsys->unloadres(res);
    return cuts;
}

void print_centred(int y, const char* text) {
    font_preset_note();
    const int w = font_width("%s", text);
    font_print((SCREEN_W - (w > 0 ? w : 0)) / 2, y, frame_buffer, "%s", text);
}

void draw_hint_button() {
    shade_box(HINT_LEFT, HINT_TOP, HINT_RIGHT, HINT_BOTTOM);
    for (int x = HINT_LEFT; x < HINT_RIGHT; ++x) {
        frame_buffer[HINT_TOP * SCREEN_W + x] = BUTTON_EDGE;
        frame_buffer[(HINT_BOTTOM - 1) * SCREEN_W + x] = BUTTON_EDGE;
    }
    for (int y = HINT_TOP; y < HINT_BOTTOM; ++y) {
        frame_buffer[y * SCREEN_W + HINT_LEFT] = BUTTON_EDGE;
        frame_buffer[y * SCREEN_W + HINT_RIGHT - 1] = BUTTON_EDGE;
    }
    print_centred(HINT_TOP + 8, keys_shown ? "Watch solution (H)" : "Watch solution");
}

void draw_solution_label() {
    shade_box(80, 4, 160, 20);
    print_centred(8, "SOLUTION");
}

// The source's error over the frozen picture, broken into lines that fit the screen.
void draw_error(const std::string& text) {
    font_preset_note();
    std::vector<std::string> lines(1);
    for (char c : text) {
        std::string next = lines.back() + c;
        if (font_width("%s", next.c_str()) > TEXT_WIDTH && !lines.back().empty()) {
            if (lines.size() == MAX_ERROR_LINES) break;
            lines.push_back(std::string(1, c));
        } else {
            lines.back() = next;
        }
    }
    shade_box(0, 0, SCREEN_W, int(lines.size()) * TEXT_LINE + 8);
    for (size_t i = 0; i < lines.size(); ++i) font_print(4, 4 + int(i) * TEXT_LINE, frame_buffer, "%s", lines[i].c_str());
}

// Fades the starting picture and the title song out, then the level and its song in:
// 0, CHANGED when the level source changed meanwhile, or negative on quit or a missing resource.
int run_introduction(Session* s) {
    ko_log(LOG_PROGRESS, "screen: introduction");
    PackResource* text_ready = packsys->getres(TAG_IMAG, "Text_Ready");
    PackResource* snd_ready = packsys->getres(TAG_SAMP, "snd_Ready");
    if (!text_ready || !snd_ready) return SCREEN_MISSING;
    packsys->getobj(text_ready);
    char song[16];
    std::snprintf(song, sizeof song, "Music_%d", (s->song - 1) % SONG_COUNT + 1);

    std::memcpy(frame_snapshot, frame_buffer, sizeof frame_buffer);
    frame_ticks();
    int intro = 0;
    bool song_started = false;
    bool ready_played = false;
    for (;;) {
        if (intro <= INTRO_FADE_OUT) {
            std::memcpy(frame_buffer, frame_snapshot, sizeof frame_buffer);
            int fade = clamp_level(FULL_LEVEL - intro * FULL_LEVEL / INTRO_FADE_OUT);
            frame_fade(fade);
            ko_midi_setvolume(fade * VOLUME_PER_LEVEL);
        }
        frame_present();
        const int ticks = frame_ticks();
        intro += ticks;
        if (take_messages_until_quit() < 0) return -1;
        // Space or Return skips to play, with the level's song at full volume.
        bool skip = false;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) skip = skip || key_go(kind, x);
        if (skip) {
            if (!song_started) ko_midi_play(packsys->getres(TAG_MIDI, song));
            ko_midi_setvolume(FULL_LEVEL * VOLUME_PER_LEVEL);
            return 0;
        }
        if (source_changed(s, ticks)) {
            if (!song_started) ko_midi_play(packsys->getres(TAG_MIDI, song));
            ko_midi_setvolume(FULL_LEVEL * VOLUME_PER_LEVEL);
            return CHANGED;
        }
        if (intro >= INTRO_TICKS) return 0;
        if (intro <= INTRO_FADE_OUT) continue;
        if (intro > INTRO_FADE_IN) {
            if (!song_started) {
                ko_midi_play(packsys->getres(TAG_MIDI, song));
                song_started = true;
            }
            world_draw(frame_buffer, 0);
            int fade = (intro - INTRO_FADE_IN) * FULL_LEVEL / (INTRO_TICKS - INTRO_FADE_IN);
            if (fade > FULL_LEVEL) fade = FULL_LEVEL;
            frame_fade(fade);
            ko_midi_setvolume(fade * VOLUME_PER_LEVEL);
        }
        if (!ready_played) {
            ko_samp_play(snd_ready);
            ready_played = true;
        }
        draw_keyed(text_ready, 40, 113);
    }
}

// Starts the level again from its first step, for the player or for a replay of cuts; -1 when it
// no longer loads (a changed source the loader refuses is then shown like a compile error).
int restart_attempt(const Session& s, Attempt* a, bool replay, std::vector<LevelCut> cuts) {
    *a = Attempt{};
    if (load_world(s) != 0) {
        if (!s.source) return -1;
        s.source->error = "the level was refused by the loader (see the log)";
        a->broken = true;
        std::memcpy(broken_picture, frame_buffer, sizeof frame_buffer);
        return 0;
    }
    level_outcome = 0;
    a->replay = replay;
    a->cuts = std::move(cuts);
    ko_midi_setvolume(FULL_LEVEL * VOLUME_PER_LEVEL);
    return 0;
}

// Takes what the last look at the source found: a new level, or a broken one.
void take_change(Session* s, Attempt* a) {
    if (s->change > 0) {
        if (s->source->song != s->song) {
            s->song = s->source->song;
            char song[16];
            std::snprintf(song, sizeof song, "Music_%d", (s->song - 1) % SONG_COUNT + 1);
            ko_midi_play(packsys->getres(TAG_MIDI, song));
        }
        if (!a->replay && a->end_time == 0 && !a->cuts.empty() && s->source->ended) s->source->ended(s->source, 0);
        restart_attempt(*s, a, false, {});
        if (streak_level == s->level) streak_count = 0;  // a changed level is a new one to fail at
    } else if (!a->broken) {
        a->broken = true;
        if (a->total == 0) world_draw(frame_buffer, 0);  // broken before play began: the level as it stands
        std::memcpy(broken_picture, frame_buffer, sizeof frame_buffer);
    }
    s->change = 0;
}

// The replay's cuts that are due after the steps run so far, and the selection before each.
void replay_cuts(Attempt* a, PackResource* snd_cut) {
    const int steps = a->stepped / STEP_TICKS;
    while (a->next_cut < a->cuts.size() && a->cuts[a->next_cut].step <= steps) {
        const int rope = a->cuts[a->next_cut].rope;
        if (world_rope(rope)) {
            ko_samp_play(snd_cut);
            world_cut_rope(rope);
        }
        a->selected = -1;
        ++a->next_cut;
    }
    if (a->next_cut >= a->cuts.size() || level_outcome != 0) return;
    const LevelCut& next = a->cuts[a->next_cut];
    const int after_previous = a->next_cut > 0 ? a->cuts[a->next_cut - 1].step + 1 : 0;
    const int from = next.step - SELECT_LEAD_STEPS > after_previous ? next.step - SELECT_LEAD_STEPS : after_previous;
    if (steps >= from && a->selected != next.rope && world_rope(next.rope)) {
        a->selected = next.rope;
        play_click("snd_SelectRope");
    }
}

// The end of an attempt by the player: the failure streak, the hint, and the maker's winning list.
void note_end(const Session& s, Attempt* a) {
    if (streak_level != s.level) {
        streak_level = s.level;
        streak_count = 0;
    }
    streak_count = level_outcome == -1 ? streak_count + 1 : 0;
    if (s.source && s.source->ended) s.source->ended(s.source, level_outcome);
    if (level_outcome == 1 && s.source && s.source->won) s.source->won(s.source, a->cuts);
    a->hint = level_outcome == -1 && streak_count >= HINT_FAILURES && !find_solution(s).empty();
}

// 1 when a tap could pick the rope in that slot: some point along it, on the screen and clear of the
// menu button (and of the scissors while they show), picks it (a lower slot's rope there wins).
bool rope_tappable(int slot, bool scissors_shown) {
    Vec2 a, b;
    if (world_rope_ends(slot, &a, &b) != 0) return false;
    const double ax = a.x / double(FIXED_ONE), ay = a.y / double(FIXED_ONE);
    const double bx = b.x / double(FIXED_ONE), by = b.y / double(FIXED_ONE);
    const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    const int samples = int(length) + 1;  // about one a pixel
    for (int i = 1; i < samples; ++i) {
        const double t = double(i) / samples;
        const int x = int(std::lround(ax + (bx - ax) * t));
        const int y = int(std::lround(ay + (by - ay) * t));
        if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) continue;
        if ((scissors_shown && x > 195 && y > 275) || (x < 36 && y > 285)) continue;
        if (world_pick_rope(x, y) == slot) return true;
    }
    return false;
}

// The next rope a tap could pick after slot `from` (step 1) or before it (step -1), going round;
// -1 when there is none. From -1 the search starts at the first or the last slot.
int cycle_rope(int from, int step) {
    const int count = world.rope_count;
    if (count <= 0) return -1;
    int slot = from < 0 ? (step > 0 ? count - 1 : 0) : from;
    for (int i = 0; i < count; ++i) {
        slot = (slot + step + count) % count;
        if (rope_tappable(slot, from >= 0)) return slot;
    }
    return -1;
}

// One run of the level: 0 restart, 1 won, -1 lost or quit, PAUSE_QUIT (source session), -10.
int play_level(Session* s) {
    ko_log(LOG_PROGRESS, "screen: play");
    static const char* const images[] = {"Text_Go", "Text_Success", "Text_Failure", "Button_Scissors",
                                         "Button_Menu", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    PackResource* rope_selection = packsys->getres(TAG_IMAG, "Rope_Selection");
    if (!rope_selection) return SCREEN_MISSING;
    PackResource* text_go = packsys->getres(TAG_IMAG, "Text_Go");
    PackResource* text_success = packsys->getres(TAG_IMAG, "Text_Success");
    PackResource* text_failure = packsys->getres(TAG_IMAG, "Text_Failure");
    PackResource* button_scissors = packsys->getres(TAG_IMAG, "Button_Scissors");
    PackResource* button_menu = packsys->getres(TAG_IMAG, "Button_Menu");
    PackResource* snd_cut = packsys->getres(TAG_SAMP, "snd_Cut_Rope");
    PackResource* snd_success = packsys->getres(TAG_SAMP, "snd_Success");
    PackResource* snd_die = packsys->getres(TAG_SAMP, "snd_Die");

    frame_ticks();
    if (load_world(*s) != 0) return SCREEN_MISSING;
    level_outcome = 0;
    pause_requested = 0;  // a request from before the level does not concern it
    const int intro = run_introduction(s);
    if (intro < 0) return SCREEN_MISSING;

    input_clear();
    frame_ticks();
    Attempt a;
    if (intro == CHANGED) take_change(s, &a);
    int quit = 0;
    // The pause menu, as the menu button opens it: RESUMED to go on, else the session's result.
    auto pause = [&](int highlight, int keys_first) {
        forward_quit(quit);
        const int choice = run_pause_menu_from(highlight, keys_first);
        pause_requested = 0;  // the player has seen the menu
        if (choice == 0) return RESUMED;
        if (choice == 1) return 0;
        if (choice == 2) {
            fade_out_keeping_quit(CLOSE_FADE);
            return s->source ? PAUSE_QUIT : -1;
        }
        return SCREEN_MISSING;
    };
    for (;;) {
        if (quit) return SCREEN_MISSING;
        const int ticks = frame_ticks();
        if (source_changed(s, ticks)) take_change(s, &a);
        if (a.broken) {
            std::memcpy(frame_buffer, broken_picture, sizeof frame_buffer);
            draw_error(s->source->error);
        } else {
            a.total += ticks;
            while (a.total - a.stepped > STEP_TICKS) {
                if (a.replay) replay_cuts(&a, snd_cut);
                world_step(0);
                a.stepped += STEP_TICKS;
                // An attempt that can no longer be won ends as a lost one does.
                if (level_outcome == 0 && judge_update(&a.judge) != JUDGE_RUNNING) level_outcome = -1;
            }
            if (a.replay) replay_cuts(&a, snd_cut);
            world_draw(frame_buffer, 0);
            if (a.total < GO_TICKS && !a.replay) draw_keyed(text_go, 75, 115);
            if (level_outcome == -1) draw_keyed(text_failure, 12, 115);
            if (level_outcome == 1) draw_keyed(text_success, 25, 115);
            if (level_outcome != 0 && a.end_time == 0) {
                ko_midi_setvolume(0);
                if (level_outcome == 1) ko_samp_play(snd_success);
                if (level_outcome == -1) ko_samp_play(snd_die);
                a.end_time = a.total;
                if (!a.replay) note_end(*s, &a);
            }
            if (a.selected >= 0) {
                Rope* rope = world_rope(a.selected);
                if (!rope) {
                    a.selected = -1;
                } else {
                    draw_keyed(button_scissors, 196, 276);
                    world_draw_rope_selection(rope, frame_buffer, rope_selection);
                }
            }
            if (a.hint) draw_hint_button();
            if (a.replay) draw_solution_label();
        }
        draw_keyed(button_menu, 0, 284);
        frame_present();
        if (pump_messages() < 0) quit = 1;

        if (a.replay && a.end_time != 0 && a.total - a.end_time > REPLAY_END_TICKS) {
            input_clear();
            forward_quit(quit);
            fade_out_keeping_quit(CLOSE_FADE);
            return 0;
        }
        const int since_end = a.total - a.end_time;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            const bool tap = kind == INPUT_DOWN;
            const bool key = kind == INPUT_KEY;
            if (!tap && !key && !keys_page_asked(kind, x)) continue;  // a typed '?' asks for the keys page
            const bool escape = key_pressed(kind, x, PLAT_KEY_ESCAPE);
            if (a.replay) {  // a tap or Esc stops the replay; the level then starts again for the player
                if (!tap && !escape) continue;
                forward_quit(quit);
                fade_out_keeping_quit(CLOSE_FADE);
                return 0;
            }
            // H, or the "Watch solution" button on the failure screen, replays the recorded solution.
            const bool watch = a.hint && tap && since_end > GRACE_TICKS && x >= HINT_LEFT && x < HINT_RIGHT &&
                               y >= HINT_TOP && y < HINT_BOTTOM;
            if ((watch || key_pressed(kind, x, 'H')) && !a.broken) {
                std::vector<LevelCut> solution = find_solution(*s);
                if (solution.empty()) continue;
                play_click("snd_OK");
                if (restart_attempt(*s, &a, true, std::move(solution)) != 0) return SCREEN_MISSING;
                input_clear();
                break;
            }
            if (a.end_time != 0 && !a.broken) {
                // R plays the level again at once. Return plays it again after a failure and goes on
                // to the next level after a win; Space and Esc stand for the tap that closes it.
                if (key_pressed(kind, x, 'R')) {
                    play_click("snd_OK");
                    forward_quit(quit);
                    return 0;
                }
                const bool again = key_pressed(kind, x, PLAT_KEY_RETURN);
                const bool closes = tap || key_go(kind, x) || escape;
                if (closes && since_end > GRACE_TICKS) {
                    forward_quit(quit);
                    fade_out_keeping_quit(CLOSE_FADE);
                    if (again) return level_outcome == 1 ? PLAY_NEXT : 0;
                    return level_outcome;
                }
                continue;
            }
            if (a.selected >= 0 && !a.broken && ((tap && x > 195 && y > 275) || key_go(kind, x))) {  // scissors
                if (world_rope(a.selected)) {
                    ko_samp_play(snd_cut);
                    world_cut_rope(a.selected);
                    const int step = a.stepped / STEP_TICKS;
                    a.cuts.push_back(LevelCut{a.selected, step});
                    if (s->source && s->source->cut) s->source->cut(s->source, a.selected, step);
                    a.selected = -1;
                }
                continue;
            }
            // F1 or ? pauses the level under the keys page.
            const bool keys = keys_page_asked(kind, x) != 0;
            const bool menu_key = escape || key_pressed(kind, x, 'P') || keys;
            if ((tap && x < 36 && y > 285) || menu_key) {
                const int result = pause(menu_key ? 0 : -1, keys);  // opened from the keyboard, Resume is highlighted
                if (result == RESUMED) continue;
                return result;
            }
            if (key_pressed(kind, x, 'R')) {  // Restart, as the pause menu's
                play_click("snd_OK");
                forward_quit(quit);
                return 0;
            }
            if (a.broken) continue;
            if (key_pressed(kind, x, PLAT_KEY_TAB)) {
                // Tab and Shift+Tab go round the ropes a tap could pick, with the tap's sound.
                const int next = cycle_rope(a.selected, (y & PLAT_MOD_SHIFT) ? -1 : 1);
                if (next >= 0) {
                    a.selected = next;
                    play_click("snd_SelectRope");
                }
                continue;
            }
            if (!tap) continue;
            a.selected = world_pick_rope(x, y);
            if (a.selected >= 0) play_click("snd_SelectRope");
        }
        // The player can no longer see the game: a running level waits in the pause menu.
        if (pause_requested && !quit) {
            pause_requested = 0;
            if (a.end_time == 0) {
                const int result = pause(-1, 0);
                if (result != RESUMED) return result;
            }
        }
    }
}

}  // namespace

int run_play_session(PlayerRecord*, int, int level) {
    Session s{level, nullptr, level, 0, 0};
    return play_level(&s);
}

int run_pack_level(PlaySource* level, int streak_key) {
    Session s{streak_key, level, level->song, 0, 0};
    const int result = play_level(&s);
    return result == PAUSE_QUIT ? -1 : result;
}

int run_source_session(PlaySource* source) {
    Session s{0, source, source->song, 0, 0};
    for (;;) {
        // A win, a loss, a restart and the end of a replay all start the level again.
        const int result = play_level(&s);
        // An attempt left before its end; one that ended was told of then.
        if (result == 0 && level_outcome == 0 && source->ended) source->ended(source, 0);
        if (result == PAUSE_QUIT) return 0;
        if (result == 1 && source->leave && source->leave(source)) return 1;
        if (result == SCREEN_MISSING) return SCREEN_MISSING;
    }
}
