// The pack builder's driver: the converter registry, the manifest reader,
// the shared helpers and main.
#include "pakbuild.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// One registry row: the word that selects it in a manifest, the FourCC of the chunk it produces,
// and the function run for each line.
struct Converter {
    std::string word;  // manifest word
    FourCC tag;        // chunk tag of what it produces
    convert_fn fn;
};

std::vector<Converter>& registry() {
    // A function-local static is constructed on first use. The PAKBUILD_CONVERTER initialisers in
    // other files can therefore push into it during static initialisation, whatever order those
    // files start in.
    static std::vector<Converter> list;  // built during static initialisation
    return list;
}

const Converter* find_converter(const std::string& word) {
    // Linear search; if a word were registered twice, the first registration would win.
    for (const Converter& c : registry())
        if (c.word == word) return &c;
    return nullptr;
}

// Set only by main from --preview, and read through preview_dir().
std::string g_preview_dir;  // where converters drop PNG previews; empty for none

// Splits a line into blank-separated words, dropping a '#' comment.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    for (char ch : line) {
        // '#' ends the line wherever it stands, even inside a word: "a#b c" yields just "a".
        if (ch == '#') break;
        // '\r' counts as a blank, so manifests with CRLF line ends split the same way.
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// Every *.manifest file name of a folder, in byte order.
int list_manifests(const std::string& dir, std::vector<std::string>* names, std::string* error) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        *error = dir + ": cannot open folder: " + std::strerror(errno);
        return -1;
    }
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        const std::string ext = ".manifest";
        // Keeps names that end in .manifest and have something before the suffix, and skips hidden
        // names that start with '.'.
        if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0 && n[0] != '.')
            names->push_back(n);
    }
    closedir(d);
    // readdir gives no fixed order. Sorting makes the order of entries, and of reported faults,
    // the same on every run.
    std::sort(names->begin(), names->end());
    return 0;
}

struct Entry {
    ConvertJob job;
    const Converter* conv;
};

// Reads one manifest into entries; every fault is printed, the count of faults returned.
int read_manifest(const std::string& assets_dir, const std::string& file, std::vector<Entry>* out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (read_file(file, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        // An unreadable manifest counts as one fault, so the build still reports faults in the
        // other manifests before stopping.
        return 1;
    }
    int faults = 0;
    std::string text(bytes.begin(), bytes.end());
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline is still read; pos then passes the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // line_no counts every line, blank and comment lines included, so messages match an
        // editor's numbering.
        ++line_no;
        std::vector<std::string> w = split_words(line);
        if (w.empty()) continue;
        const char* why = nullptr;
        Entry e;
        e.conv = find_converter(w[0]);
        if (!e.conv) {
            std::fprintf(stderr, "%s:%d: unknown converter '%s'\n", file.c_str(), line_no, w[0].c_str());
            // Each fault drops only its own line and parsing goes on, so one run reports every bad
            // line of every manifest.
            ++faults;
            continue;
        }
        if (w.size() < 3) why = "expected: <converter> <resource-name> <source> [key=value ...]";
        else if (w[1].size() > 254) why = "resource name longer than 254 characters";
        if (why) {
            std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line_no, why);
            ++faults;
            continue;
        }
        e.job.assets_dir = assets_dir;
        e.job.manifest = file;
        e.job.line = line_no;
        e.job.name = w[1];
        e.job.source = w[2];
        bool bad = false;
        for (size_t i = 3; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            // An option needs a non-empty key. The value may be empty, as in "dither=", and keeps
            // everything after the first '='.
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "%s:%d: option '%s' is not key=value\n", file.c_str(), line_no,
                             w[i].c_str());
                bad = true;
                break;
            }
            std::string key = w[i].substr(0, eq);
            // A repeated key is a fault, not an override.
            if (e.job.options.count(key)) {
                std::fprintf(stderr, "%s:%d: option '%s' given twice\n", file.c_str(), line_no, key.c_str());
                bad = true;
                break;
            }
            e.job.options[key] = w[i].substr(eq + 1);
        }
        if (bad) {
            ++faults;
            continue;
        }
        out->push_back(e);
    }
    return faults;
}

}  // namespace

