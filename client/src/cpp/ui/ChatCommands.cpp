/*
 * Builds the chat commands of one level and carries out their lines. registerChatCommands gives
 * the window a default command and a set of command objects, each holding its word, its argument
 * count and a raw pointer to the level, which therefore has to outlive them.
 * AbstractCommand::execute splits a line into tokens, checks their count and calls run, which
 * SimpleCommand passes on to a stored function, while the two toggle classes change the render
 * pass or the post-effect chain themselves. Bodies with a fixed count index the tokens directly
 * because of that check; those registered with AnyArguments have to test the size first.
 */
#include "ui/ChatCommands.h"

#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "client/AbilityObject.h"
#include "client/CameraControl.h"
#include "client/GameWindow.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/LobbyInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "scene/node/BeingNode.h"
#include "client/post/BloomRenderer.h"
#include "client/post/FXAARenderer.h"
#include "client/post/PostEffectRenderer.h"
#include "client/post/SSAORenderer.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityListModel.h"
#include "ui/ChatWindow.h"
#include "ui/FontLibrary.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"
#include "util/Utils.h"

#include <eng/BMFont>
#include <eng/BMText>
#include <eng/Format>
#include <eng/FontProvider>
#include <eng/Node>
#include <eng/RenderedText>
#include <eng/SceneHints>
#include <eng/Logger>
#include <eng/Pass>
#include <eng/Spatial>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace GameClient {

namespace {

eng::Logger chatCommandsLogger("com.corvane.client.ui.ChatCommands", __FILE__);

// Creation and lookup share this name: showMonsterNames finds an earlier tag by it, so a tag built
// under another name would be added again on each call.
const char* const NAME_TAG_NODE = "nameTag";
const char* const MONSTER_NAME_TAG_FONT = "bandy";
// Used twice, as the size of the requested font and as the text size of the tag, so the two stay
// equal.
const int32_t MONSTER_NAME_TAG_SIZE = 35;

// Leading digits, an optional sign, fraction and exponent: strtod reads the same prefix and also
// "nan" and "inf", which the callers refuse.
double leadingNumber(const std::string& text, bool& found) {
    // strtod leaves end at begin when it converts nothing, which is how "abc" (found is false,
    // result 0) differs from a typed "0" (found is true). Trailing text is ignored: "3.5abc" gives
    // 3.5.
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    found = end != begin;
    return found ? value : 0.0;
}

// Leading digits as an integer, saturated at the int range (0 when there are none).
int leadingInteger(const std::string& text) {
    // strtol saturates at the range of long, which is wider than int on some platforms, so the
    // clamp comes before the cast. "12abc" gives 12, "abc" gives 0 and "99999999999" gives
    // 2147483647.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::max<long>(std::numeric_limits<int>::min(), std::min<long>(std::numeric_limits<int>::max(), value)));
}

// The main character of the level's scene, or empty.
eng::Handle<MainCharacterNode> mainCharacterOf(Level* level) {
    // An empty handle stands for no level, no scene or no character yet, so callers need only one
    // test before they use the result.
    if (!level || !level->scene) return eng::Handle<MainCharacterNode>();
    return level->scene->getMainCharacter();
}

// Null without a level; callers test the result before sending.
LevelFacade* facadeOf(Level* level) { return level ? level->getLevelFacade() : nullptr; }

// A command whose body is a function of the line's tokens.
class SimpleCommand : public AbstractCommand {
public:
    // The level is handed in as a parameter, so the functions need no captures and one function
    // can serve several words.
    typedef std::function<void(Level*, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&)>
        Body;
    SimpleCommand(const std::string& word, int32_t expected, Level* level, const Body& body)
        : AbstractCommand(word, expected, level), body(body) {}
    void run(const ChatWindowModelPtr& model, const std::string& line,
             const std::vector<std::string>& tokens) override {
        // Passes the command's own level along with both forms of the line: the raw text for
        // bodies that need its blanks, the tokens for the rest.
        body(level, model, line, tokens);
    }

private:
    Body body;
};

// Bloom, SSAO and FXAA: a slot of the scene's post-effect chain switched over.
class PostEffectCommand : public AbstractCommand {
public:
    // Called each time the effect is switched on, so an effect starts as a new object and keeps
    // nothing from its earlier use.
    typedef std::function<eng::Handle<PostEffect>(Level*)> Factory;
    PostEffectCommand(const std::string& word, Level* level, unsigned slot, const std::string& label,
                      const Factory& factory)
        : AbstractCommand(word, 0, level), slot(slot), label(label), factory(factory) {}

