// The client's shared look and sound of its menus and HUD: the style table read from "style.txt"
// (colours, fonts, paddings and margins keyed by the dotted names of controls), the global UI
// scale, the small layout and image helpers that panels call, the interface sounds and the two
// pieces of menu music. Free functions and globals: there is one set per process. Main thread
// only.
//
// Style entries are a style key (the dotted names of a control and its named ancestors, outermost
// first, or a key the caller gives) followed by ".Color", ".Font.Name", ".Font.Size",
// ".Font.Bold", ".Padding" or ".Margin"; "style.txt" follows Ice's property-file syntax, in which
// "#" starts a comment and "\#" stands for the character:
//
//     OptionsMenu.OkButton.Color = \#ff8000
//     OptionsMenu.OkButton.Padding = 4,2,4,2      # left, top, right, bottom
//
// The style functions apply colours and fonts through label operations, so applyStyle and
// applyTextBoxStyle take labels (and controls derived from them); other controls take
// applyLayoutStyle.
#ifndef GAMECLIENT_CLIENT_UIRES_UIRESOURCES_H
#define GAMECLIENT_CLIENT_UIRES_UIRESOURCES_H

#include <Gwen/Structures.h>

#include <eng/Handle>

#include <Ice/Properties.h>

#include <memory>
#include <string>

namespace eng {
class ResourceSource;
class SubTex;
} // namespace eng

