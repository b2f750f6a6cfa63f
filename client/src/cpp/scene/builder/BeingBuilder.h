// The dynamic entity builder of beings (characters and monsters derive from it): it loads the
// font of the name tag, checks that the definition has a rendering type, places the model where
// the server's update says, makes the model's meshes non-collidable (a being never blocks picks)
// and obtains the default animation controller that the being node takes over.
#ifndef GAMECLIENT_SCENE_BUILDER_BEINGBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_BEINGBUILDER_H

#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/controllers/MovementController.h"

#include <eng/BMText>
#include <eng/Handle>

#include <cstdint>
#include <string>

namespace eng {
class BMFont;
}

namespace GameClient {

class BeingBuilder : public DynamicEntityBuilder {
public:
    // The values as the update packs them: yaw and heading bytes of 2 pi / 255, the position three
    // 16-bit values (value / 32 - 1024), speed and distance bytes of 30 / 255; `trainId` names the
    // scene object the being rides, empty for none.
    BeingBuilder(LevelScene* levelScene, const std::string& cgoName, const std::string& id, float scale,
                 int32_t maxHealth, int32_t health, uint8_t yaw, const uint16_t* position, uint8_t heading,
                 uint8_t speed, uint8_t distance, const std::string& trainId);
    ~BeingBuilder() override;

    // The name tag's font, then the definition.
    void loadDependencies(ResourceLoaderBucket& bucket) override;
    // The base's, then BuilderFailure "couldn't find rendering type for CGO `%s'".
    void validate() override;
    // The base's; the meshes stop colliding, the model stands at the path's position, and the
    // default animation controller is made for it.
    void initNode() override;

    // The packed values of an update.
    static float unpackAngle(uint8_t value);
    static float unpackDistance(uint8_t value);
    static glm::vec3 unpackPosition(const uint16_t* values);

    eng::Handle<eng::BMFont> nameTagFont;
    eng::Handle<eng::BMText> nameTag;
    float yaw;
    PathInfo pathInfo;
    std::string trainId;
    int32_t maxHealth;
    int32_t health;
    std::string nameSuffix;
    eng::Handle<AnimationControllerBuilder> defaultAnimationController;
};
typedef eng::Handle<BeingBuilder> BeingBuilderPtr;

} // namespace GameClient

#endif