    void run(const ChatWindowModelPtr& model, const std::string&, const std::vector<std::string>&) override {
        // This test also covers the factory below, which may follow level->scene without checking
        // it again.
        if (!level || !level->scene) return;
        const eng::Handle<PostEffectRenderer> renderer = level->scene->getPostEffectRenderer();
        if (!renderer) return;
        std::vector<eng::Handle<PostEffect> >& effects = renderer->effects;
        // The slot can lie past the end because switching off shortens the list; such a slot
        // counts as off, just like an empty one within the list.
        if (slot < effects.size() && effects[slot]) {
            // The slot is emptied rather than erased, since erasing would shift the later effects
            // to other slots. With slots 0, 1 and 2 filled, switching off 1 leaves a gap and 2
            // stays in place; switching off 2 afterwards drops both trailing empties and leaves
            // only slot 0.
            effects[slot] = nullptr;
            // The chain ends at its last effect.
            while (!effects.empty() && !effects.back()) effects.pop_back();
            model->addMessage(MessageType::Grey, label + " disabled");
        } else {
            renderer->setEffect(factory(level), slot);
            model->addMessage(MessageType::Grey, label + " enabled");
        }
    }

private:
    unsigned slot;
    std::string label;
    Factory factory;
};

// "ui": the render pass that draws both HUD roots is switched over; the argument is not read.
class UIToggleCommand : public AbstractCommand {
public:
    // One argument is required although its value does not matter: "/ui x" switches, while "/ui"
    // alone gets the usage line.
    explicit UIToggleCommand(Level* level) : AbstractCommand("ui", 1, level) {}
    void run(const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&) override {
        visible = !visible;
        if (!level || !level->uiManager) return;
        const eng::Handle<eng::RenderPass>& pass = level->uiManager->getUiPass();
        if (pass) pass->enabled = visible;
    }

private:
    // The command's own record of the state, not read back from the pass. It starts at true,
    // matching a pass that is enabled at first; code that changes the pass elsewhere would not be
    // noticed here.
    bool visible = true;
};

// The font of the monsters' name tags: the font library's (the level's loader has it; the running
// client installs the same library as the process-wide text set-up).
eng::Handle<eng::BMFont> nameTagFont(Level* level) {
    // The same style goes to both sources. The text factory is asked only when the loader or its
    // library is missing, not when the library returns no font; an empty result means that neither
    // source was there or that the one asked had none.
    const eng::FontStyle style(MONSTER_NAME_TAG_FONT, MONSTER_NAME_TAG_SIZE, false, false);
    const ResourceLoader* loader =
        level && level->resourceManager ? level->resourceManager->getLoader().get() : nullptr;
    if (loader && loader->getFontLibrary()) return loader->getFontLibrary()->getFont(style);
    if (eng::TextFactory::sharedInstance && eng::TextFactory::sharedInstance->getProvider())
        return eng::TextFactory::sharedInstance->getProvider()->getFont(style);
    return eng::Handle<eng::BMFont>();
}

// "debug names": every monster's id over its model ("nameTag"), shown again when it exists, or
// hidden with "off".
void showMonsterNames(Level* level, LevelScene& scene, bool show) {
    // Looked up at the first monster that needs a new tag and then shared by the rest, so hiding
    // tags or showing existing ones again needs no font.
    eng::Handle<eng::BMFont> font;
    for (const auto& entry : scene.getMonsters()) {
        // Only a Node can take the tag as a child; monsters without a spatial, or with one of
        // another type, are skipped.
        eng::Node* node = entry.second ? dynamic_cast<eng::Node*>(entry.second->getSpatial().get()) : nullptr;
        if (!node) continue;
        const eng::Handle<eng::Spatial> existing = node->findChild(NAME_TAG_NODE);
        if (existing) {
            // An existing tag is hidden by its cull hint and not detached, so a later "debug
            // names" only has to switch the hint back.
            existing->getSceneHints()->cullHint = show ? eng::CullHint::Dynamic : eng::CullHint::Always;
            continue;
        }
        if (!show) continue;
        if (!font) font = nameTagFont(level);
        if (!font) {
            ENG_LOG_WARN(chatCommandsLogger, "debug names: no font for the name tags");
            // Ends the whole pass and not just this monster, since the lookup would fail for the
            // others too and log the warning for each. Tags handled earlier in the loop keep their
            // new state.
            return;
        }
        const eng::Handle<eng::BMText> tag(new eng::BMText(NAME_TAG_NODE, entry.first, font, eng::BMText::BottomCenter,
                                                          eng::BMText::JustifyCenter, true));
        tag->colour = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 0.75f);
        tag->setTextSize(static_cast<float>(MONSTER_NAME_TAG_SIZE));
        const eng::Handle<EntityCGO>& definition = entry.second->getEntityCGO();
        const eng::Handle<RenderingType> type = definition ? definition->getRenderingType() : eng::Handle<RenderingType>();
        // The tag sits half a unit above the model's height: a height of 2.0 puts it at 2.5.
        // Without a definition or rendering type the height counts as 0 and the tag sits at 0.5.
        const float height = type ? type->getHeight() : 0.0f;
        tag->setTranslation(glm::vec3(0.0f, height + 0.5f, 0.0f));
        // As a child of the monster's node the tag follows its movement, and findChild meets it on
        // the next call.
        node->attachChild(tag);
    }
}

