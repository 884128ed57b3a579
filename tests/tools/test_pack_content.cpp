// The game pack built from assets/: every resource the game names is there with
// the right type, and the pictures and fonts fit the places the game draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/gfx.h"
#include "pack/pack.h"
#include "pack_fixture.h"

namespace {

class GamePack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sys = new ko_packsystem();
        sys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
        for (FourCC t : {fourcc("SAMP"), fourcc("MIDI"), fourcc("SCRP"), fourcc("OOID")})
            sys->registertype(t, nullptr, nullptr);
        opened = !built_pack().empty() && sys->openpack(built_pack().c_str()) == 0;
        packsys = sys;
    }
    static void TearDownTestSuite() {
        font_set(nullptr, 0, 0, 0, 0);
        packsys = nullptr;
        delete sys;
        sys = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(opened) << "the pack was not built or cannot be opened"; }

    // The image's texture, or null (a failure is recorded).
    static const lum_texture* image(const char* name) {
        PackResource* res = sys->getres(fourcc("IMAG"), name);
        EXPECT_NE(res, nullptr) << name;
        if (!res) return nullptr;
        const lum_texture* tex = static_cast<const lum_texture*>(sys->getobj(res));
        EXPECT_TRUE(tex && tex->pixels) << name << " has no pixels";
        return tex && tex->pixels ? tex : nullptr;
    }
    static uint16_t at(const lum_texture* t, int x, int y) { return t->pixels[y * t->width() + x]; }
    static bool opaque(const lum_texture* t, int x, int y) { return at(t, x, y) != COLOUR_KEY; }

    static ko_packsystem* sys;
    static bool opened;
};

ko_packsystem* GamePack::sys = nullptr;
bool GamePack::opened = false;

struct Named {
    const char* tag;
    const char* name;
};

