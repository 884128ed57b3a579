// The level workshop's half in the game: the page hands over each edit of the
// source and asks for restarts and checks through exported functions, and has
// sources coded and codes decoded by the game's own level codes; the game
// tells the page of compile errors, cuts, wins and check reports.
#include <emscripten.h>

#include <string>

#include "levelcode/levelcode.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "shell/shell.h"

namespace {

std::string pending;     // the source the page gave last, not yet taken
bool has_pending = false;
bool restart_asked = false;
bool check_asked = false;

EM_JS(void, js_tell, (const char* what, const char* text),
      { Module.web.workshopTell(UTF8ToString(what), UTF8ToString(text)); });

bool take_source(std::string* text) {
    if (!has_pending) return false;
    *text = pending;
    has_pending = false;
    return true;
}

bool take_restart() {
    const bool asked = restart_asked;
    restart_asked = false;
    return asked;
}

bool take_check() {
    const bool asked = check_asked;
    check_asked = false;
    return asked;
}

void tell(const char* what, const std::string& text) { js_tell(what, text.c_str()); }

const LevelHost host = {take_source, take_restart, take_check, tell};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_level_load(const char* text) {
    pending = text ? text : "";
    has_pending = true;
}

EMSCRIPTEN_KEEPALIVE void web_level_restart() { restart_asked = true; }

EMSCRIPTEN_KEEPALIVE void web_level_check() { check_asked = true; }

EMSCRIPTEN_KEEPALIVE const char* web_level_code(const char* source) {
    static std::string code;
    code = level_code_encode(source ? source : "");
    return code.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_level_decode(const char* code) {
    static std::string answer;
    std::string source, error;
    answer = level_code_decode(code ? code : "", &source, &error) == 0 ? "ok\n" + source : "error\n" + error;
    return answer.c_str();
}

}  // extern "C"

int web_workshop_entry() {
    plat_window_create("tazzle");
    plat_display_open();
    const int result = level_host_flow(&host);
    plat_display_close();
    return result;
}