// "debug": scene displays, print-outs and the combat report switch.
void debugCommand(Level* level, const ChatWindowModelPtr& model, const std::string&,
                  const std::vector<std::string>& tokens) {
    // Registered with AnyArguments, so the count is unchecked and "/debug" alone arrives here with
    // one token.
    if (tokens.size() < 2 || !level || !level->scene) return;
    LevelScene& scene = *level->scene;
    const std::string& sub = tokens[1];
    if (sub == "bounds") {
        for (std::size_t i = 2; i < tokens.size(); ++i) {
            const std::string& arg = tokens[i];
            // The list ends at the first argument without a sign. In "+a -b c +d", a is shown, b
            // is hidden, and d is never reached because c stops the loop.
            if (arg.empty() || (arg[0] != '+' && arg[0] != '-')) break;
            scene.showBounds(arg.substr(1), arg[0] == '+');
        }
    } else if (sub == "names") {
        // Only the exact word "off" hides the tags; a missing or different third token shows them.
        showMonsterNames(level, scene, !(tokens.size() > 2 && tokens[2] == "off"));
    } else if (sub == "print") {
        for (std::size_t i = 2; i < tokens.size(); ++i) scene.dumpSceneGraph(tokens[i]);
        model->addMessage(MessageType::Grey, "printed output in the log");
    } else if (sub == "monsters") {
        const std::map<std::string, eng::Handle<BeingNode> >& monsters = scene.getMonsters();
        // Each argument is handled in turn, so "/debug monsters count ids" posts the number and
        // then logs the ids. Unknown words are passed over.
        for (std::size_t i = 2; i < tokens.size(); ++i) {
            const std::string& what = tokens[i];
            if (what == "count") {
                model->addMessage(MessageType::Grey, eng::formatString("%zu in scene", monsters.size()));
            } else if (what == "ids" || what == "dump") {
                if (what == "ids") model->addMessage(MessageType::Grey, "printed ids in the log");
                std::string text;
                // The map is ordered by id, so the log lists the monsters in sorted order. "dump"
                // adds the position to each entry that has a node; an entry without one appears by
                // id alone.
                for (const auto& entry : monsters) {
                    if (!text.empty()) text += ", ";
                    text += entry.first;
                    if (what == "dump" && entry.second) {
                        const glm::vec3 p = entry.second->getWorldPosition();
                        text += eng::formatString(" at (%.3f, %.3f, %.3f)", p.x, p.y, p.z);
                    }
                }
                // Always written, whatever the logger's threshold.
                chatCommandsLogger.log(eng::LEVEL_OUTPUT, __FILE__, __LINE__, text);
                if (what == "dump") model->addMessage(MessageType::Grey, "printed monsters in the log");
            }
        }
    } else if (sub.size() > 1 && (sub[0] == '+' || sub[0] == '-')) {
        const bool on = sub[0] == '+';
        const std::string name = sub.substr(1);
        // Wireframe is the default; a third token that begins with "s" turns it off, as in "/debug
        // +nav s". The "combat" switch does not use it.
        const bool wireframe = !(tokens.size() > 2 && !tokens[2].empty() && tokens[2][0] == 's');
        if (name == "obs")
            scene.showObstructionGridOverlay(on, wireframe);
        else if (name == "nav")
            scene.showNavGridOverlay(on, wireframe);
        else if (name == "combat")
            scene.combatLog = on;
    }
}

