// The desktop program's command line: its options, and a refusal of anything else
// before any window is opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// TAZZLE_BINARY_DIR comes from the build; the test expects the desktop program there under the
// name tazzle.
std::string desktop_program() { return std::string(TAZZLE_BINARY_DIR) + "/tazzle"; }

// Runs the desktop program with no display to reach; its exit status, stdout and stderr.
int run_desktop(const std::string& args, std::string* out, std::string* err) {
    // A private folder for the two capture files; if it cannot be made the run is reported as
    // status -1.
    char dir[] = "/tmp/tazzle_desktop_XXXXXX";
    if (!mkdtemp(dir)) return -1;
    const std::string out_file = std::string(dir) + "/out.txt";
    const std::string err_file = std::string(dir) + "/err.txt";
    // env -u drops the variables that could point the program at a display, and stdin comes from
    // /dev/null. args go to the shell unquoted, so "--scale 2 extra" arrives as three arguments.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + desktop_program() + " " +
                            args + " >" + out_file + " 2>" + err_file + " </dev/null";
    const int status = std::system(cmd.c_str());
    // Reads a whole file in 4096-byte pieces; a missing file reads as the empty string.
    auto slurp = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    };
    *out = slurp(out_file);
    *err = slurp(err_file);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    // std::system returns a wait status: the exit code is taken from it, and a program ended by a
    // signal counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopProgram, TakesItsOptionsAndRefusesOthers) {
    if (access(desktop_program().c_str(), X_OK) != 0) GTEST_SKIP() << "tazzle not built";
    struct Case {
        const char* args;
        int status;
        const char* out_starts;  // what stdout begins with ("" for nothing)
        const char* err_starts;  // what stderr begins with ("" for nothing)
    };
    // Status 0 is for help and version, even after other valid options. Status 2 is for a command
    // line that cannot be parsed, with usage after the message. Status 1 is for a failure once the
    // options are accepted.
    const Case cases[] = {
        {"--help", 0, "usage: tazzle [--scale N] [--fullscreen | --window] [--integer | --no-integer] [--level FILE.txt|CODE]\n"
                      "              [--levels FILE.tzl] [--help] [--version]\n", ""},
        {"-h", 0, "usage: tazzle", ""},
        {"--version", 0, "tazzle ", ""},
        {"-v", 0, "tazzle ", ""},
        {"--scale 2 --help", 0, "usage: tazzle", ""},
        {"--scale=2 --integer --window -h", 0, "usage: tazzle", ""},
        {"--no-integer -h", 0, "usage: tazzle", ""},
        {"--frobnicate", 2, "", "tazzle: unknown option --frobnicate\nusage: tazzle"},
        {"-x", 2, "", "tazzle: unknown option -x\nusage: tazzle"},
        {"--scale 2 extra", 2, "", "tazzle: unexpected argument extra\nusage: tazzle"},
        {"--scale", 2, "", "tazzle: --scale needs a number\nusage: tazzle"},
        {"--level", 2, "", "tazzle: --level needs a level source file or code\nusage: tazzle"},
        {"--levels", 2, "", "tazzle: --levels needs a level pack file\nusage: tazzle"},
        {"--levels /nonexistent/my.tzl", 1, "", "tazzle: level pack /nonexistent/my.tzl refused: not a readable file\n"},
        {"--scale 0", 2, "", "tazzle: --scale takes a whole number of 1 or more\n"},
        {"--scale=2x", 2, "", "tazzle: --scale takes a whole number of 1 or more\n"},
        {"--scale 3 --fullscreen", 1, "", "tazzle: no display to open a window on\n"},
        {"--scale=40 --window --integer", 1, "", "tazzle: no display to open a window on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        EXPECT_EQ(run_desktop(c.args, &out, &err), c.status);
        // A compare against a prefix of the same length returns 0 when the output begins with it.
        // With an empty prefix this always holds, so the checks below pin those cases down.
        EXPECT_EQ(out.compare(0, std::string(c.out_starts).size(), c.out_starts), 0) << out;
        EXPECT_EQ(err.compare(0, std::string(c.err_starts).size(), c.err_starts), 0) << err;
        if (!*c.out_starts) {
            EXPECT_EQ(out, "");
        }
        // For status-1 cases and empty expectations, stderr must match in full, so nothing such as
        // usage text may follow.
        if (!*c.err_starts || c.status == 1) {
            EXPECT_EQ(err, c.err_starts);  // no display: one line
        }
    }
}

}  // namespace