namespace Gwen {
namespace Controls {
class Base;
class ImagePanel;
class Label;
class Menu;
class MenuItem;
class TextBox;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class AudioManager;
class Configuration;
class GameWindow;
class MusicManager;
class MusicTrack;
class Sound;

namespace UIResources {

// What load takes from the game window: its audio manager and music manager (the interface
// sounds and menu music use them later) and the settings it applies to the audio manager.
struct Context {
    eng::Handle<AudioManager> audioManager;
    eng::Handle<MusicManager> musicManager;
    eng::Handle<Configuration> configuration;
};

// Loaded once, at start-up, after the game window exists.

// The window's audio manager, music manager and configuration as the context, then as below.
void load(GameWindow* window);
// Remembers the context; a fresh style table filled from "style.txt" of the "Resources" location
// (loadStyleTable); the interface sounds and menu music; then the audio manager's gain from
// "audio.gain" (1.0) and its mute from "audio.mute" (0). A context without an audio manager loads
// no sounds.
void load(const Context& context);
// At shutdown, after the window has closed: lets go of the style table, the interface sounds,
// the menu music and the context's managers (the next load starts afresh).
void unload();
// Makes a fresh, empty style table and, when the source is a file on disk, reads it with the
// property set's load. Read errors are logged at Warn and leave what was read; never throws.
void loadStyleTable(const eng::Handle<eng::ResourceSource>& source);

// The style table; null before loadStyleTable (a style function then throws
// eng::NullHandleException).
extern Ice::PropertiesPtr styles;
// The scale of the menus in the window, scaleForWindow of its size, set whenever the window
// applies a display mode.
extern float uiScale;
// The menus are laid out for 1024 x 768: a window is scaled by its height, or by its width where
// it is narrower than 4:3 (1280 x 1024), so that what fits 1024 x 768 fits the window.
float scaleForWindow(int width, int height);

// Styles.

// The non-empty names of the control and its ancestors, outermost first, joined with ".".
std::string styleKeyOf(Gwen::Controls::Base* control);
// Colour, font, padding and margin of `key` (or, when it is empty, of styleKeyOf(label)); nothing
// when both the key and the label's own name are empty.
void applyStyle(Gwen::Controls::Label* label, const std::string& key = "");
// As applyStyle, then the box grows by its vertical padding.
void applyTextBoxStyle(Gwen::Controls::Label* textBox, const std::string& key = "");
// As applyStyle, padding and margin only: for any control.
void applyLayoutStyle(Gwen::Controls::Base* control, const std::string& key = "");
// "#rrggbb", "#rrggbbaa", "r,g,b,a" or "r,g,b" (decimal values truncated to a byte) into `color`.
// False for an empty text (silently) or another form (logged at Warn); `color` may then have
// changed.
bool parseColor(const std::string& text, Gwen::Color& color);
// The entries of one style key; a malformed one is logged at Warn and skipped.
void applyColor(const std::string& styleKey, Gwen::Controls::Label* label);
void applyFont(const std::string& styleKey, Gwen::Controls::Label* label);
void applyPaddingAndMargin(const std::string& styleKey, Gwen::Controls::Base* control);

// Layout and images.

// Every descendant gets the scale, children before their parent; the control too when
// `includeSelf`.
void applyScaleRecursive(Gwen::Controls::Base* control, bool includeSelf, float scale);
// The render bounds less the padding scaled by the control's scale (each side truncated).
Gwen::Rect getPaddedBounds(Gwen::Controls::Base* control);
// The padding scaled by the control's scale, each side truncated.
Gwen::Padding getScaledPadding(Gwen::Controls::Base* control);
// Places the control, keeping its size, in the rectangle by the label alignment flags: 2 left,
// 64 centred, 4 right (else x 0); 8 top, 32 centred, 16 bottom (else y 0).
void alignInRect(const Gwen::Rect& rect, Gwen::Controls::Base* control, int flags);
// The base name's ".dds", and its ".png" when that fails to load.
void setImageByName(Gwen::Controls::ImagePanel* panel, const std::string& baseName);
// The sub-texture's texture by name, showing its rectangle, mirrored as asked. An empty
// sub-texture or one without texture throws eng::NullHandleException.
void setImageFromSubTex(Gwen::Controls::ImagePanel* panel, const eng::Handle<eng::SubTex>& subTex, bool mirrorX,
                        bool mirrorY);
// Adds a plain item styled as "MenuItem", scales the menu's items and the menu by uiScale and
// widens the menu to the item when it is wider.
Gwen::Controls::MenuItem* addStyledMenuItem(Gwen::Controls::Menu* menu, const std::string& text);

// Interface sounds and menu music.

// Each empty when it could not be found or decoded.
extern eng::Handle<Sound> relicOffSound;
extern eng::Handle<Sound> relicReadySound;
extern eng::Handle<Sound> confirmSound; // also the sound slider's tick
extern eng::Handle<Sound> navigationSound;
extern eng::Handle<Sound> relicSelectSound; // the navigation sound
extern eng::Handle<Sound> levelCompleteSound;
extern eng::Handle<Sound> rewardPresentSound;
extern eng::Handle<Sound> rewardDisplaySound;
extern eng::Handle<Sound> coinPickUpSound;
extern eng::Handle<Sound> levelStartSound;
extern eng::Handle<Sound> challengeSound;
extern eng::Handle<Sound> goalProgressSound;
extern eng::Handle<Sound> achievementSound; // the level-complete sound
extern eng::Handle<Sound> goalFailSound;
extern eng::Handle<Sound> menuMusic1;
extern eng::Handle<Sound> menuMusic2;

// The name of the menu music that plays, empty when none, and its index (0 or 1; -1 when none).
extern std::string currentMenuMusic;
extern int currentMenuMusicIndex;

// A sound of the "Sound" location decoded whole, not looping; empty when the name is not there
// (silently) or does not decode (logged at Warn).
eng::Handle<Sound> loadSound(const eng::Handle<AudioManager>& audioManager, const std::string& name);
// A streamed sound of the "Sound" location, else of the "Music" location; failures as loadSound.
eng::Handle<Sound> loadStream(const eng::Handle<AudioManager>& audioManager, const std::string& name, bool looping,
                              bool music);
// Plays menu music 0 or 1 over the level's music through the music manager; the same piece again
// changes nothing. With a control, the music stops itself 60 s later (by the toolkit clock)
// unless replaced before. A piece that did not load, or another index, plays nothing.
void playMenuMusic(Gwen::Controls::Base* control, int index);
// Stops the menu music; the index that played, or -1 when none did.
int stopMenuMusic();

// The records the music manager plays for the menu music, made only when the piece loaded.
extern std::unique_ptr<MusicTrack> menuMusicTrack1;
extern std::unique_ptr<MusicTrack> menuMusicTrack2;

} // namespace UIResources
} // namespace GameClient

#endif
