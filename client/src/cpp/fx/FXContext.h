// What an FX plays for: the scene node on whose behalf it plays and, in the subclasses, where it
// comes from and where it goes, plus the data of the game event that caused it. Controllers ask
// their context for positions and for the substitutions in their message texts. Contexts do not
// change after construction except where an operation says so.
#ifndef GAMECLIENT_FX_FXCONTEXT_H
#define GAMECLIENT_FX_FXCONTEXT_H

#include <eng/Handle>

#include <Ice/Object.h>

#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class SceneSpatial;

class FXContext : public virtual EngObject {
public:
    explicit FXContext(const eng::Handle<SceneSpatial>& spatial);
    ~FXContext() override;

    // The text with this context's placeholders filled in; the base answers it unchanged.
    virtual std::string format(const std::string& text) const;
    // The unit direction from source to target; the base answers (0, 0, 0).
    virtual glm::vec3 getDirection() const;
    virtual const eng::Handle<SceneSpatial>& getSpatial() const;
    // A new context of the same class from the same values, with the same network object.
    virtual eng::Handle<FXContext> clone() const;
    virtual bool isStatic() const;

    // The contract object the FX shows (an entity effect as the server sent it), or null.
    const Ice::ObjectPtr& getNetworkObject() const { return networkObject; }
    void setNetworkObject(const Ice::ObjectPtr& object);

protected:
    eng::Handle<SceneSpatial> spatial;
    Ice::ObjectPtr networkObject;
};
typedef eng::Handle<FXContext> FXContextPtr;

} // namespace GameClient

#endif
