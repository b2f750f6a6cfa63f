/*
 * Draws a label: an optional icon followed by an optional text, placed as one block inside a
 * component whose look comes from its current state. Setting the text or the icon recomputes the
 * minimum size, which grows the component when needed; drawing then asks placeContent for both
 * positions and renders the icon quad, made at the first draw, and the text. A state is applied by
 * copying its look onto the component, which re-renders the text from its stored source. Input
 * events go to the current state before the component's own handling.
 */
#include <eng/UILabel>

#include "PixelRounding.h"
#include "UIMaterials.h"

#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/SubTex>
#include <eng/UIBackdrop>

#include <algorithm>
#include <cmath>

namespace eng {

UIState::UIState() {
    backdrop = nullptr;
    border = nullptr;
    colour = ColorRGBA(1, 1, 1, 1);
    margin.set(0, 0, 0, 0);
    padding.set(0, 0, 0, 0);
    updateStyle();
    invalidate();
}

// A null backdrop or border means that the state has no say, so the component keeps what it has,
// even when that came from the state before. Colour, margin and padding are overwritten on each
// call.
void UIState::apply(UIComponent& component) {
    if (backdrop) component.backdrop = backdrop;
    if (border) component.border = border;
    component.colour = colour;
    component.updateStyle();
    component.invalidate();
    component.margin.copy(margin);
    component.padding.copy(padding);
}

void LabelState::apply(UIComponent& component) {
    UIState::apply(component);
    // As with the backdrop, a state without an icon leaves the component's icon in place. The cast
    // limits the icon to label components; another component just gets the base look.
    if (!icon) return;
    if (AbstractLabelUIComponent* label = dynamic_cast<AbstractLabelUIComponent*>(&component)) label->setIcon(icon);
}

void StateBasedUIComponent::setState(const Handle<UIState>& state) {
    // A null state is ignored and the current one stays. Setting the current state again is not
    // skipped: it is left, applied and entered once more, which refreshes the look after the state
    // was edited.
    if (!state) return;
    // The old state is told before the new look is applied, and currentUIState still names the old
    // one while apply runs.
    if (currentUIState) currentUIState->stateLeft();
    state->apply(*this);
    if (state != currentUIState) currentUIState = state;
    currentUIState->stateEntered();
    invalidate();
}

void StateBasedUIComponent::setActive(bool value) {
    // Without this return, repeating the same value would leave and enter the state again. If the
    // getter chosen below gives null, the flag still changes but the look does not.
    if (value == active) return;
    active = value;
    setState(value ? getActiveState() : getInactiveState());
}

// The current state sees an event first; when it does not consume it, the
// component's own rule applies.
void StateBasedUIComponent::mouseEntered(int32_t x, int32_t y, const Handle<InputState>& state) {
    // Enter and exit return no result, so nothing can be consumed; without a current state the
    // event ends here.
    if (currentUIState) currentUIState->mouseEntered(x, y, state);
}

void StateBasedUIComponent::mouseExited(int32_t x, int32_t y, const Handle<InputState>& state) {
    if (currentUIState) currentUIState->mouseExited(x, y, state);
}

bool StateBasedUIComponent::mousePressed(int32_t button, const Handle<InputState>& state) {
    // The test order matters: the base class sees the press only when there is no state or the
    // state returned false. The other handlers that return bool follow the same pattern.
    if (currentUIState && currentUIState->mousePressed(button, state)) return true;
    return UIComponent::mousePressed(button, state);
}

bool StateBasedUIComponent::mouseReleased(int32_t button, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->mouseReleased(button, state)) return true;
    return UIComponent::mouseReleased(button, state);
}

bool StateBasedUIComponent::mouseMoved(int32_t x, int32_t y, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->mouseMoved(x, y, state)) return true;
    return UIComponent::mouseMoved(x, y, state);
}

bool StateBasedUIComponent::mouseWheelMoved(int32_t delta, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->mouseWheelMoved(delta, state)) return true;
    return UIComponent::mouseWheelMoved(delta, state);
}

bool StateBasedUIComponent::auxInput1(int32_t code, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->auxInput1(code, state)) return true;
    return UIComponent::auxInput1(code, state);
}

bool StateBasedUIComponent::auxInput3(int32_t code, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->auxInput3(code, state)) return true;
    return UIComponent::auxInput3(code, state);
}

bool StateBasedUIComponent::auxInput4(int32_t code, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->auxInput4(code, state)) return true;
    return UIComponent::auxInput4(code, state);
}

void StateBasedUIComponent::focusGained() {
    if (currentUIState) currentUIState->focusGained();
}

void StateBasedUIComponent::focusLost() {
    if (currentUIState) currentUIState->focusLost();
}

bool StateBasedUIComponent::keyPressed(int32_t key, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->keyPressed(key, state)) return true;
    return UIComponent::keyPressed(key, state);
}

