// Names and values that several source files of the client application share: the names of
// the per-file loggers, the animation names, and the named constants of single files. A file
// that needs one takes it from here, so the log configuration, the content and the code agree.
//
// Loggers are still declared in each file (one static eng::Logger per source file, bound to its
// path); only their names live here. The names do not always follow the file names.
#ifndef GAMECLIENT_CLIENT_CLIENTCONSTANTS_H
#define GAMECLIENT_CLIENT_CLIENTCONSTANTS_H

#include <cstddef>

namespace GameClient {

namespace LoggerNames {
constexpr const char* AbilityObject = "com.corvane.client.AbilityObject";
constexpr const char* Aiming = "com.corvane.client.ui.Aiming";
constexpr const char* AssetManager = "com.corvane.client.AssetManager";
constexpr const char* AuraController = "com.corvane.client.AuraController";
constexpr const char* CameraControl = "com.corvane.client.CameraControl";
constexpr const char* Client = "com.corvane.client.Client";
constexpr const char* Goal = "com.corvane.client.Goal";
// The GUI renderer binding's logger is made from this name alone, without a source path.
constexpr const char* GWENRenderer = "com.corvane.client.GWENRenderer";
constexpr const char* GWENScene = "com.corvane.client.GWENScene";
constexpr const char* PostEffectRenderer = "com.corvane.client.post.PostEffectRenderer";
constexpr const char* PowerupManager = "com.corvane.client.PowerupManager";
constexpr const char* SceneTextController = "com.corvane.client.SceneTextController";
constexpr const char* FogController = "com.corvane.client.FogController";
constexpr const char* GameWindow = "com.corvane.client.GameWindow";
constexpr const char* GameWindowWin32 = "com.corvane.client.GameWindowWin32";
constexpr const char* LevelData = "com.corvane.client.LevelData";
constexpr const char* LevelFacade = "com.corvane.client.LevelFacade";
constexpr const char* LevelInstance = "com.corvane.client.Level";
constexpr const char* LobbyInstance = "com.corvane.client.Lobby";
constexpr const char* LocalRecordSync = "com.corvane.client.LocalRecordSync";
constexpr const char* MouseManagerWin32 = "com.corvane.client.MouseManagerWin32";
constexpr const char* PlayerControl = "com.corvane.client.PlayerControl";
constexpr const char* SessionInstance = "com.corvane.client.Session";
constexpr const char* SteamWorks = "com.corvane.client.SteamWorks";
constexpr const char* SWVOIP = "com.corvane.client.VOIP";
constexpr const char* UIResources = "com.corvane.client.UIResources";
constexpr const char* NetworkReply = "com.corvane.client.network.RequestQueue";
// Where the Ice runtime's own output goes (the Ice logger bridge).
constexpr const char* Ice = "com.zeroc.ice";
} // namespace LoggerNames

// The animation names that the ability and player-control code look clips up by.
namespace AnimationNames {
constexpr const char* Begin = "begin";
constexpr const char* End = "end";
constexpr const char* Start = "start";
constexpr const char* Finish = "finish";
constexpr const char* AbilityPrimary = "ability.primary";
constexpr const char* AbilityPrimaryIdle = "ability.primary.idle";
constexpr const char* AbilityPrimaryMove = "ability.primary.move";
constexpr const char* AbilityPrimaryMoveBackwards = "ability.primary.move.backwards";
} // namespace AnimationNames

// The message key passed on when an ability is used without enough rage.
constexpr const char* INSUFFICIENT_RAGE = "insufficientRage";
// Shown when the server refuses the client's version at initialisation, before the logout.
constexpr const char* CLIENT_OUT_OF_DATE_MESSAGE =
    "Your client is out of date. Please check the \"My Account\" section of the Thornquill web site for the "
    "latest release.";
// The class name of the game's window is GameWindowWin32::WINDOW_CLASS ("EngWindow").
// The launch option that names a game to join: the prefix, then a 64-bit platform id in decimal,
// at the start of a command-line argument.
constexpr const char* JOIN_OPTION_PREFIX = "-join=";
// The texture of the GUI skin.
constexpr const char* DEFAULT_SKIN_TEXTURE = "DefaultSkin.png";

// The font of the texts shown in the scene: typeface, pixel size and a style value of 0.
struct SceneTextFont {
    const char* name;
    int size;
    int style;
};
constexpr SceneTextFont SCENE_TEXT_FONT = {"opensans-semibold-dropshadow", 48, 0};

// The sound files of the menus and the HUD, loaded with the UI style.
constexpr const char* const UI_SOUND_FILES[] = {
    "ui.audio.relic.off.01.ogg",
    "ui.audio.relic.ready.01.ogg",
    "ui.audio.mouseConfirm.01.ogg",
    "ui.audio.mouseNavigation.01.ogg",
    "ui.audio.levelComplete.01.ogg",
    "ui.audio.menu.reward.present.01.ogg",
    "ui.audio.menu.reward.display.01.ogg",
    "fx.audio.foley.powerUp.currency.pickUp.01.ogg",
    "ui.audio.menuMusic.01.ogg",
    "ui.audio.menuMusic.02.ogg",
    "ui.audio.levelStart.01.ogg",
    "ui.audio.challenge.01.ogg",
    "ui.audio.goalProgress.01.ogg",
    "ui.audio.goalFail.01.ogg",
};
constexpr size_t UI_SOUND_FILE_COUNT = sizeof(UI_SOUND_FILES) / sizeof(UI_SOUND_FILES[0]);

} // namespace GameClient

#endif