int register_converter(const char* converter, const char* tag, convert_fn fn) {
    // Packs the first four bytes of tag little-endian, with the first character in the low byte:
    // "IMAG" gives 'I' | 'M' << 8 | 'A' << 16 | 'G' << 24.
    FourCC t = uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
               uint32_t(uint8_t(tag[3])) << 24;
    registry().push_back(Converter{converter, t, fn});
    // The count is returned only so the macro's static int has an initialiser that runs at
    // start-up.
    return int(registry().size());
}

std::string job_source_path(const ConvertJob& job) { return job_asset_path(job, job.source); }

std::string job_asset_path(const ConvertJob& job, const std::string& relative) {
    // An absolute path is used as it stands; any other path is joined to assets_dir with '/'.
    if (!relative.empty() && relative[0] == '/') return relative;  // system files such as fonts
    return job.assets_dir + "/" + relative;
}

int read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    // out is cleared only once the file is open, so a failed open leaves it untouched.
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    // fread returns 0 both at end of file and on an error, so ferror tells the two apart after the
    // loop.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = path + ": read error";
        return -1;
    }
    return 0;
}

int write_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": cannot create: " + std::strerror(errno);
        return -1;
    }
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose can fail while flushing buffered data, so its result joins the write result. Empty
    // data skips fwrite.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        *error = path + ": write error";
        return -1;
    }
    return 0;
}

std::string job_option(const ConvertJob& job, const char* key, const char* fallback) {
    auto it = job.options.find(key);
    return it == job.options.end() ? std::string(fallback) : it->second;
}

int job_option_int(const ConvertJob& job, const char* key, int fallback, int* out, std::string* error) {
    auto it = job.options.find(key);
    if (it == job.options.end()) {
        *out = fallback;
        return 0;
    }
    char* end = nullptr;
    // errno is cleared so that an overflow, which strtol reports as ERANGE, is caught below.
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal: "0x10" gives 16 and "010" gives
    // 8.
    long v = std::strtol(it->second.c_str(), &end, 0);
    // Rejects empty text, trailing characters and values outside -2147483647..2147483647.
    if (it->second.empty() || *end || errno || v < -2147483647L || v > 2147483647L) {
        *error = std::string("option ") + key + "=" + it->second + " is not an integer";
        return -1;
    }
    *out = int(v);
    return 0;
}

int job_option_double(const ConvertJob& job, const char* key, double fallback, double* out,
                      std::string* error) {
    auto it = job.options.find(key);
    if (it == job.options.end()) {
        *out = fallback;
        return 0;
    }
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // Only empty text and trailing characters are rejected; any value strtod accepts passes.
    if (it->second.empty() || *end) {
        *error = std::string("option ") + key + "=" + it->second + " is not a number";
        return -1;
    }
    *out = v;
    return 0;
}

void put_u8(std::vector<uint8_t>* out, uint32_t v) { out->push_back(uint8_t(v)); }

void put_u16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    // Writes the low half first, each half low byte first: 0x12345678 is appended as 78 56 34 12.
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

const std::string& preview_dir() { return g_preview_dir; }