bool StateBasedUIComponent::keyReleased(int32_t key, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->keyReleased(key, state)) return true;
    return UIComponent::keyReleased(key, state);
}

bool StateBasedUIComponent::keyHeld(int32_t key, const Handle<InputState>& state) {
    if (currentUIState && currentUIState->keyHeld(key, state)) return true;
    return UIComponent::keyHeld(key, state);
}

// An icon width and height of 0 mean that no size has been chosen yet; setIcon relies on this. The
// opacity uniform stays null until the first draw of an icon builds its material.
AbstractLabelUIComponent::AbstractLabelUIComponent()
    : iconSpacing(0), wrapWidth(0), alignment(MiddleLeft), iconOpacityUniform(nullptr), iconWidth(0), iconHeight(0),
      markup(false) {}

AbstractLabelUIComponent::~AbstractLabelUIComponent() {}

namespace {


} // namespace

void AbstractLabelUIComponent::setText(const std::string& value) {
    if (value.empty()) {
        // Empty text is held as a null handle, so the other methods test the handle and
        // updateStyle has no source to render again.
        text = nullptr;
    } else {
        // The shared factory must exist before the first non-empty text; an empty label needs
        // none.
        if (!TextFactory::sharedInstance) throwNullHandleException(__LINE__);
        TextFactory::sharedInstance->renderText(value, markup, fontStyle, text, wrapWidth, false);
        RenderedText& rendered = *text;
        rendered.getSceneHints()->pickType = PickType::NotPickable;
        rendered.setName(meshName + ".text");
        // A label's text changes rarely: its meshes live in buffer objects.
        // Without a GL context (layout before the window opens) they are
        // uploaded at their first draw instead.
        const Handle<RenderContext>& context = RenderContext::current();
        for (size_t i = 0; i < rendered.textMeshes.size(); ++i) {
            TextMesh& mesh = *rendered.textMeshes[i];
            mesh.setModelBound(Handle<BoundingVolume>());
            MeshData& data = *mesh.getMeshData();
            data.dataMode = DataMode::VBO;
            if (context) {
                // The upload has to come before the discard, which drops the client arrays it
                // reads. Without a context the arrays must stay, as the later upload needs them.
                data.uploadToVBOs(*context->rendererRecord);
                data.discardClientData(true, true);
            }
        }
        // The rendered text does not know an opacity set earlier on the label, so it is passed on
        // after each render.
        rendered.setOpacity(opacity);
    }
    updateMinimumSize();
}

// Gives the plain text, not the source that was passed in, so with markup on the two can differ.
std::string AbstractLabelUIComponent::getText() const { return text ? text->plainText : std::string(); }

void AbstractLabelUIComponent::setMarkup(bool value) {
    markup = value;
    updateStyle();
    invalidate();
}

void AbstractLabelUIComponent::setIcon(const Handle<SubTex>& value) {
    icon = value;
    // An existing quad is pointed at the new region and texture instead of being rebuilt. With a
    // null icon the quad is kept but drawContent passes it over.
    if (iconQuad && icon) {
        iconQuad->setTexCoords(icon->getStartU(), icon->getStartV(), icon->getEndU(), icon->getEndV());
        iconQuad->getMaterial()->setTexture(0, icon->texture);
    }
    // Only the first icon sets the size; a later one is laid out in the space already chosen until
    // updateIconSize is called.
    if (icon && iconWidth == 0 && iconHeight == 0) updateIconSize();
    updateMinimumSize();
}

void AbstractLabelUIComponent::updateIconSize() {
    iconWidth = icon ? icon->width : 0;
    iconHeight = icon ? icon->height : 0;
    updateMinimumSize();
}

void AbstractLabelUIComponent::updateMinimumSize() {
    const int32_t tw = text ? roundHalfUp(text->width) : 0;
    const int32_t th = text ? roundHalfUp(text->height) : 0;
    // Icon and text stand side by side, so widths add and the taller one sets the height. A text
    // of 80.4 by 15.6 beside an icon of 16 by 24 gives 96 by 24.
    minimumWidth = tw + iconWidth;
    minimumHeight = std::max(iconHeight, th);
    clampSize();
    if (width < minimumWidth) setWidth(minimumWidth);
    if (height < minimumHeight) setHeight(minimumHeight);
    invalidate();
}

void AbstractLabelUIComponent::setOpacity(float value) {
    opacity = value;
    if (text) text->setOpacity(value);
    // Before the icon's material exists, only the field is stored; drawContent copies it into the
    // uniform when it builds the material.
    if (iconOpacityUniform) iconOpacityUniform->setFloat(value);
}

void AbstractLabelUIComponent::updateStyle() {
    if (!text) return;
    // A copy is needed because setText hands the same text object to the factory, which may change
    // or replace it while the source is still being read.
    const std::string source = text->sourceText;
    setText(source);
}