// Every resource the game looks up by name. Add new names here.
const Named REQUIRED[] = {
    // Fonts.
    {"IMAG", "font_sys"}, {"IMAG", "Font_Small"}, {"IMAG", "Font_Regular"},
    // Balls, ropes, pots, slings.
    {"IMAG", "Ball_4_Blue"}, {"IMAG", "Ball_32_Blue"}, {"IMAG", "Ball_32_Gold"}, {"IMAG", "Ball_32_Red"},
    {"IMAG", "Ball_32_Steel"}, {"IMAG", "Ball_32_Heavy"}, {"IMAG", "Ball_24_Green"}, {"IMAG", "Ball_24_Purple"},
    {"IMAG", "Rope_Hemp"}, {"IMAG", "Rope_Chain"}, {"IMAG", "Rope_Pole"}, {"IMAG", "Rope_Strong"},
    {"IMAG", "Rope_Selection"},
    {"IMAG", "Pot_Red"}, {"IMAG", "Pot_Gold"}, {"IMAG", "Pot_Blue"}, {"IMAG", "Pot_Green"}, {"IMAG", "Pot_Purple"},
    {"IMAG", "Sling1"}, {"IMAG", "Sling2"},
    // Platforms and themes.
    {"IMAG", "Platform1"}, {"IMAG", "Platform2"}, {"IMAG", "Platform3"}, {"IMAG", "Platform4"},
    {"IMAG", "Platform5"}, {"IMAG", "Platform6"}, {"IMAG", "Platform7"}, {"IMAG", "Platform8"},
    {"IMAG", "Platform9"}, {"IMAG", "Platform10"}, {"IMAG", "Platform11"}, {"IMAG", "Platform12"},
    {"IMAG", "Platform_Special1"}, {"IMAG", "Platform_Special2"},
    {"IMAG", "Theme_Space_Background"}, {"IMAG", "Theme_Space_Layer1"}, {"IMAG", "Theme_Space_Layer2"},
    {"IMAG", "Theme_Forest_Background"}, {"IMAG", "Theme_Forest_Layer2"},
    {"IMAG", "Theme_Clouds_Background"}, {"IMAG", "Theme_Clouds_Layer2"},
    {"IMAG", "Theme_Dungeon_Background"}, {"IMAG", "Theme_Dungeon_Layer2"},
    {"IMAG", "Theme_Cliff_Background"}, {"IMAG", "Theme_Cliff_Layer1"}, {"IMAG", "Theme_Cliff_Layer2"},
    {"IMAG", "Theme_Ice_Background"}, {"IMAG", "Theme_Ice_Layer2"},
    {"IMAG", "Theme_Marble_Background"}, {"IMAG", "Theme_Marble_Layer2"},
    // Play screen.
    {"IMAG", "Text_Ready"}, {"IMAG", "Text_Go"}, {"IMAG", "Text_Success"}, {"IMAG", "Text_Failure"},
    {"IMAG", "Button_Scissors"}, {"IMAG", "Button_Menu"},
    // Menus.
    {"IMAG", "Menu_Background"}, {"IMAG", "Plank1"}, {"IMAG", "Plank2"}, {"IMAG", "Button_Red_On"},
    {"IMAG", "Button_Green_On"}, {"IMAG", "Button_Blue_On"}, {"IMAG", "Button_Blue_Off"},
    {"IMAG", "Button_Left"}, {"IMAG", "Button_Right"}, {"IMAG", "Button_Back"},
    {"IMAG", "Keyboard_Lowercase"}, {"IMAG", "Keyboard_Uppercase"},
    {"IMAG", "Logo_Screen"}, {"IMAG", "Title_Background"}, {"IMAG", "Title_Layer1"}, {"IMAG", "Title_Layer2"},
    {"IMAG", "Title_Layer3"}, {"IMAG", "Instructions"}, {"IMAG", "Endgame"},
    // Sound effects.
    {"SAMP", "snd_OK"}, {"SAMP", "snd_Cancel"}, {"SAMP", "snd_SelectRope"}, {"SAMP", "snd_Cut_Rope"},
    {"SAMP", "snd_Ready"}, {"SAMP", "snd_Success"}, {"SAMP", "snd_Die"}, {"SAMP", "snd_Ball_In_Pot"},
    {"SAMP", "snd_Balls_Collide"}, {"SAMP", "snd_BallsBounce"}, {"SAMP", "snd_Ball_Hit_Edge_Of_Pot"},
    {"SAMP", "snd_Wood"}, {"SAMP", "snd_Ball_Springy"},
    // Songs and the MIDI map.
    {"MIDI", "Music2_Title"}, {"MIDI", "Music_1"}, {"MIDI", "Music_2"}, {"MIDI", "Music_3"}, {"MIDI", "Music_4"},
    {"MIDI", "Music_5"}, {"MIDI", "Music_6"}, {"MIDI", "Music_7"}, {"MIDI", "Music_End"},
    {"SCRP", "midimap_default"},
};

TEST_F(GamePack, HoldsEveryNamedResourceWithItsType) {
    for (const Named& r : REQUIRED) {
        FourCC tag = fourcc(*reinterpret_cast<const char(*)[5]>(r.tag));
        PackResource* res = sys->getres(tag, r.name);
        EXPECT_NE(res, nullptr) << r.tag << " " << r.name << " is missing";
        if (res) {
            EXPECT_GT(res->size, 0u) << r.name;
        }
    }
}

struct Size {
    const char* name;
    int w, h;
};

