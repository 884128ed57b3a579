// tazzle in the browser: the page (index.html and page.js) runs this once the
// pack is fetched and the player's files are read from IndexedDB.
#include <emscripten.h>

#include "platform/web/web.h"
#include "shell/shell.h"

namespace {

// The game starts; 1 when the page asks for the virtual clock.
EM_JS(int, js_game_starts, (), {
    Module.web.started = true;
    return Module.web.virtualClock ? 1 : 0;
});
EM_JS(void, js_game_ended, (), { Module.web.ended(); });

}  // namespace

int main() {
    if (js_game_starts()) web_use_virtual_clock();
    const int result = app_entry();
    js_game_ended();
    return result;
}
