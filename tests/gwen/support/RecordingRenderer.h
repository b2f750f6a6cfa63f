// A renderer that draws nothing and records every primitive with the render offset and clip
// region it was drawn with, so that tests can check what a control drew and where.
#ifndef THQ_TESTS_GWEN_RECORDINGRENDERER_H
#define THQ_TESTS_GWEN_RECORDINGRENDERER_H

#include <Gwen/Renderer.h>

#include <map>
#include <string>
#include <vector>

namespace gwentest {

struct Primitive {
    enum Kind { Begin, End, StartClip, EndClip, FilledRect, TexturedRect, Text };

    Kind kind;
    Gwen::Rect rect;     // as passed (before the offset), for rectangles; the position for text
    Gwen::Point offset;  // the render offset at the call
    Gwen::Rect clip;     // the clip region at the call
    Gwen::Color color;   // the draw colour at the call
    std::string text;    // text, or the texture's name
    float uv[4];
};

class RecordingRenderer : public Gwen::Renderer::Base {
public:
    // Textures that load, by name, with their sizes; any other name fails to load.
    std::map<std::string, Gwen::Point> textures;
    std::vector<Primitive> primitives;
    int texturesLoaded = 0;
    int texturesFreed = 0;
    int fontsFreed = 0;

    void Begin() override { add(Primitive::Begin); }
    void End() override { add(Primitive::End); }
    void SetDrawColor(Gwen::Color color) override { m_color = color; }
    void DrawFilledRect(Gwen::Rect rect) override { add(Primitive::FilledRect, rect); }
    void StartClip() override { add(Primitive::StartClip); }
    void EndClip() override { add(Primitive::EndClip); }
    void LoadTexture(Gwen::Texture* texture) override;
    void FreeTexture(Gwen::Texture* texture) override { ++texturesFreed; }
    void DrawTexturedRect(Gwen::Texture* texture, Gwen::Rect rect, float u1, float v1, float u2, float v2) override;
    void FreeFont(Gwen::Font* font) override { ++fontsFreed; }
    void RenderText(Gwen::Font* font, Gwen::Point pos, const std::string& text, bool markup) override;

    // The primitives of one kind, in order.
    std::vector<Primitive> of(Primitive::Kind kind) const;
    void clear() { primitives.clear(); }

private:
    Primitive& add(Primitive::Kind kind, const Gwen::Rect& rect = Gwen::Rect());

    Gwen::Color m_color;
};

} // namespace gwentest

#endif