// Sizes the screens and the world rely on.
const Size SIZES[] = {
    // Full screens drawn at (0, 0); the title strip repeats every 480 px.
    {"Logo_Screen", 240, 320}, {"Menu_Background", 240, 320}, {"Instructions", 240, 320}, {"Endgame", 240, 320},
    {"Theme_Space_Background", 240, 320}, {"Theme_Forest_Background", 240, 320},
    {"Theme_Clouds_Background", 240, 320}, {"Theme_Dungeon_Background", 240, 320},
    {"Theme_Cliff_Background", 240, 320}, {"Theme_Ice_Background", 240, 320}, {"Theme_Marble_Background", 240, 320},
    {"Title_Background", 480, 320},
    // Strips: layers at y 212, 262 and 30; planks between the menu's bands; keyboard from y 112.
    {"Title_Layer1", 240, 108}, {"Title_Layer2", 240, 58}, {"Title_Layer3", 240, 150},
    {"Plank1", 240, 111}, {"Plank2", 240, 34}, {"Keyboard_Lowercase", 240, 136}, {"Keyboard_Uppercase", 240, 136},
    // Quad textures.
    {"Pot_Red", 64, 64}, {"Pot_Gold", 64, 64}, {"Pot_Blue", 64, 64}, {"Pot_Green", 64, 64}, {"Pot_Purple", 64, 64},
    {"Sling1", 64, 64}, {"Sling2", 64, 64}, {"Rope_Hemp", 64, 64}, {"Rope_Chain", 64, 64}, {"Rope_Pole", 64, 64},
    {"Rope_Strong", 64, 64}, {"Rope_Selection", 64, 64},
    // Balls: twice the collision radius; the anchor a small ring.
    {"Ball_32_Blue", 16, 16}, {"Ball_32_Gold", 16, 16}, {"Ball_32_Red", 16, 16}, {"Ball_32_Steel", 16, 16},
    {"Ball_32_Heavy", 16, 16}, {"Ball_24_Green", 22, 22}, {"Ball_24_Purple", 22, 22}, {"Ball_4_Blue", 6, 6},
    // Platforms: wide -44..44, narrow -22..22, both -10..10 rows around the centre.
    {"Platform1", 88, 20}, {"Platform2", 44, 20}, {"Platform3", 88, 20}, {"Platform4", 44, 20},
    {"Platform5", 88, 20}, {"Platform6", 44, 20}, {"Platform7", 88, 20}, {"Platform8", 44, 20},
    {"Platform9", 88, 20}, {"Platform10", 44, 20}, {"Platform11", 88, 20}, {"Platform12", 44, 20},
    {"Platform_Special1", 88, 20}, {"Platform_Special2", 44, 20},
    // Buttons: 13 px gems and arrows centred in their tap areas; corner buttons.
    {"Button_Red_On", 13, 13}, {"Button_Green_On", 13, 13}, {"Button_Blue_On", 13, 13},
    {"Button_Blue_Off", 13, 13}, {"Button_Left", 13, 13}, {"Button_Right", 13, 13},
    {"Button_Back", 48, 20}, {"Button_Menu", 36, 36}, {"Button_Scissors", 44, 44},
    // Captions, centred on x = 120 at their drawing positions.
    {"Text_Ready", 160, 56}, {"Text_Go", 90, 56}, {"Text_Success", 190, 56}, {"Text_Failure", 216, 56},
    // Glyph grids of 16 x 8 cells.
    {"font_sys", 128, 64}, {"Font_Small", 128, 64}, {"Font_Regular", 256, 128},
};

TEST_F(GamePack, PicturesHaveTheSizesTheirPlacesNeed) {
    for (const Size& s : SIZES) {
        const lum_texture* t = image(s.name);
        if (!t) continue;
        EXPECT_EQ(t->width(), s.w) << s.name;
        EXPECT_EQ(t->height(), s.h) << s.name;
    }
}

// Pictures drawn as plain copies must not hold the key: it would show as bright blue.
TEST_F(GamePack, CopiedPicturesHoldNoKey) {
    const char* copied[] = {"Logo_Screen", "Menu_Background", "Instructions", "Endgame", "Title_Background",
                            "Plank1", "Plank2", "Keyboard_Lowercase", "Keyboard_Uppercase",
                            "Theme_Space_Background", "Theme_Forest_Background", "Theme_Clouds_Background",
                            "Theme_Dungeon_Background", "Theme_Cliff_Background", "Theme_Ice_Background",
                            "Theme_Marble_Background"};
    for (const char* name : copied) {
        const lum_texture* t = image(name);
        if (!t) continue;
        int keyed = 0;
        for (int i = 0; i < t->width() * t->height(); ++i) keyed += t->pixels[i] == COLOUR_KEY;
        EXPECT_EQ(keyed, 0) << name;
    }
}