// "here", "setspeed", "setsimscale": the numbers must be finite, or the usage line answers.
void postUsage(const ChatWindowModelPtr& model, const std::string& word, int32_t expected) {
    // For bodies that refuse a value after execute has already accepted the count. The format
    // matches the line execute posts, with the usage text left empty.
    model->addMessage(MessageType::Yellow, eng::formatString("%s expected %d arguments: %s", word.c_str(), expected, ""));
}

} // namespace

// --- AbstractCommand ---

std::vector<std::string> AbstractCommand::tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        // Each turn takes the text up to the next blank. "a  b" gives "a", an empty token and "b",
        // so a doubled blank raises the argument count; "a " gives just "a", and an empty line
        // gives no tokens at all.
        if (blank == std::string::npos) {
            if (start < line.size()) tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
}

// Only a number that is not finite is refused. Text without a number, such as "abc", passes with
// value 0, so callers for whom 0 matters have to test the value themselves.
bool AbstractCommand::readFiniteNumber(const std::string& text, double& value) {
    bool found = false;
    value = leadingNumber(text, found);
    // No number reads as 0; an overflow reads as infinity and is refused with "inf" and "nan".
    return !found || std::isfinite(value);
}

void AbstractCommand::execute(const ChatWindowModelPtr& model, const std::string& line) {
    const std::vector<std::string> tokens = tokenize(line);
    // The extra one is the command word: "/here 1 2 3" has four tokens for three arguments. The
    // negative AnyArguments is tested first, so it never reaches the cast to an unsigned type,
    // where it would become a huge number.
    if (expectedArguments < 0 || tokens.size() == static_cast<std::size_t>(expectedArguments) + 1) {
        run(model, line, tokens);
        return;
    }
    model->addMessage(MessageType::Yellow, eng::formatString("%s expected %d arguments: %s", word.c_str(),
                                                             expectedArguments, usage().c_str()));
}

// --- DefaultCommand ---

void DefaultCommand::execute(const ChatWindowModelPtr&, const std::string& line) {
    LevelFacade* facade = facadeOf(level);
    if (!facade || line.empty()) return;
    if (line[0] == '/') {
        // The leading sign selects the route and is cut off: "/dance" sends "dance" as a slash
        // command and "?wave" sends "wave" as an emote.
        facade->slash(line.substr(1));
    } else if (line[0] == '?') {
        facade->emote(line.substr(1));
    } else {
        // The line is const and trim works in place, hence the copy.
        std::string text = line;
        trim(text);
        facade->say(text);
    }
}

// --- registration ---

