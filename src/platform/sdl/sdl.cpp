// The desktop backend on SDL2: one window showing the 240x320 frame at an
// integer scale, mouse and touch as the stylus, SDL's audio device.
#include "platform/sdl/sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/ko_log.h"
#include "paths/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/game_icon.h"
#include "platform/platform.h"

namespace {

constexpr int FRAME_PIXELS = PLAT_SCREEN_W * PLAT_SCREEN_H;
constexpr int TITLE_BAR_ALLOWANCE = 32;  // room left for the window's decorations
constexpr uint64_t SPIN_PER_SECOND = 5000;  // the last 1/5000 s (0.2 ms) before a deadline is waited out awake
constexpr uint64_t NO_WAIT_HZ = 400;       // presents quicker than this did not wait for a refresh
constexpr int QUICK_PRESENTS_LIMIT = 30;   // that many in a row: vsync is not there
constexpr int HIDDEN_FRAME_MS = 100;       // a frame nobody can see sleeps this long, or until an event
constexpr int SAVE_QUIET_DIVISOR = 4;      // settings are written once they stayed unchanged a quarter second

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Texture* sharp = nullptr;  // the picture enlarged by whole pixels, before the smooth step
int sharp_step = 0;
int requested_scale = 0;       // from the command line; 0: the remembered one, else the largest that fits
int requested_fullscreen = -1; // from the command line; -1: as remembered
int requested_integer = -1;    // from the command line; -1: as remembered
bool integer_only = false;     // whole multiples only, black bars around
WindowState remembered = {};
std::string remembered_path;
int client_x = 0, client_y = 0;  // where the picture's corner was last seen in a window
bool settings_changed = false;   // the window settings differ from the file's
uint64_t changed_at = 0;         // performance counter at the last change
bool save_warned = false;
bool has_vsync = false;
int quick_presents = 0;        // presents in a row that returned without waiting for a refresh
bool suspended = false;
bool window_visible = true;    // not minimised or hidden; the game's focus messages follow this
bool presented_once = false;   // the window is shown with the first frame
bool presented_this_frame = false;
uint64_t last_present = 0;     // performance counter at the last shown frame
FramePacer pacer = {0, 0, 0};  // deadlines of frames that no vsync paces
uint16_t draw_target[FRAME_PIXELS];
std::deque<PlatMessage> messages;
SDL_FingerID stylus_finger = 0;
bool finger_down = false;

SDL_AudioDeviceID audio_device = 0;
plat_audio_fn audio_fn = nullptr;
void* audio_user = nullptr;
int16_t audio_block[PLAT_AUDIO_BLOCK];
int audio_used = PLAT_AUDIO_BLOCK;  // samples of audio_block already handed to SDL

// Where the frame lands in the renderer's output.
Viewport viewport() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return fit_viewport(w, h, integer_only ? 1 : 0);
}

// The texture the picture is first enlarged into by whole pixels; null when the renderer cannot draw
// into textures (the picture is then enlarged in one nearest-neighbour step).
SDL_Texture* sharp_target(int step) {
    if (sharp && sharp_step == step) return sharp;
    if (sharp) SDL_DestroyTexture(sharp);
    sharp = nullptr;
    sharp_step = 0;
    if (!SDL_RenderTargetSupported(renderer)) return nullptr;
    sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, PLAT_SCREEN_W * step,
                              PLAT_SCREEN_H * step);
    if (!sharp) return nullptr;
    SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
    sharp_step = step;
    return sharp;
}

