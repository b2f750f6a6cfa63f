// Finds the entity under the mouse cursor by colour. Every registered entity gets a colour of its
// own; about ten times a second the picker draws the registered, currently pickable entities in
// their colours into an 8x8 off-screen image seen through a narrow camera that looks along the
// cursor's ray, and the colour of the image's centre names the entity under the cursor. The
// background clears to white, which no entity is given.
//
// Owned by the level scene, which advances the timer every frame and calls pick while rendering.
// Main thread (GL) only.
#ifndef GAMECLIENT_SCENE_NODE_COLORPICKER_H
#define GAMECLIENT_SCENE_NODE_COLORPICKER_H

#include <eng/Camera>
#include <eng/FBO>
#include <eng/Handle>

#include <cstdint>
#include <map>
#include <vector>

namespace eng {
class Mesh;
}

namespace GameClient {

class EntityNode;
class Level;

class ColorPicker : public virtual EngObject {
public:
    // Red in the top byte down to alpha (always 255) in the lowest: the n-th colour handed out is
    // n * 256 + 255, from n = 1.
    typedef uint32_t Colour;
    // What the background reads: no entity's colour.
    static const Colour BACKGROUND = 0xFFFFFFFFu;

    // The pick camera sees a twentieth of the level's main camera's view in each direction. Needs
    // a current GL context; `level` outlives the picker.
    explicit ColorPicker(Level* level);
    ~ColorPicker() override;

    // Registers the entity and answers its colour; its pickable meshes with a "pickColor" uniform
    // carry it.
    Colour addEntity(const eng::Handle<EntityNode>& entity);
    // Forgets the entity (by the colour its getAuxiliaryValue holds); clears the pick when it was
    // the picked one.
    void removeEntity(const eng::Handle<EntityNode>& entity);
    // Draws the registered pickable entities and reads the colour under the cursor; nothing while
    // none is registered, disabled or the timer runs.
    void pick();
    // The entity of the colour last read; empty over no entity.
    const eng::Handle<EntityNode>& getPickedEntity();
    // A new colour for the entity, never the background's white: after the last colour below it
    // the count starts again at 1, passing over colours still registered.
    Colour assignColour(const eng::Handle<EntityNode>& entity);

    bool enabled;
    // Advanced by the level scene; pick runs only while it is 0 or below.
    float timer;
    // The count of the next colour handed out, from 1.
    uint32_t nextColour;

    Colour getPickedColour() const { return pickedColour; }
    const std::map<eng::Handle<EntityNode>, std::vector<eng::Mesh*> >& getEntries() const { return entries; }
    const eng::Handle<eng::Camera>& getPickCamera() const { return pickCamera; }

    // The image's edge in pixels and where the colour is read (column, row).
    static const int SIZE = 8;
    static const int PICK_COLUMN = 4;
    static const int PICK_ROW = 3;

private:
    eng::Handle<eng::Camera> mainCamera;
    eng::Handle<eng::Camera> pickCamera;
    eng::FBO frameBuffer;
    std::vector<uint8_t> pixels;
    Colour pickedColour;
    Colour handledColour;
    eng::Handle<EntityNode> pickedEntity;
    // The meshes are the entity's own (its model holds them).
    std::map<eng::Handle<EntityNode>, std::vector<eng::Mesh*> > entries;
    std::map<Colour, eng::Handle<EntityNode> > colours;
    Level* level;
};
typedef eng::Handle<ColorPicker> ColorPickerPtr;

} // namespace GameClient

#endif
