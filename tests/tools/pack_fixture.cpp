/*
 * Shell helpers for the tool tests, plus one temporary folder and one game pack per test program.
 * run_capture merges stderr into the captured text. test_temp_dir and built_pack each compute
 * their value once in a function-local static, and built_pack builds into the temporary folder
 * only when the build tree holds no tazzle2.pak.
 */
#include "pack_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

int run_capture(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    int status = pclose(p);
    // A failed popen or a command ended by a signal gives -1, distinct from every exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& test_temp_dir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/test_tools.XXXXXX";
        const char* made = mkdtemp(pattern);
        // If mkdtemp fails, /tmp itself is used.
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string pakbuild_program() { return std::string(TAZZLE_BINARY_DIR) + "/pakbuild"; }

int build_game_pack(const std::string& path, std::string* output) {
    return run_capture(pakbuild_program() + " " + TAZZLE_SOURCE_DIR + "/assets " + path, output);
}

std::vector<unsigned char> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const std::string& built_pack() {
    static std::string path = [] {
        // The build's own pack (rebuilt with this program) when the build makes one.
        std::string p = std::string(TAZZLE_BINARY_DIR) + "/tazzle2.pak", out;
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
        p = test_temp_dir() + "/first.pak";
        if (build_game_pack(p, &out) != 0) {
            std::fprintf(stderr, "pakbuild failed:\n%s\n", out.c_str());
            // The empty path is kept for the rest of the program, so every later caller sees the
            // failure without retrying the build.
            return std::string();
        }
        return p;
    }();
    return path;
}