void render() {
    if (!renderer) return;
    const Viewport v = viewport();
    const SDL_Rect dst = {v.dst.x, v.dst.y, v.dst.w, v.dst.h};
    // Sharp scaling: whole pixels first (nearest neighbour), then one smooth step to the final size,
    // so pixels stay crisp at any size and no row or column is doubled unevenly.
    SDL_Texture* target = v.smooth ? sharp_target(v.step) : nullptr;
    if (target) {
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, target ? target : texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

// Maps a point in renderer output pixels to the 240x320 screen, clamped to it.
void to_screen(double px, double py, int* x, int* y) {
    const FitRect r = viewport().dst;
    int sx = int((px - r.x) * PLAT_SCREEN_W / r.w);
    int sy = int((py - r.y) * PLAT_SCREEN_H / r.h);
    *x = std::max(0, std::min(PLAT_SCREEN_W - 1, sx));
    *y = std::max(0, std::min(PLAT_SCREEN_H - 1, sy));
}

// Window coordinates (mouse) to renderer output pixels; they differ on high-density displays.
void mouse_to_screen(int wx, int wy, int* x, int* y) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    to_screen((wx + 0.5) * ow / std::max(1, ww), (wy + 0.5) * oh / std::max(1, wh), x, y);
}

void finger_to_screen(float fx, float fy, int* x, int* y) {
    int ow = 1, oh = 1;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    to_screen(double(fx) * ow, double(fy) * oh, x, y);
}

bool is_fullscreen() { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void remember_change() {
    settings_changed = true;
    changed_at = SDL_GetPerformanceCounter();
}

// Writes the window settings: the frame's corner, since a window manager that decorates the window
// puts the frame's corner where a window is asked to be (the picture's corner would creep down by
// the title bar at every start).
void write_settings() {
    if (window && remembered.has_position) {
        // Fullscreen has no decorations: the ones seen in a window stay.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (!is_fullscreen() && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
            remembered.has_borders = 1;
            remembered.border_left = left;
            remembered.border_top = top;
            remembered.border_right = right;
            remembered.border_bottom = bottom;
        }
        remembered.x = client_x - (remembered.has_borders ? remembered.border_left : 0);
        remembered.y = client_y - (remembered.has_borders ? remembered.border_top : 0);
    }
    settings_changed = false;
    if (window_state_save(remembered_path, remembered) != 0 && !remembered_path.empty() && !save_warned) {
        save_warned = true;
        ko_log(LOG_WARNING, "cannot write %s", remembered_path.c_str());
    }
}

void toggle_fullscreen() {
    SDL_SetWindowFullscreen(window, is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    remembered.fullscreen = is_fullscreen() ? 1 : 0;
    remember_change();
    render();
}

void push(int message, int x, int y) { messages.push_back(PlatMessage{message, x, y}); }

// Keeps what the window looks like in a window, to be remembered even from fullscreen.
void track_window(const SDL_WindowEvent& w) {
    if (is_fullscreen() || !window_visible) return;
    if (w.event == SDL_WINDOWEVENT_MOVED) {
        remembered.has_position = 1;
        client_x = w.data1;
        client_y = w.data2;
        remember_change();
    } else if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED || w.event == SDL_WINDOWEVENT_RESIZED) {
        const int scale = std::min(w.data1 / PLAT_SCREEN_W, w.data2 / PLAT_SCREEN_H);
        remembered.scale = std::max(1, scale);
        remember_change();
    }
}

// The PLAT_KEY_ code of an SDL key, or 0 for a key the game has no use for.
int plat_key(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + int(sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + int(sym - SDLK_0);
    switch (sym) {
    case SDLK_BACKSPACE: return PLAT_KEY_BACKSPACE;
    case SDLK_TAB: return PLAT_KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return PLAT_KEY_RETURN;
    case SDLK_ESCAPE: return PLAT_KEY_ESCAPE;
    case SDLK_SPACE: return PLAT_KEY_SPACE;
    case SDLK_LEFT: return PLAT_KEY_LEFT;
    case SDLK_UP: return PLAT_KEY_UP;
    case SDLK_RIGHT: return PLAT_KEY_RIGHT;
    case SDLK_DOWN: return PLAT_KEY_DOWN;
    case SDLK_DELETE: return PLAT_KEY_DELETE;
    case SDLK_F1: return PLAT_KEY_F1;
    default: return 0;
    }
}

// Turns one SDL event into the window messages it means (a minimised window: two; typed text: one a
// character); fullscreen, redraws and the window's remembered place the backend handles itself.
void translate(const SDL_Event& e) {
    int x = 0, y = 0;
    switch (e.type) {
    case SDL_QUIT:
        push(MSG_DESTROY, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        // The game's focus follows what the player can see: a window behind another one's keyboard
        // focus still shows every frame; a minimised or hidden one shows none, and a level pauses.
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            if (window_visible && presented_once) {
                window_visible = false;
                push(MSG_KILLFOCUS, 0, 0);
                push(MSG_PAUSE_REQUEST, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!window_visible) {
                window_visible = true;
                push(MSG_SETFOCUS, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (presented_once) render();
            break;
        default:
            break;
        }
        track_window(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode sym = e.key.keysym.sym;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
        if (sym == SDLK_F11 || (enter && alt)) {  // the window's own keys: fullscreen
            if (e.type == SDL_KEYDOWN && !e.key.repeat) toggle_fullscreen();
            break;
        }
        const int code = plat_key(sym);
        if (code == 0) break;
        // Held keys repeat only where a repeat means something: erasing, moving, going round the ropes.
        const bool repeats = code == PLAT_KEY_BACKSPACE || code == PLAT_KEY_TAB || code == PLAT_KEY_LEFT ||
                             code == PLAT_KEY_RIGHT || code == PLAT_KEY_UP || code == PLAT_KEY_DOWN;
        if (e.type == SDL_KEYDOWN && e.key.repeat && !repeats) break;
        int mods = 0;
        if (e.key.keysym.mod & KMOD_SHIFT) mods |= PLAT_MOD_SHIFT;
        if (alt) mods |= PLAT_MOD_ALT;
        if (e.key.keysym.mod & KMOD_CTRL) mods |= PLAT_MOD_CTRL;
        push(e.type == SDL_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, code, mods);
        break;
    }
    case SDL_TEXTINPUT:
        for (const char* c = e.text.text; *c; ++c)
            if (*c >= 32 && *c <= 126) push(MSG_CHAR, *c, 0);  // other characters are not on the keyboard
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        mouse_to_screen(e.button.x, e.button.y, &x, &y);
        if (e.button.button == SDL_BUTTON_RIGHT && e.type == SDL_MOUSEBUTTONDOWN) push(MSG_RBUTTONDOWN, x, y);
        if (e.button.button != SDL_BUTTON_LEFT) break;
        push(e.type == SDL_MOUSEBUTTONDOWN ? MSG_LBUTTONDOWN : MSG_LBUTTONUP, x, y);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        mouse_to_screen(e.motion.x, e.motion.y, &x, &y);
        // A mouse moving with no button down points at things; with the left one down, it is the stylus.
        push((e.motion.state & SDL_BUTTON_LMASK) ? MSG_MOUSEMOVE : MSG_HOVER, x, y);
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) break;
        push(MSG_MOUSEWHEEL, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y, 0);
        break;
    case SDL_FINGERDOWN:
        if (finger_down) break;  // one stylus: later fingers are ignored
        finger_down = true;
        stylus_finger = e.tfinger.fingerId;
        finger_to_screen(e.tfinger.x, e.tfinger.y, &x, &y);
        push(MSG_LBUTTONDOWN, x, y);
        break;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        if (!finger_down || e.tfinger.fingerId != stylus_finger) break;
        finger_to_screen(e.tfinger.x, e.tfinger.y, &x, &y);
        if (e.type == SDL_FINGERUP) finger_down = false;
        push(e.type == SDL_FINGERUP ? MSG_LBUTTONUP : MSG_MOUSEMOVE, x, y);
        break;
    default:
        break;
    }
}

// Sleeps until the next frame's deadline, so a loop without vsync keeps to 60 Hz; only the
// last 0.2 ms is waited out awake, since a sleep may end a little late.
void pace() {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    pacer.frequency = freq;
    const uint64_t due = pacer_next(&pacer, SDL_GetPerformanceCounter());
    const uint64_t spin = freq / SPIN_PER_SECOND;
    for (;;) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (now >= due) return;
        if (due - now > spin) {
            std::this_thread::sleep_for(std::chrono::nanoseconds((due - now - spin) * 1000000000 / freq));
        } else {
            std::this_thread::yield();
        }
    }
}

void audio_callback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int wanted = len / 2;
    while (wanted > 0) {
        if (audio_used == PLAT_AUDIO_BLOCK) {
            audio_fn(audio_block, PLAT_AUDIO_BLOCK, audio_user);
            audio_used = 0;
        }
        const int n = std::min(wanted, PLAT_AUDIO_BLOCK - audio_used);
        std::memcpy(out, audio_block + audio_used, size_t(n) * 2);
        out += n;
        audio_used += n;
        wanted -= n;
    }
}

// The title as the window system can take it: outside a UTF-8 locale, its dashes become hyphens.
std::string displayable_title(const char* title) {
    std::string t = title ? title : "";
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return t;
    const std::string dash = "\u2013";
    for (size_t at = t.find(dash); at != std::string::npos; at = t.find(dash, at + 1)) t.replace(at, dash.size(), "-");
    return t;
}

// The part of each display that windows may take (less panels and docks).
std::vector<FitRect> usable_areas() {
    std::vector<FitRect> areas;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect r = {0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H + TITLE_BAR_ALLOWANCE};
        if (SDL_GetDisplayUsableBounds(d, &r) != 0) SDL_GetDisplayBounds(d, &r);
        areas.push_back(FitRect{r.x, r.y, r.w, r.h});
    }
    return areas;
}

// Points stderr at /dev/null; the descriptor to restore it from, or -1.
int quiet_stderr() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

}  // namespace