// Positions are relative to the content area, before insets. Returns false when there is neither
// icon nor text, and the text position then stays unset.
bool AbstractLabelUIComponent::placeContent(int32_t& iconX, int32_t& iconY, int32_t& textX, int32_t& textY) const {
    const int32_t tw = text ? roundHalfUp(text->width) : 0;
    const int32_t th = text ? roundHalfUp(text->height) : 0;
    int32_t block;
    if (icon) {
        block = iconWidth + (text ? iconSpacing + tw : 0);
    } else {
        if (!text) return false;
        block = tw;
    }
    const float fx = alignmentFactorX(alignment);
    const float fy = alignmentFactorY(alignment);
    // The alignment factor applies to the free space. With width 200, factor 0.5, icon 16, spacing
    // 4 and text 80, the block is 100, so the icon starts at 50 and the text at 70. A block wider
    // than the component gives a negative start for factors above 0.
    int32_t x = roundHalfUp(fx * width - fx * block);
    iconX = iconY = 0;
    if (icon) {
        iconX = x;
        iconY = roundHalfUp(fy * height - fy * iconHeight);
        x += iconWidth + iconSpacing;
    }
    textX = x;
    // Icon and text are aligned vertically each on its own: in a height of 40 with factor 0.5, an
    // icon of 24 sits at 8 and a text of 16 at 12.
    textY = roundHalfUp(fy * height - fy * th);
    return true;
}

void AbstractLabelUIComponent::drawContent(Renderer& renderer) {
    int32_t iconX = 0, iconY = 0, textX = 0, textY = 0;
    if (!placeContent(iconX, iconY, textX, textY)) return;
    const EngTransform& world = getWorldTransform();
    if (icon) {
        if (!iconQuad) {
            iconQuad = new UIQuad(static_cast<float>(iconWidth), static_cast<float>(iconHeight), meshName + " standin",
                                  icon->getStartU(), icon->getStartV(), icon->getEndU(), icon->getEndV());
            Handle<Material> material = text::newTextureMaterial(icon->texture);
            if (gammaEnabled) {
                if (MaterialUniform* g = material->getUniform(gammaUniformName())) g->setFloat(gamma);
            }
            // Kept so that setOpacity can reach the icon without a lookup; it is null when the
            // material has no such uniform.
            iconOpacityUniform = material->getUniform(opacityUniformName());
            if (iconOpacityUniform) iconOpacityUniform->setFloat(opacity);
            iconQuad->setMaterial(material, true);
        }
        const glm::vec3 offset(static_cast<float>(roundHalfUp(static_cast<float>(getLeftInset() + iconX))),
                               static_cast<float>(roundHalfUp(static_cast<float>(getBottomInset() + iconY))), 0.0f);
        iconQuad->setWorldTransform(EngTransform(world.rotation, world.translation + offset, world.scale));
        iconQuad->render(renderer);
    }
    if (text) {
        // The offset is in the component's own space: scaled and turned with it.
        EngTransform local;
        local.translation = glm::vec3(static_cast<float>(roundHalfUp(static_cast<float>(getLeftInset() + textX))),
                                      static_cast<float>(roundHalfUp(static_cast<float>(getBottomInset() + textY))),
                                      0.0f);
        text->setWorldTransform(composeTransforms(world, local));
        text->render(renderer);
    }
}

void AbstractLabelUIComponent::updateChildren(float time) {
    Node::updateChildren(time);
    // The text is held by its own handle, so it is updated here, after the node's children.
    if (text) text->updateGeometricState(time, true);
}

void AbstractLabelUIComponent::acceptVisitor(Visitor& visitor, bool preOrder) {
    if (preOrder && text) text->acceptVisitor(visitor, true);
    UIComponent::acceptVisitor(visitor, preOrder);
    if (!preOrder && text) text->acceptVisitor(visitor, false);
}

UILabel::UILabel(const std::string& value) : inactiveState(new LabelState()), activeState(new LabelState()) {
    m_sceneHints.pickType = PickType::NotPickable;
    setText(value);
    setIcon(Handle<SubTex>());
    // The visitor runs before setState, so whatever it puts into the two states is part of the
    // look applied below.
    if (UIVisitor::defaultVisitor) acceptUIVisitor(UIVisitor::defaultVisitor);
    updateMinimumSize();
    setState(activeState);
}

// Appends to the caller's vector without clearing it.
void UILabel::getStates(std::vector<Handle<UIState> >& states) {
    states.push_back(activeState);
    states.push_back(inactiveState);
}

// The visitor must not be null; the constructor tests the default one before calling.
void UILabel::acceptUIVisitor(const Handle<UIVisitor>& visitor) { visitor->visitLabel(*this); }

} // namespace eng