int build_pack(const std::string& assets_dir, const std::string& out_path) {
    std::vector<std::string> manifests;
    std::string error;
    if (list_manifests(assets_dir, &manifests, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    if (manifests.empty()) {
        std::fprintf(stderr, "%s: no *.manifest file\n", assets_dir.c_str());
        return -1;
    }
    int faults = 0;
    std::vector<Entry> entries;
    // All manifests are read, and their faults summed, before anything is converted.
    for (const std::string& m : manifests) faults += read_manifest(assets_dir, assets_dir + "/" + m, &entries);

    std::set<std::pair<FourCC, std::string>> seen;
    std::vector<std::vector<uint8_t>> payloads(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Names must be unique per (tag, name), so the same name may serve two chunk types. A
        // repeat is a fault and is not converted.
        if (!seen.insert({e.conv->tag, e.job.name}).second) {
            std::fprintf(stderr, "%s:%d: %s: resource name used twice for the same type\n", e.job.manifest.c_str(),
                         e.job.line, e.job.name.c_str());
            ++faults;
            continue;
        }
        // Cleared so a converter that fails without setting a message does not inherit the
        // previous one. An empty message prints "conversion failed".
        error.clear();
        if (e.conv->fn(e.job, &payloads[i], &error) != 0) {
            std::fprintf(stderr, "%s:%d: %s: %s\n", e.job.manifest.c_str(), e.job.line, e.job.name.c_str(),
                         error.empty() ? "conversion failed" : error.c_str());
            ++faults;
        }
    }
    // Any fault from reading, duplicates or conversion stops the build before any file is written.
    if (faults) {
        std::fprintf(stderr, "pakbuild: %d error(s); no pack written\n", faults);
        return -1;
    }

    ko_packwriter pack;
    std::vector<uint8_t> header;
    put_u32(&header, PAK_MAGIC);
    put_u32(&header, PAK_FORMAT_VERSION);
    // The count covers the manifest entries only, not the PFHD chunk itself.
    put_u32(&header, uint32_t(entries.size()));
    pack.add(fourcc("PFHD"), "tazzle2", header.data(), uint32_t(header.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        // A payload larger than 0xFFFFFFF0 bytes is refused before its size is narrowed to
        // uint32_t.
        if (payloads[i].size() > 0xFFFFFFF0u) {
            std::fprintf(stderr, "%s:%d: %s: payload too large\n", entries[i].job.manifest.c_str(),
                         entries[i].job.line, entries[i].job.name.c_str());
            return -1;
        }
        pack.add(entries[i].conv->tag, entries[i].job.name.c_str(), payloads[i].data(),
                 uint32_t(payloads[i].size()));
    }
    // Written beside the target and renamed, so a failed build never leaves half a pack.
    std::string tmp = out_path + ".part";
    if (write_file(tmp, pack.bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    // rename replaces an existing pack in one step. If the rename fails, the temporary file is
    // removed.
    if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot rename to %s: %s\n", tmp.c_str(), out_path.c_str(), std::strerror(errno));
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

// fontconfig (under librsvg's text) keeps its caches until exit; not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// pakbuild --icon|--icon-header SVG SIZE OUT: one rendering of the game's icon.
int icon_main(const std::string& mode, const std::string& svg, const std::string& size_text,
              const std::string& out) {
    char* end = nullptr;
    const long size = std::strtol(size_text.c_str(), &end, 10);
    std::vector<uint8_t> rgba;
    std::string error;
    int status = -1;
    // end == start catches text with no digits, and *end catches trailing characters. status stays
    // -1, so the message is printed.
    if (end == size_text.c_str() || *end || size < 1 || size > 1024) {
        error = "icon size must be a whole number from 1 to 1024";
    } else if (render_svg_rgba(svg, int(size), &rgba, &error) == 0) {
        // --icon writes a PNG and --icon-header a C++ header, both from the same RGBA rendering.
        status = mode == "--icon" ? write_png_rgba(out, int(size), int(size), rgba, &error)
                                  : write_icon_header(out, int(size), rgba, &error);
    }
    if (status != 0) std::fprintf(stderr, "pakbuild: %s\n", error.c_str());
    return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Icon mode is chosen only with exactly four words after the program name; any other command
    // line goes to the pack builder.
    if (argc == 5 && (std::strcmp(argv[1], "--icon") == 0 || std::strcmp(argv[1], "--icon-header") == 0))
        return icon_main(argv[1], argv[2], argv[3], argv[4]);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // --preview may appear anywhere and consumes the next word. A trailing --preview with no
        // folder stays a positional word.
        if (a == "--preview" && i + 1 < argc) {
            g_preview_dir = argv[++i];
            // mkdir's result is ignored, so an existing folder is accepted.
            mkdir(g_preview_dir.c_str(), 0777);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) {
        // Installed as tazzle-pack; named as it was called.
        const char* slash = std::strrchr(argv[0], '/');
        // Uses the last path component of argv[0], so the usage shows the name the tool was run
        // under.
        const char* self = slash ? slash + 1 : argv[0];
        std::fprintf(stderr,
                     "usage: %s [--preview PNG_DIR] ASSETS_DIR OUT.pak\n"
                     "       %s --icon|--icon-header SVG SIZE OUT\n"
                     "Reads every ASSETS_DIR/*.manifest in name order and writes the pack, or renders\n"
                     "an icon as a SIZE x SIZE PNG file or C++ header.\n",
                     self, self);
        // Exit status is 2 for bad usage, 1 for a failed build and 0 for success.
        return 2;
    }
    return build_pack(args[0], args[1]) == 0 ? 0 : 1;
}