// The title strip scrolls and repeats: its first and last columns must meet.
TEST_F(GamePack, TitleStripJoinsWithoutSeam) {
    const lum_texture* t = image("Title_Background");
    ASSERT_TRUE(t);
    long diff = 0;
    for (int y = 0; y < t->height(); ++y) {
        uint16_t a = at(t, 0, y), b = at(t, t->width() - 1, y);
        diff += std::abs(int(a >> 11) - int(b >> 11)) + std::abs(int((a >> 5) & 63) - int((b >> 5) & 63)) / 2 +
                std::abs(int(a & 31) - int(b & 31));
    }
    EXPECT_LT(double(diff) / t->height(), 3.0) << "the ends of the strip differ";
}

// The name entry draws "Title_Layer2" at (0, 262) after its DONE button at (222, 255):
// the strip must leave the button's lower rows clear.
TEST_F(GamePack, TitleLayer2LeavesTheDoneButtonClear) {
    const lum_texture* layer = image("Title_Layer2");
    const lum_texture* button = image("Button_Green_On");
    ASSERT_TRUE(layer && button);
    for (int y = 262; y < 255 + button->height(); ++y)
        for (int x = 222; x < 222 + button->width(); ++x)
            EXPECT_FALSE(opaque(layer, x, y - 262)) << "covers the button at " << x << "," << y;
}

// A pot's picture follows its outline: walls x -27..-23 and 23..27 from the rim at y -23,
// floor from y 24 down; nothing outside the walls or above the rim.
TEST_F(GamePack, PotPicturesMatchTheirOutline) {
    for (const char* name : {"Pot_Red", "Pot_Gold", "Pot_Blue", "Pot_Green", "Pot_Purple"}) {
        const lum_texture* t = image(name);
        if (!t) continue;
        for (int y = 11; y < 64; ++y) {
            for (int x : {5, 8, 55, 58}) EXPECT_TRUE(opaque(t, x, y)) << name << " wall at " << x << "," << y;
            for (int x : {0, 3, 61, 63}) EXPECT_FALSE(opaque(t, x, y)) << name << " outside at " << x << "," << y;
        }
        for (int y = 56; y < 64; ++y)
            for (int x = 5; x < 59; ++x) EXPECT_TRUE(opaque(t, x, y)) << name << " floor at " << x << "," << y;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 64; ++x) EXPECT_FALSE(opaque(t, x, y)) << name << " above the rim at " << x << "," << y;
    }
}

// Sling halves follow their outlines in texel space: the plank's top edge (with its cradle
// notches) and bottom edge, within one texel.
TEST_F(GamePack, SlingPicturesMatchTheirOutlines) {
    struct Half {
        const char* name;
        int row0;                   // first texel row of the half
        double (*top)(double tx);   // top edge in rows of the half, by texel column
        double bottom;              // bottom edge
    };
    const Half halves[] = {
        {"Sling1", 0, [](double tx) { return tx < 26.67 ? 12.0 + 6.0 * (1.0 - std::fabs(tx - 13.33) / 13.33) : 12.0; },
         20},
        {"Sling1", 32, [](double tx) {
             double d = tx < 32 ? std::fabs(tx - 10) : std::fabs(tx - 54);
             return d < 10 ? 12.0 + 6.0 * (1.0 - d / 10) : 12.0;
         }, 20},
        {"Sling2", 0, [](double) { return 11.5; }, 20.5},
        {"Sling2", 32, [](double) { return 11.5; }, 20.5},
    };
    for (const Half& h : halves) {
        const lum_texture* t = image(h.name);
        if (!t) continue;
        for (int x = 1; x < 63; ++x) {
            double top = h.top(x + 0.5);
            for (int y = 0; y < 32; ++y) {
                bool inside = y + 0.5 > top + 1.0 && y + 0.5 < h.bottom - 1.0;
                bool outside = y + 0.5 < top - 1.0 || y + 0.5 > h.bottom + 1.0;
                if (inside) {
                    EXPECT_TRUE(opaque(t, x, h.row0 + y)) << h.name << " " << x << "," << h.row0 + y;
                }
                if (outside) {
                    EXPECT_FALSE(opaque(t, x, h.row0 + y)) << h.name << " " << x << "," << h.row0 + y;
                }
            }
        }
    }
}

