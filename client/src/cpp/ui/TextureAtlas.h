// The UI texture atlases: every picture of the menus and the HUD is a named sprite on one of a
// few atlas pages. An atlas name is spread over description files "<name>.0.xml" to
// "<name>.9.xml" (the first missing number ends the list), each naming its page image and the
// sprites on it:
//
//     <TextureAtlas imagePath="ui.atlas.panels.nocompress.0.png">
//       <sprite n="frame.main" x="0" y="0" w="32" h="32"/>
//     </TextureAtlas>
//
// The window's GUI set-up loads the three sets (common, panels, hud) through the GUI renderer;
// from then on the tables are only read, until the window unloads them with its renderer. The first definition of a sprite name stays. Main
// thread only.
#ifndef GAMECLIENT_UI_TEXTUREATLAS_H
#define GAMECLIENT_UI_TEXTUREATLAS_H

#include <eng/Handle>

#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace Renderer {
class Base;
} // namespace Renderer
} // namespace Gwen

namespace eng {
class SubTex;
} // namespace eng

namespace TextureAtlas {

enum AtlasSet { Common = 1, Hud = 2, Panels = 4 };

struct SubTextureInfo {
    int set;
    std::string imagePath; // resource name of the page image
    int x, y, w, h;        // pixels, from the page's first column and row
};

// One description file's page image (its extension replaced by a non-empty image extension) and
// its sprites in document order: the first "sprite" element of the "TextureAtlas" element and
// every element after it, whatever its name; "x", "y", "w" and "h" read as "%d" reads them (a sprite
// where one is absent or not a number is skipped with a Warn). eng::IOException when the text does
// not parse or holds no "TextureAtlas" element.
struct Description {
    std::string imagePath;
    std::vector<std::pair<std::string, SubTextureInfo> > sprites;
};
Description parseDescription(const char* text, int set, const std::string& atlasName,
                             const std::string& imageExtension);

// Reads the atlas name's description files (engine resources of type 0), loads each page image
// through the renderer (sampled linearly) and registers its sprites under the set. Failures are
// logged, never thrown; a page that does not load, or whose name is not a resource name, keeps its
// sprites out. A non-empty image extension replaces the page images' own. A null renderer fails the assertion "No renderer!".
void load(Gwen::Renderer::Base* renderer, int set, const std::string& atlasName, const std::string& imageExtension);
// Whether a page of the set has loaded (a set that loaded is never loaded again until unloaded).
bool isSetLoaded(int set);
// Frees every set's pages through the renderer that loaded them and forgets the sets and their
// sprites, so that a later load reads them again. A window calls it as its GUI renderer goes: the
// pages are that renderer's textures, of its GL context, and no later window can draw with them.
// A null renderer fails the assertion "No renderer!".
void unload(Gwen::Renderer::Base* renderer);

// A new sub-texture over the named sprite's page, or null (logged) when the name is unknown or
// its page cannot be had.
eng::Handle<eng::SubTex> findSubTexture(const std::string& name);
// The sprite, else the fallback's (when not empty), else the whole "error.dds"; when even that
// does not load ("Failed to load error texture!"), the engine's 1 x 1 default texture. Never null.
eng::Handle<eng::SubTex> getTexture(const std::string& name, const std::string& fallback = std::string());
// The names that begin with the prefix (all for an empty one), in ascending byte order.
std::vector<std::string> listNames(const std::string& prefix);

// The registered sprite, or null.
const SubTextureInfo* findInfo(const std::string& name);

} // namespace TextureAtlas

#endif
