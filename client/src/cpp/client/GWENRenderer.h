// The GUI toolkit's renderer on the engine. While the canvas renders, the toolkit's drawing calls
// only collect: rectangles go into reusable meshes (batches), and every finished batch, clip
// change, text and mesh-at-a-position becomes a queued draw command. End executes the queue in
// order inside the engine renderer's orthographic mode (y down) and recycles the meshes, so a
// steady GUI allocates nothing per frame.
//
//     GameClient::buildGwenMaterialType();        // once, after the shader locations exist
//     GameClient::GWENRenderer renderer(windowHeight);
//     renderer.setEngineRenderer(&engineRenderer); // the GUI scene's node does this each frame
//     canvas->RenderCanvas();                      // Begin ... drawing ... End
//
// Flat batches draw with the GUI material ("ui.gwen.vert", "ui.gwen.frag"); textured batches
// with a material of the engine's textured type each. Textures are shared by resource source
// across every renderer; only "DefaultSkin.png" keeps its pixels, for PixelColour. Texts come
// from the engine's text factory behind a least-recently-used cache of 251 rendered texts.
// Main thread only.
#ifndef GAMECLIENT_CLIENT_GWENRENDERER_H
#define GAMECLIENT_CLIENT_GWENRENDERER_H

#include <Gwen/Renderer.h>

#include <eng/EngTransform>
#include <eng/Handle>
#include <eng/RendererRecord>
#include <eng/TextTypes>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace eng {
class Image;
class Material;
class MaterialType;
class Mesh;
class Node;
class Renderer;
class RenderedText;
class ResourceSource;
class Spatial;
class TextureKey;
} // namespace eng

namespace GameClient {

// Builds the process-wide GUI material type from "ui.gwen.vert" and "ui.gwen.frag" (shader
// resources): technique "default", no culling, no depth, blended, uniform "gamma" 1.0 with a gamma
// updater. Throws eng::Exception when a shader file is missing. Later calls do nothing.
void buildGwenMaterialType();
// The GUI material type; empty before buildGwenMaterialType.
const eng::Handle<eng::MaterialType>& gwenMaterialType();
// Forgets the GUI material type (engine shutdown, tests).
void releaseGwenMaterialType();

// What a toolkit texture's data points at: one loaded image, shared by every toolkit texture of
// the same resource source.
struct TextureEntry {
    // Only for the skin image: the pixels PixelColour reads.
    eng::Handle<eng::Image> image;
    eng::Handle<eng::ResourceSource> source;
    eng::Handle<eng::TextureKey> texture;
    int users = 0;
};

// The cache key of a rendered text: the style, then the text and markup flag. Ordered by text,
// markup, colour r, g, b, a, then font name, size, bold and italic.
struct RenderedTextKey {
    eng::FontStyle style;
    std::string text;
    bool markup = false;

    bool operator<(const RenderedTextKey& other) const;
};

// A queued draw command. Each kind keeps a pool of finished commands for reuse.
class GWENDraw {
public:
    virtual ~GWENDraw() {}
    // Draws, then drops the command's references and returns it to its pool.
    virtual void execute(eng::Renderer& renderer) = 0;
};

class GWENRenderer : public Gwen::Renderer::Base {
public:
    // Vertex capacity of a new batch and the step it grows by.
    static const int BATCH_VERTICES = 1024;
    // The text cache holds at most this many entries plus the one just added.
    static const std::size_t TEXT_CACHE_LIMIT = 250;

    // The window height in pixels (for flipping clip rectangles). Needs buildGwenMaterialType.
    explicit GWENRenderer(int viewportHeight);
    // The window's new height, after its drawable was resized.
    void setViewportHeight(int height) { viewportHeight = height; }
    ~GWENRenderer() override;

    GWENRenderer(const GWENRenderer&) = delete;
    GWENRenderer& operator=(const GWENRenderer&) = delete;

    void Init() override {}
    void Begin() override {}
    // Executes the frame's queued commands (see the top of this file).
    void End() override;

    void SetDrawColor(Gwen::Color color) override;
    void DrawFilledRect(Gwen::Rect rect) override;

    void StartClip() override;
    void EndClip() override;

    // Marks the texture failed when no texture resource has its name or the image does not load.
    void LoadTexture(Gwen::Texture* texture) override;
    void FreeTexture(Gwen::Texture* texture) override;
    // A texture without data (failed) draws its batch with no texture bound.
    void DrawTexturedRect(Gwen::Texture* texture, Gwen::Rect rect, float u1 = 0.0f, float v1 = 0.0f,
                          float u2 = 1.0f, float v2 = 1.0f) override;
    // The pixel of the kept image (only the skin image keeps one); the default colour otherwise.
    Gwen::Color PixelColour(Gwen::Texture* texture, unsigned int x, unsigned int y,
                            const Gwen::Color& defaultColor) override;