// Rope textures live in texel rows 0..7 across the whole width, so they tile along the rope.
TEST_F(GamePack, RopeTexturesFillTheirBandOnly) {
    for (const char* name : {"Rope_Hemp", "Rope_Pole", "Rope_Strong", "Rope_Selection"}) {
        const lum_texture* t = image(name);
        if (!t) continue;
        for (int x = 0; x < 64; ++x) {
            EXPECT_TRUE(opaque(t, x, 0) && opaque(t, x, 7)) << name << " column " << x;
            for (int y = 9; y < 63; ++y) EXPECT_FALSE(opaque(t, x, y)) << name << " " << x << "," << y;
        }
    }
    const lum_texture* chain = image("Rope_Chain");
    ASSERT_TRUE(chain);
    for (int y = 9; y < 63; ++y)
        for (int x = 0; x < 64; ++x) EXPECT_FALSE(opaque(chain, x, y)) << "Rope_Chain " << x << "," << y;
}

// Platforms are solid from row 0 (the outline's top, -9.5) to row 16 (its bottom, 6.5).
TEST_F(GamePack, PlatformPicturesMatchTheirOutlineBoxes) {
    const char* names[] = {"Platform1", "Platform2", "Platform3", "Platform4", "Platform5", "Platform6",
                           "Platform7", "Platform8", "Platform9", "Platform10", "Platform11", "Platform12",
                           "Platform_Special1", "Platform_Special2"};
    for (const char* name : names) {
        const lum_texture* t = image(name);
        if (!t) continue;
        int mid = t->width() / 2;
        for (int y = 0; y <= 16; ++y) EXPECT_TRUE(opaque(t, mid, y)) << name << " row " << y;
        for (int y = 17; y < 20; ++y)
            for (int x = 0; x < t->width(); ++x) EXPECT_FALSE(opaque(t, x, y)) << name << " " << x << "," << y;
        for (int x : {2, t->width() - 3}) EXPECT_TRUE(opaque(t, x, 9)) << name << " end column " << x;
    }
}

// A ground layer's ground starts at the row where a ball resting on the catalogue's
// ground line (g px from the centre row 40) ends: row 40 + g - 0.5.
TEST_F(GamePack, GroundLayersLieOnTheGroundLine) {
    struct Ground {
        const char* name;
        double g;
    } grounds[] = {{"Theme_Space_Layer2", -8.5},   {"Theme_Forest_Layer2", 14.5}, {"Theme_Clouds_Layer2", 7.5},
                   {"Theme_Dungeon_Layer2", -12.5}, {"Theme_Cliff_Layer2", -3.5},  {"Theme_Ice_Layer2", -7.5},
                   {"Theme_Marble_Layer2", -14.5}};
    for (const Ground& gr : grounds) {
        const lum_texture* t = image(gr.name);
        if (!t) continue;
        ASSERT_EQ(t->width(), 240);
        ASSERT_EQ(t->height(), 80);
        int row = int(40 + gr.g - 0.5);
        for (int y = row; y < 80; ++y)
            for (int x = 0; x < 240; ++x) ASSERT_TRUE(opaque(t, x, y)) << gr.name << " ground at " << x << "," << y;
        for (int y = 0; y < row - 4; ++y) {
            int solid = 0;
            for (int x = 0; x < 240; ++x) solid += opaque(t, x, y);
            EXPECT_LT(solid, 24) << gr.name << " has ground above its line at row " << y;
        }
    }
}