void registerChatCommands(ChatWindow* window, Level* level, bool debugCommands) {
    typedef SimpleCommand::Body Body;
    window->setDefaultCommand(new DefaultCommand(level));
    // Captures by reference, which holds because this helper is used only during the call; the
    // commands it creates store their own copies of the word, the level pointer and the body.
    auto add = [&](const std::string& word, int32_t expected, const Body& body) {
        window->registerCommand(new SimpleCommand(word, expected, level, body));
    };

    add("say", AbstractCommand::AnyArguments,
        [](Level* level, const ChatWindowModelPtr&, const std::string& line, const std::vector<std::string>& tokens) {
            LevelFacade* facade = facadeOf(level);
            if (tokens.size() < 2 || !facade) return;
            // Taken from the raw line and not joined from the tokens, so blanks inside the message
            // survive. Two tokens imply at least one blank, so find always succeeds here.
            std::string text = line.substr(line.find(' ') + 1);
            trim(text);
            facade->say(text);
        });
    const Body logout = [](Level* level, const ChatWindowModelPtr&, const std::string&,
                           const std::vector<std::string>&) {
        if (level && level->session) level->session->logout();
    };
    add("quit", 0, logout);
    add("logout", 0, logout);
    window->registerCommand(new UIToggleCommand(level));
    window->registerCommand(new PostEffectCommand("bloom", level, 1, "Bloom",
                                                  [](Level*) { return eng::Handle<PostEffect>(new BloomRenderer()); }));
    // The slot numbers fix the order in the chain: SSAO at 0, bloom at 1 and FXAA at 2. Each
    // command needs a slot of its own, or switching one effect would remove another.
    window->registerCommand(new PostEffectCommand("ssao", level, 0, "SSAO", [](Level* level) {
        return eng::Handle<PostEffect>(new SSAORenderer(level->scene->fogController.get()));
    }));
    window->registerCommand(new PostEffectCommand("fxaa", level, 2, "FXAA",
                                                  [](Level*) { return eng::Handle<PostEffect>(new FXAARenderer()); }));
    // The commands above are there for everyone. Without the flag the words below stay
    // unregistered, so a typed "/heal" falls through to the default command and goes to the
    // facade.
    if (!debugCommands) return;

    add("where", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                       const std::vector<std::string>&) {
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        if (!hero) return;
        const glm::vec3 p = hero->getWorldPosition();
        model->addMessage(MessageType::Grey, eng::formatString("Where: (%.3f, %.3f, %.3f)", p.x, p.y, p.z));
    });
    add("here", 3, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                      const std::vector<std::string>& tokens) {
        double x, y, z;
        // All three numbers are read before anything moves, so one refused value leaves the
        // character where it was.
        if (!AbstractCommand::readFiniteNumber(tokens[1], x) || !AbstractCommand::readFiniteNumber(tokens[2], y) ||
            !AbstractCommand::readFiniteNumber(tokens[3], z)) {
            postUsage(model, "here", 3);
            return;
        }
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        if (!hero || !hero->getSpatial()) return;
        hero->getSpatial()->setTranslation(glm::vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    });
    add("setlevel", 1, [](Level* level, const ChatWindowModelPtr&, const std::string&,
                          const std::vector<std::string>& tokens) {
        // The number is passed on as read, without a range check here: "12x" asks for level 12 and
        // "abc" for level 0.
        if (level && level->session && level->session->getLobby())
            level->session->getLobby()->setLevel(leadingInteger(tokens[1]));
    });
    add("reconfig", 0, [](Level* level, const ChatWindowModelPtr&, const std::string&,
                          const std::vector<std::string>&) {
        if (level && level->configuration) level->configuration->load();
    });
    add("setsimscale", 1, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                             const std::vector<std::string>& tokens) {
        double scale;
        if (!AbstractCommand::readFiniteNumber(tokens[1], scale)) {
            postUsage(model, "setsimscale", 1);
            return;
        }
        GameWindow* window = level ? level->getWindow() : nullptr;
        // Zero and negative scales are ignored without a message, and so is text without a number,
        // which reads as 0.
        if (scale > 0.0 && window && window->getTimer()) window->getTimer()->setTimeScale(static_cast<float>(scale));
    });
    add("ghost", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                       const std::vector<std::string>&) {
        if (!level || !level->scene) return;
        // The old state is kept because the message is chosen after the flag has changed.
        const bool was = level->scene->ghostMode;
        level->scene->ghostMode = !was;
        model->addMessage(MessageType::Grey, was ? "Ghost mode disabled" : "Ghost mode enabled");
    });
    add("rpg", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&, const std::vector<std::string>&) {
        if (!level || !level->scene) return;
        const bool was = level->scene->rpgMode;
        level->scene->rpgMode = !was;
        model->addMessage(MessageType::Grey, was ? "Rpg mode disabled" : "Rpg mode enabled");
    });
    add("immortal", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                          const std::vector<std::string>&) {
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        if (!hero) return;
        hero->immortal = !hero->immortal;
        model->addMessage(MessageType::Grey, hero->immortal ? "Immortal enabled" : "Immortal disabled");
    });
    add("fury", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                      const std::vector<std::string>&) {
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        if (!hero) return;
        hero->fury = !hero->fury;
        // Energy is set to full capacity on every use, when fury is switched off as well as on.
        hero->setEnergy(hero->energyCapacity);
        model->addMessage(MessageType::Grey, hero->fury ? "Fury enabled" : "Fury disabled");
    });
    add("heal", 0, [](Level* level, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&) {
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        if (hero) hero->setHealth(hero->getMaxHealth(), false);
    });
    add("rage", 0, [](Level* level, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&) {
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        // Characters with no energy capacity are left alone, their regeneration timer included.
        if (!hero || hero->energyCapacity == 0.0f) return;
        // Adds a whole capacity to the current energy: with 30 of 100, setEnergy is asked for 130.
        // The regeneration timer is then set to the character's configured delay, or to 0 without
        // a definition.
        hero->setEnergy(hero->getEnergy() + hero->energyCapacity);
        const eng::Handle<CharacterCGO>& definition = hero->getCharacterCGO();
        hero->energyRegenTimer = definition ? definition->energyConfig.energyRegenDelay : 0.0f;
    });
    add("cc", 0, [](Level* level, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&) {
        if (!level || !level->abilityListModel) return;
        // Covers slots 3, 4 and 5 only; a slot without an ability is skipped.
        for (int slot = 3; slot <= 5; ++slot) {
            const eng::Handle<AbilityObject> ability = level->abilityListModel->getAbility(slot);
            if (ability) ability->resetCooldown();
        }
    });
    // The developer's free camera, switched over; the camera control answers the line to print.
    add("debugcam", 0, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                          const std::vector<std::string>&) {
        if (!level || !level->cameraControl) return;
        model->addMessage(MessageType::Grey, level->cameraControl->toggleFreeCamera());
    });
    add("setspeed", 1, [](Level* level, const ChatWindowModelPtr& model, const std::string&,
                          const std::vector<std::string>& tokens) {
        double speed;
        if (!AbstractCommand::readFiniteNumber(tokens[1], speed)) {
            postUsage(model, "setspeed", 1);
            return;
        }
        const eng::Handle<MainCharacterNode> hero = mainCharacterOf(level);
        // The local speed is set only when there is a main character, but the line is sent on
        // either way.
        if (hero) hero->fixedSpeed = static_cast<float>(speed);
        // The server applies it too, under its own rights.
        if (LevelFacade* facade = facadeOf(level)) facade->slash(tokens[0].substr(1) + " " + tokens[1]);
    });
    add("debug", AbstractCommand::AnyArguments, debugCommand);
    add("join", 1, [](Level* level, const ChatWindowModelPtr&, const std::string&,
                      const std::vector<std::string>& tokens) {
        // The argument is a single token, so a name with a blank in it fails the count check and
        // gets the usage line. The same goes for both names of "ren".
        if (level && level->session) level->session->joinPlayer(tokens[1]);
    });
    add("ren", 2, [](Level*, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>& tokens) {
        if (PersonaRegistry* registry = PersonaRegistry::instance()) registry->rename(tokens[1], tokens[2]);
    });
    // Kept for the command table: no effect.
    add("steam", AbstractCommand::AnyArguments,
        [](Level*, const ChatWindowModelPtr&, const std::string&, const std::vector<std::string>&) {});
}

void UIManager::registerChatCommands(bool debugCommands) {
    // The qualifier is needed: inside the member function the plain name would find the member
    // itself, which takes a single argument. Without a chat window nothing is registered.
    if (chatWindow) GameClient::registerChatCommands(chatWindow, getLevel(), debugCommands);
}

} // namespace GameClient