    Gwen::Point MeasureText(Gwen::Font* font, const std::string& text, bool markup = false) override;
    Gwen::Point MeasureRenderedText(Gwen::Font* font, const std::string& text, bool markup = false) override;
    void RenderText(Gwen::Font* font, Gwen::Point pos, const std::string& text, bool markup = false) override;

    // Queues the spatial drawn at the rectangle's translated position (width and height unused).
    // An empty handle fails with the engine's null-handle error when End executes it.
    virtual void DrawMeshAt(Gwen::Rect rect, const eng::Handle<eng::Spatial>& spatial);

    // The UI texture atlases of one set, each pair "<set>.compress" then "<set>.nocompress":
    // "ui.atlas.common", "ui.atlas.hud", "ui.atlas.panels". A set that loaded a page before is
    // not read again.
    void loadCommonAtlases();
    void loadHudAtlases();
    void loadPanelsAtlases();

    // The cached rendered text of the font, text and markup flag in the current draw colour.
    eng::Handle<eng::RenderedText> renderText(Gwen::Font* font, const std::string& text, bool markup);
    // Forgets every cached rendered text (a level's HUD starts and ends with an empty cache).
    void clearTextCache();

    // The engine renderer End draws with; set by the GUI scene's node before each canvas render.
    void setEngineRenderer(eng::Renderer* renderer) { engineRenderer = renderer; }
    eng::Renderer* getEngineRenderer() const { return engineRenderer; }

    // Closes the current batch into a draw command.
    void flushBatch();

    // The frame's time value, written by the client window every frame; the material updaters
    // get it at End.
    float frameTime;

    // For tests and diagnostics.
    std::size_t queuedCommands() const { return commands.size(); }
    std::size_t textCacheSize() const { return textCache.size(); }
    const std::list<RenderedTextKey>& textRecency() const { return recency; }
    const eng::Handle<eng::Mesh>& currentBatch() const { return batch; }
    int batchVertexCount() const { return batchVertices; }
    int batchCapacity() const { return batchCapacityVertices; }
    const std::vector<eng::Handle<eng::Mesh> >& freeFlatMeshes() const { return freeUntextured; }
    const std::vector<eng::Handle<eng::Mesh> >& freeTexturedMeshes() const { return freeTextured; }
    const eng::Handle<eng::Material>& getGuiMaterial() const { return guiMaterial; }
    // The loaded-image table's entry of a resource source, or null.
    static TextureEntry* findLoadedImage(const eng::Handle<eng::ResourceSource>& source);
    static std::size_t loadedImageCount();

private:
    void queue(GWENDraw* command);
    eng::FontStyle styleOf(Gwen::Font* font, bool withDrawColour) const;
    // Opens a batch of the kind when none is open.
    void openBatch(bool textured);
    // Makes room for six more vertices.
    void reserveQuad();
    void appendQuad(const Gwen::Rect& rect, const float* uv);
    // What End leaves behind, also when a command failed: meshes free, no ortho mode, no clip.
    void finishFrame(eng::Renderer& renderer);
    eng::Handle<eng::Node>& batchUpdaterNode();

    float drawColour[4];
    bool untexturedBatch;
    eng::Handle<eng::Mesh> batch;
    int batchVertices;
    int batchCapacityVertices;
    eng::Handle<eng::Material> guiMaterial;
    std::vector<eng::Handle<eng::Material> > frameMaterials;
    eng::Handle<eng::TextureKey> batchTexture;
    Gwen::Texture* batchGwenTexture;
    bool batchSmooth;
    int viewportHeight;
    eng::Renderer* engineRenderer;
    typedef std::list<RenderedTextKey> Recency;
    std::map<RenderedTextKey, std::pair<Recency::iterator, eng::Handle<eng::RenderedText> > > textCache;
    Recency recency;
    std::vector<eng::Handle<eng::Mesh> > freeUntextured;
    std::vector<eng::Handle<eng::Mesh> > freeTextured;
    std::vector<eng::Handle<eng::Mesh> > usedUntextured;
    std::vector<eng::Handle<eng::Mesh> > usedTextured;
    std::vector<GWENDraw*> commands;
    eng::Handle<eng::Node> updaterNode;
};

} // namespace GameClient

#endif