// Fonts: codes 33..126 have a glyph that starts at its cell's left edge; space and the
// codes outside 32..126 are empty; the shaded font holds only 0..30, 32 and the key 31.
TEST_F(GamePack, FontGlyphsStartAtTheirCellsLeftEdge) {
    struct Font {
        const char* name;
        int cell;
        uint16_t key;
        bool shade;
    } fonts[] = {{"font_sys", 8, COLOUR_KEY, false}, {"Font_Small", 8, COLOUR_KEY, false}, {"Font_Regular", 16, 31, true}};
    for (const Font& f : fonts) {
        const lum_texture* t = image(f.name);
        if (!t) continue;
        for (int code = 0; code < 128; ++code) {
            int x0 = (code % 16) * f.cell, y0 = (code / 16) * f.cell;
            int first = -1;
            for (int x = 0; x < f.cell && first < 0; ++x)
                for (int y = 0; y < f.cell; ++y)
                    if (at(t, x0 + x, y0 + y) != f.key) {
                        first = x;
                        break;
                    }
            if (code > 32 && code < 127)
                EXPECT_EQ(first, 0) << f.name << " code " << code;
            else
                EXPECT_EQ(first, -1) << f.name << " code " << code << " should be empty";
        }
        if (f.shade) {
            for (int i = 0; i < t->width() * t->height(); ++i) ASSERT_LE(t->pixels[i], 32) << f.name;
        }
    }
}

// Texts the screens draw fit where they are drawn, measured with the game's own font code.
TEST_F(GamePack, ScreenTextsFitTheirPlaces) {
    struct Fit {
        const char* font;
        const char* text;
        int x;      // drawn at; -1: centred on 120
        int limit;  // first column that must stay free
    } fits[] = {
        {"Font_Regular", "LEVEL: 50", 82, 168},        // between the level arrows
        {"Font_Regular", "Resume", 95, 170},           // pause entries inside their tap area
        {"Font_Regular", "Restart", 95, 170},
        {"Font_Regular", "Quit", 105, 170},
        {"Font_Regular", "Game Options", 4, 236},
        {"Font_Regular", "Player Select", 4, 236},
        {"Font_Regular", "Enter Your Name", 4, 236},
        {"Font_Regular", "Tap To Start", 65, 200},
        {"Font_Regular", "Are You Sure You", -1, 236},
        {"Font_Regular", "Want To Delete", -1, 236},
        {"Font_Regular", "Really Quit?", -1, 236},
        {"Font_Small", "BEGIN", 190, 222},             // ends left of the right-hand button
        {"Font_Small", "DONE", 190, 222},
        {"Font_Small", "SELECT PLAYER", 148, 222},
        {"Font_Small", "NEW PLAYER", 164, 222},
        {"Font_Small", "DELETE PLAYER", 22, 141},
        {"Font_Small", "MUSIC: OFF", 22, 100},
        {"Font_Small", "LEVEL 50", 122, 236},
    };
    for (const Fit& f : fits) {
        PackResource* res = sys->getres(fourcc("IMAG"), f.font);
        ASSERT_NE(res, nullptr) << f.font;
        int cell = std::strcmp(f.font, "Font_Regular") == 0 ? 16 : 8;
        font_set(res, cell, cell, 16, cell == 16 ? BLIT_SHADE : BLIT_KEY);
        int w = font_width("%s", f.text);
        int x = f.x >= 0 ? f.x : 120 - w / 2;
        EXPECT_GT(w, 0) << f.text;
        EXPECT_GE(x, 0) << f.text;
        EXPECT_LE(x + w - 2, f.limit) << f.font << " \"" << f.text << "\" is " << w << " px wide";
    }
}

// The pack stays small enough for the device.
TEST_F(GamePack, PackIsUnderEightMegabytes) {
    EXPECT_LT(read_all(built_pack()).size(), 8u * 1024 * 1024);
}

}  // namespace
