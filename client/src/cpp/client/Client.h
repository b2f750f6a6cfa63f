// The client application object: it builds every long-lived service of the client in a fixed
// order, runs the window's frame tick until the window asks to quit, and takes the services down
// again at shutdown. main (ClientMain) creates one, runs it and shuts it down.
//
// Construction, in this order (everything on the main thread):
//   network statistics; the Ice initialisation data of the connections (the Ice logger bridge,
//   the command line's properties, then the client's own Ice and logging settings, which win
//   over the command line); the persona registry; the configuration, which reads the per-user
//   "tqv.properties" and configures logging from it, and the empty audio meta data; the resource
//   locations and the asset cache; the window, opened; its GUI; the audio meta data read from
//   "audio.xml" (a Warn when there is none); the worker executor; the Ice dispatcher onto the window's
//   mainQueue; the post effects' shaders.
// Until the menus exist the window shows its empty scene in the renderer's clear colour.
//
// A failure to create or open the window is logged as "Exception during creation of window: ..."
// and ends the program with exit code 1 without a shutdown (WindowCreationException); any other
// exception leaves the constructor as it is.
#ifndef GAMECLIENT_CLIENT_CLIENT_H
#define GAMECLIENT_CLIENT_CLIENT_H

#include "client/ClientConstants.h"

#include <eng/Exception>
#include <eng/Handle>

#include <GameContract/Session.h>
#include <Ice/Initialize.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {
class Service;
}

namespace GameClient {

class AssetCache;
class AudioMetaDB;
class Configuration;
class GameTaskExecutor;
class GameWindow;
class NetworkStats;
class PersonaRegistry;

// The window could not be created or opened; already logged. main ends with exit code 1.
class WindowCreationException : public eng::Exception {
public:
    WindowCreationException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// What the client takes from main besides the command line.
struct ClientServices {
    // The started platform service, whose callbacks the frame tick delivers; may be null
    // (tests). Outlives the client.
    Platform::Service* platform = nullptr;
    // Called with the name of each step of construction and shutdown just before the step runs
    // (see Client.cpp: "configuration", "window", "shutdown.window", ...). Tests make a step fail
    // by throwing from here; empty in the program.
    std::function<void(const char* step)> beforeStep;
};

class Client : public virtual EngObject {
public:
    // Builds everything listed above. Ice consumes the options it knows from argc/argv.
    Client(int& argc, char* argv[], const ClientServices& services = ClientServices());
    // Logs "~Client" at Debug and releases the services in the reverse order of their making.
    ~Client() override;

    // Runs frame ticks until the window's quit flag is set. A SIGINT or SIGTERM (QuitSignal.h)
    // sets that flag as closing the window does.
    void run();
    // Stops the worker executor, closes the window (queues, music, audio), clears "runStatus"
    // and saves the configuration. Called once, after run.
    void shutdown();

    // Stores, for the key, now in whole seconds since the epoch plus `seconds`.
    void setExpiry(const std::string& key, int64_t seconds);
    const std::map<std::string, int64_t>& getExpiries() const { return expiries; }
    // The first offered product whose name is exactly `productName`; null when none is.
    GameContract::PurchaseInfoPtr getPurchaseInfo(const std::string& productName) const;
    void setPurchaseInfos(const std::vector<GameContract::PurchaseInfoPtr>& infos) { purchaseInfos = infos; }

    // The initialisation data from which every communicator of the client's connections is made:
    // the Ice logger bridge, the dispatcher onto mainQueue and the client's properties.
    const Ice::InitializationData& getInitializationData() const { return initData; }
    const eng::Handle<Configuration>& getConfiguration() const { return configuration; }
    const eng::Handle<GameWindow>& getWindow() const { return window; }
    const eng::Handle<GameTaskExecutor>& getExecutor() const { return executor; }
    const eng::Handle<NetworkStats>& getNetworkStats() const { return networkStats; }
    const eng::Handle<PersonaRegistry>& getPersonaRegistry() const { return personaRegistry; }
    const eng::Handle<AssetCache>& getAssetCache() const { return assetCache; }
    // Rate, channels and duration of every sound ("audio.xml"), for the audio manager.
    const eng::Handle<AudioMetaDB>& getAudioMetaDB() const { return audioMetaDB; }
    bool isProduction() const { return production; }
    bool isOnline() const { return online; }
    bool isReturnToLogin() const { return returnToLogin; }
    const GameContract::IPadVariables& getSyncVariables() const { return syncVariables; }

private:
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void build(int& argc, char* argv[]);
    void step(const char* name) const;
    void createWindow();
    void loadAudioMetaData();

    ClientServices services;

    eng::Handle<GameTaskExecutor> executor;
    eng::Handle<NetworkStats> networkStats;
    eng::Handle<PersonaRegistry> personaRegistry;
    eng::Handle<GameWindow> window;
    eng::Handle<Configuration> configuration;
    eng::Handle<AssetCache> assetCache;
    eng::Handle<AudioMetaDB> audioMetaDB;
    bool production;
    bool online;
    bool returnToLogin;
    GameContract::IPadVariables syncVariables;
    std::vector<GameContract::PurchaseInfoPtr> purchaseInfos;
    std::map<std::string, int64_t> expiries;
    // Kept until the session factory, which will hold it for every connection, exists.
    Ice::InitializationData initData;
};
typedef eng::Handle<Client> ClientPtr;

// The Ice initialisation data of the client's connections, before the dispatcher joins it: a new
// LoggerI and the properties of the command line (Ice removes the options it consumes from
// argc/argv) with the client's Ice and logging settings written over them; the log file is
// "tqv.log" in the per-user folder. eng::IOException when there is no per-user folder at all.
Ice::InitializationData makeClientInitializationData(int& argc, char* argv[]);

} // namespace GameClient

#endif
