// What hears the level scene's characters come, go and swap in (CharacterListener, registered with
// LevelScene::addCharacterListener) and one character's lives (CharacterStateListener, registered
// with CharacterNode::addCharacterListener). A header of its own, so that the HUD, which the scene
// header includes, can listen.
#ifndef GAMECLIENT_SCENE_NODE_CHARACTERLISTENER_H
#define GAMECLIENT_SCENE_NODE_CHARACTERLISTENER_H

#include <eng/Handle>

namespace GameClient {

class CharacterNode;

// Hears characters enter, leave and swap in.
class CharacterListener : public virtual EngObject {
public:
    virtual void characterAdded(const eng::Handle<CharacterNode>& node) = 0;
    virtual void characterRemoved(const eng::Handle<CharacterNode>& node) = 0;
    virtual void characterSwapped(const eng::Handle<CharacterNode>& node) = 0;
};
typedef eng::Handle<CharacterListener> CharacterListenerPtr;

// Told of the life of a player's hero and of the player's other (swapped-out) hero.
class CharacterStateListener : public virtual EngObject {
public:
    virtual void revived() = 0;
    virtual void alternateRevived() = 0;
    virtual void died() = 0;
    virtual void alternateDied() = 0;
};
typedef eng::Handle<CharacterStateListener> CharacterStateListenerPtr;

} // namespace GameClient

#endif