// ---------------------------------------------------------------- controls

int sdl_start(int scale, int fullscreen, int integer) {
    requested_scale = scale;
    requested_fullscreen = fullscreen;
    requested_integer = integer;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touch arrives once, as fingers
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const int saved_stderr = quiet_stderr();  // the display probes complain when a display is missing
    const int init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    restore_stderr(saved_stderr);
    if (init != 0) return -1;
    // SDL falls back to a window-less driver when no display answers; that is no display to us,
    // unless someone asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool windowless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!driver || SDL_GetNumVideoDisplays() < 1 || (windowless && !(asked && std::strstr(asked, driver)))) {
        SDL_Quit();
        return -1;
    }
    return 0;
}

void sdl_stop() { SDL_Quit(); }

// ---------------------------------------------------------------- platform contract

int plat_window_create(const char* title) {
    remembered_path = window_state_path();
    window_state_load(remembered_path, &remembered);
    if (requested_integer >= 0) remembered.integer = requested_integer;
    integer_only = remembered.integer != 0;
    if (requested_fullscreen >= 0) remembered.fullscreen = requested_fullscreen;
    const int fullscreen = remembered.fullscreen;
    // The decorations the window manager drew last time; before any were seen, room for a title bar.
    const bool known = remembered.has_borders != 0;
    const int left = known ? remembered.border_left : 0, right = known ? remembered.border_right : 0;
    const int top = known ? remembered.border_top : TITLE_BAR_ALLOWANCE, bottom = known ? remembered.border_bottom : 0;
    // Back on the display that held most of it; else centred on the first display.
    const std::vector<FitRect> areas = usable_areas();
    const int last_scale = std::max(1, remembered.scale);
    const FitRect last_frame = {remembered.x, remembered.y, PLAT_SCREEN_W * last_scale + left + right,
                                PLAT_SCREEN_H * last_scale + top + bottom};
    int display = remembered.has_position ? most_covering(last_frame, areas.data(), int(areas.size())) : -1;
    const bool placed = display >= 0;
    if (!placed) display = 0;
    const FitRect area = areas.empty() ? FitRect{0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H + TITLE_BAR_ALLOWANCE}
                                       : areas[size_t(display)];
    const int asked = requested_scale > 0 ? requested_scale : remembered.scale;
    const WindowFit fit = fit_window(area.w, area.h, TITLE_BAR_ALLOWANCE, asked);
    if (fit.lowered && requested_scale > 0) {
        std::fprintf(stderr, "tazzle: --scale %d does not fit the screen (%dx%d usable); using %d\n", requested_scale,
                     area.w, area.h, fit.scale);
    }
    remembered.scale = fit.scale;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The whole frame stays on the display: a place near an edge is moved in as far as it must.
    const FitRect frame =
        clamp_into(FitRect{remembered.x, remembered.y, fit.width + left + right, fit.height + top + bottom}, area);
    const int x = placed ? frame.x : int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    const int y = placed ? frame.y : int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    client_x = frame.x + left;
    client_y = frame.y + top;
    if (!placed) remembered.has_position = 0;  // the next move says where it is
    window = SDL_CreateWindow(displayable_title(title).c_str(), x, y, fit.width, fit.height, flags);
    if (!window) {
        ko_log(LOG_ERROR, "SDL_CreateWindow: %s", SDL_GetError());
        return -1;
    }
    SDL_SetWindowMinimumSize(window, PLAT_SCREEN_W, PLAT_SCREEN_H);
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(GAME_ICON_RGBA),
                                                               GAME_ICON_SIZE, GAME_ICON_SIZE, 32,
                                                               GAME_ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
        SDL_FreeSurface(icon);
    }
    return 0;
}

