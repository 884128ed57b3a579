// tazzle in the browser: the page (index.html and page.js) runs this once the
// pack is fetched and the player's files are read from IndexedDB.
#include <emscripten.h>
#include <sys/stat.h>

#include "platform/web/web.h"
#include "shell/shell.h"

namespace {

// A new file's permissions, as on a desktop: the runtime starts with a mask that takes every bit
// away, so a file given "the mode a plain create would" could not be opened again.
constexpr mode_t FILE_MASK = 022;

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

}  // namespace

int main() {
    umask(FILE_MASK);
    if (js_game_starts()) web_use_virtual_clock();
    quit_returns_to_title = true;  // a page cannot close itself
    const int result = app_entry();
    js_game_ended(result);
    js_stay();
    return result;
}
