// tazzle in the browser: the page (index.html and page.js) runs this once the
// pack is fetched and the player's files are read from IndexedDB. The page
// address picks what runs: the game, a level from a link (index.html#level=CODE),
// or the level workshop (workshop.html).
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "platform/web/web.h"
#include "shell/shell.h"

namespace {

// A new file's permissions, as on a desktop: the runtime starts with a mask that takes every bit
// away, so a file given "the mode a plain create would" could not be opened again.
constexpr mode_t FILE_MASK = 022;

// What Module.web.pageMode() says the page runs; anything else is the game.
constexpr int PAGE_LEVEL = 1;  // a #level= link
constexpr int PAGE_WORKSHOP = 2;

// The game starts; 1 when the page asks for the virtual clock.
EM_JS(int, js_game_starts, (), {
    Module.web.started = true;
    performance.mark && performance.mark('tazzle-main');
    Module.web.marks.main = performance.now();
    return Module.web.virtualClock ? 1 : 0;
});
EM_JS(void, js_game_ended, (int status), { Module.web.ended(status); });
// A page has nowhere to return to: the ended game waits here, and nothing unwinds through the page.
EM_ASYNC_JS(void, js_stay, (), { await Module.web.forever(); });
EM_JS(int, js_page_mode, (), { return Module.web.pageMode(); });
// The level code of the link, at most room - 1 bytes of it (a longer one is cut, and refused as too long).
EM_JS(void, js_level_code, (char* out, int room), { stringToUTF8(Module.web.levelCode(), out, room); });
// The player chose the game after winning a linked level.
EM_JS(void, js_go_to_game, (), { Module.web.goToGame(); });
// The link's level could not be played; the reason went to the error output.
EM_JS(void, js_level_refused, (), { Module.web.levelRefused(); });

// Plays the link's level; then the page goes to the game, says why the level was refused, or ends.
void play_link() {
    std::string code(64 * 1024, '\0');
    js_level_code(&code[0], int(code.size()));
    code.resize(std::char_traits<char>::length(code.c_str()));
    const int result = app_entry_level(code.c_str(), true);
    if (result == LEVEL_TO_GAME) {
        js_go_to_game();
    } else if (result == 1) {
        js_level_refused();
    } else {
        js_game_ended(result);
    }
}

}  // namespace

int main() {
    umask(FILE_MASK);
    if (js_game_starts()) web_use_virtual_clock();
    quit_returns_to_title = true;  // a page cannot close itself
    const int mode = js_page_mode();
    if (mode == PAGE_LEVEL) {
        play_link();
    } else {
        js_game_ended(mode == PAGE_WORKSHOP ? web_workshop_entry() : app_entry());
    }
    js_stay();
    return 0;
}