void plat_window_raise() {
    if (!window) return;
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

int plat_display_open() {
    if (!window) return -1;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        ko_log(LOG_ERROR, "SDL_CreateRenderer: %s", SDL_GetError());
        return -1;
    }
    SDL_RendererInfo info;
    has_vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, PLAT_SCREEN_W,
                                PLAT_SCREEN_H);
    if (!texture) {
        ko_log(LOG_ERROR, "SDL_CreateTexture: %s", SDL_GetError());
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return -1;
    }
    return 0;
}

void plat_display_close() {
    if (window) {
        // The window's scale, fullscreen state and place, for the next run.
        remembered.fullscreen = is_fullscreen() ? 1 : 0;
        write_settings();
    }
    if (sharp) SDL_DestroyTexture(sharp);
    sharp = nullptr;
    sharp_step = 0;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

uint16_t* plat_begin_draw() { return texture && !suspended ? draw_target : nullptr; }

int plat_end_draw() {
    if (!texture) return -1;
    if (!presented_once) {
        presented_once = true;
        SDL_ShowWindow(window);
    }
    SDL_UpdateTexture(texture, nullptr, draw_target, PLAT_SCREEN_W * 2);
    const bool hidden = (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
    if (!has_vsync || hidden) {
        pace();
    } else {
        pacer.start = 0;  // the display paces; a later frame without it starts a new run
    }
    render();
    const uint64_t now = SDL_GetPerformanceCounter();
    // Some drivers claim vsync and then never wait: after a run of presents far quicker than
    // any display refreshes, pace them ourselves.
    if (has_vsync && last_present != 0 && (now - last_present) * NO_WAIT_HZ < SDL_GetPerformanceFrequency()) {
        if (++quick_presents >= QUICK_PRESENTS_LIMIT) {
            has_vsync = false;
            ko_log(LOG_WARNING, "vsync does not wait; pacing presents to 60 Hz");
        }
    } else {
        quick_presents = 0;
    }
    last_present = now;
    presented_this_frame = true;
    return 0;
}

void plat_suspend() { suspended = true; }
void plat_resume() { suspended = false; }

int plat_peek_message(PlatMessage* out) {
    SDL_Event e;
    while (messages.empty() && SDL_PollEvent(&e)) translate(e);
    if (messages.empty()) {
        // The frame ends here. Nobody sees a minimised window: sleep until an event wakes the game
        // (it is taken in the next frame) or a tenth of a second passes. A frame that showed nothing
        // otherwise still keeps to 60 Hz.
        if (!window_visible) {
            if (SDL_WaitEventTimeout(&e, HIDDEN_FRAME_MS)) translate(e);
        } else if (!presented_this_frame) {
            pace();
        }
        presented_this_frame = false;
        // Written when they change, once a drag has come to rest: a game that is killed keeps them.
        if (settings_changed &&
            SDL_GetPerformanceCounter() - changed_at > SDL_GetPerformanceFrequency() / SAVE_QUIET_DIVISOR)
            write_settings();
        return 0;
    }
    *out = messages.front();
    messages.pop_front();
    return 1;
}

void plat_post_quit() { push(MSG_QUIT, 0, 0); }

int64_t plat_counter() { return int64_t(SDL_GetPerformanceCounter()); }
int64_t plat_frequency() { return int64_t(SDL_GetPerformanceFrequency()); }

void plat_sleep(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
    } else {
        SDL_Delay(Uint32(ms));
    }
}

std::string plat_exe_dir() {
    std::string dir;
    if (char* base = SDL_GetBasePath()) {
        dir = base;
        SDL_free(base);
    }
    if (dir.empty()) dir = "./";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string plat_save_dir() {
    // Decided once a run: where the files are, and whether that folder could be made.
    static const std::string dir = [] {
        const std::string exe = plat_exe_dir();
        std::string d = save_dir_choice(exe, player_files_in(exe), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (d.empty()) {
            std::fprintf(stderr, "tazzle: no folder for the player's files (HOME is not set); nothing will be saved\n");
        } else if (!make_folders(d.substr(0, d.size() - 1))) {
            std::fprintf(stderr, "tazzle: cannot create %s (%s); nothing will be saved\n", d.c_str(),
                         std::strerror(errno));
            d.clear();  // said once here; the saves then skip quietly
        }
        return d;
    }();
    return dir;
}

int plat_audio_open(plat_audio_fn fn, void* user) {
    if (!fn) return -1;
    audio_fn = fn;
    audio_user = user;
    audio_used = PLAT_AUDIO_BLOCK;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = PLAT_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = PLAT_AUDIO_BLOCK;
    want.callback = audio_callback;
    // The sound libraries below SDL print their own complaints when a machine has no sound card;
    // the game runs silent then, so they are kept off the terminal (the reason goes to the log).
    const int saved_stderr = quiet_stderr();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        restore_stderr(saved_stderr);
        ko_log(LOG_WARNING, "no audio: %s", SDL_GetError());
        return -1;
    }
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device
    restore_stderr(saved_stderr);
    if (audio_device == 0) {
        ko_log(LOG_WARNING, "no audio device: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    SDL_PauseAudioDevice(audio_device, 0);
    return 0;
}

void plat_audio_close() {
    if (audio_device == 0) return;
    SDL_CloseAudioDevice(audio_device);  // waits for a running callback
    audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
