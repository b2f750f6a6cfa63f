// The engine scene that shows the GUI toolkit's canvas and feeds it the engine's input.
//
// Render side: a pass manager with two passes, the first drawing an empty "Root" node, the second
// a node whose draw hands the engine renderer to the window's GUI renderer and renders the whole
// canvas. Input side: a logical layer attached to the window's physical input whose 43 triggers
// turn mouse, keyboard and gamepad changes into the canvas's input calls (mouse y flipped to the
// toolkit's top-left origin). Each frame (update): the menu hub, then the input triggers, then
// the window's two task queues (the window's per-frame flag is set so it does not run them again),
// then the passes.
//
// The menu hub comes from the installed factory; without one the scene has none. Main thread only.
#ifndef GAMECLIENT_CLIENT_GWENSCENE_H
#define GAMECLIENT_CLIENT_GWENSCENE_H

#include <eng/Handle>
#include <eng/Scene>

#include <functional>

namespace eng {
class BasicPassManager;
class LogicalLayer;
class Node;
class RenderPass;
class Renderer;
} // namespace eng

namespace GameClient {

class Client;
class GameWindow;
class GWENScene;
class MenuPanel;

// Told after mouse-button and gamepad input reached the canvas: the client resets the session's
// inactivity time with it, so that a player busy in the menus is not logged out as idle.
class TouchCallback : public virtual EngObject {
public:
    virtual void onActivity() = 0;
};

class GWENScene : public eng::Scene {
public:
    // Makes the menu hub of a new scene; installed by the menus.
    typedef std::function<eng::Handle<MenuPanel>(GWENScene& scene, Client* client, GameWindow& window)>
        MenuHubFactory;
    static void setMenuHubFactory(const MenuHubFactory& factory);

    // The window must have its GUI (GameWindow::createGui). `client` may be null (tests).
    GWENScene(Client* client, GameWindow& window);
    ~GWENScene() override;

    GWENScene(const GWENScene&) = delete;
    GWENScene& operator=(const GWENScene&) = delete;

    // Runs the passes (the canvas draws in the second); true.
    bool render(eng::Renderer& renderer) override;
    // The frame's step: hub, input triggers, task queues, passes. `frameTime` in seconds.
    void update(float time, float frameTime) override;
    // The whole canvas is laid out again.
    void reconfigure(int width, int height) override;
    // Updates the root node's geometric state.
    void updateGeometry();

    void notifyActivity();
    // Replaces the listener told of the player's input (none: null).
    void setTouchCallback(const eng::Handle<TouchCallback>& callback) { activityListener = callback; }

    eng::Handle<TouchCallback> activityListener;

    const eng::Handle<eng::LogicalLayer>& getInputLayer() const { return inputLayer; }
    const eng::Handle<eng::BasicPassManager>& getPassManager() const { return passManager; }
    const eng::Handle<MenuPanel>& getMenuHub() const { return menuHub; }
    GameWindow& getWindow() const { return window; }
    Client* getClient() const { return client; }

private:
    void registerTriggers();

    Client* client;
    GameWindow& window;
    eng::Handle<eng::BasicPassManager> passManager;
    eng::Handle<eng::RenderPass> rootPass;
    eng::Handle<eng::LogicalLayer> inputLayer;
    eng::Handle<eng::Node> root;
    eng::Handle<MenuPanel> menuHub;
};

// The toolkit key of an engine key code: the named keys become the toolkit's 1 to 16, the engine
// codes 0, 1 and 3 to 14 move up by 150 (out of that range), every other code passes unchanged.
int gwenKeyOf(int engineKey);

} // namespace GameClient

#endif
