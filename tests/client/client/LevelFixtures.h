// Level descriptions as the client's reader meets them: shared by the reader's tests, its
// benchmark and the seeds of the level_file fuzz target.
#ifndef THQ_TESTS_CLIENT_CLIENT_LEVELFIXTURES_H
#define THQ_TESTS_CLIENT_CLIENT_LEVELFIXTURES_H

#include <string>

namespace levelfixture {

// Tiles with projections and members, models of every kind, props with ranges, a munge, a monster
// with overrides, static and level-wide FX.
const char* const TILES =
    "<level tileSize='28'>"
    "<tile id='t.0.0'><spatial><translation x='0' y='0' z='0'/></spatial>"
    "<projection id='1' projMatrix='0.125,0,0,0,0,0,0.125,0,0,1,0,0,0,0,0,1' diffU='0.5'>floor.png</projection>"
    "<projection id='2' projMatrix=''>floor.dds</projection>"
    "<members>"
    "<model id='ground' goId='model.ground'><spatial><translation x='1'/><scale x='2' y='2' z='2'/></spatial></model>"
    "<model id='walls' goId='model.walls'><mungedObstruction/><lod>LOW,HIGH</lod></model>"
    "<prop id='coin'><script goId='prop.coin'/><indices><mesh name='m' start='0' end='6'/>"
    "<obstruction name='o' start='0' end='3'/></indices></prop>"
    "<propMunge id='munge'><goConfig>{ m = 1 }</goConfig></propMunge>"
    "</members></tile>"
    "<tile id='t.1.0'><spatial><translation x='-28' z='0'/><rotation r0c0='1' r1c1='1' r2c2='1'/></spatial></tile>"
    "<model id='after' goId='model.after'/>"
    "</level>";

// Optional parts are spread so that each appears both present and absent: lamp has neither a goId
// nor a script, door carries its overrides inside the script, and inline holds its whole
// configuration as text. Of the two static FX, light has an fxConfig and no lod, while glow has a
// lod and no fxConfig.
const char* const MODELS =
    "<level tileSize='20'>"
    "<model id='lamp' animated='yes'><renderType>lamp</renderType><navmesh>n</navmesh>"
    "<obstruction>o</obstruction><texture>crate</texture><projection id='1'/><lightDisabled/>"
    "<fx><staticFx id='light'><fxConfig>\"fx.light\"</fxConfig><attachPoint type='Point' name='tip'/></staticFx>"
    "<staticFx id='glow'><attachPoint type='Node' name='arm'/><lod>HIGH</lod></staticFx></fx></model>"
    "<model id='door'><script goId='door'><cgoOverrides>locked = true</cgoOverrides></script>"
    "<dynamicObstruction>d</dynamicObstruction><alternateObstruction>a</alternateObstruction></model>"
    "<model id='inline'><goConfig>{ script = \"cgo.model.static\" }</goConfig></model>"
    "<prefab id='p'/>"
    "</level>";

// The monsters differ in how their script names its source, wolf by goId and bear by entityId, and
// only wolf has an eid. The FX fire stands directly in the level with a position; fog sits inside
// levelFx without one.
const char* const ENTITIES =
    "<level tileSize='4'>"
    "<accessPoint id='start'/>"
    "<monster id='wolf' eid='2'><script goId='monster.wolf'><cgoOverrides>health = 3</cgoOverrides></script></monster>"
    "<monster id='bear'><script entityId='e.bear'/></monster>"
    "<staticFx id='fire'><spatial><translation x='2'/></spatial><fxConfig>\"fx.fire\"</fxConfig></staticFx>"
    "<levelFx><staticFx id='fog'><fxConfig>\"fx.fog\"</fxConfig></staticFx><light id='sun'/></levelFx>"
    "</level>";

// There is no null at the end, so a loop has to take its length from the array type. A new
// description must be added here to be part of the set.
const char* const ALL[] = {TILES, MODELS, ENTITIES};

// A description of `elements` elements as a large level has them: tiles of models, props and FX.
inline std::string generated(int elements) {
    std::string xml = "<level tileSize='28'>";
    // Counts tiles and their direct members against the limit, but not the FX nested in a model.
    // With 12 elements, tile 0 and its nine members make 10, then tile 1 and one model make 12.
    // Zero or less gives an empty level.
    int written = 0;
    for (int tile = 0; written < elements; ++tile) {
        // Tiles fill rows of 20 along x, spaced by the tileSize of 28: tile 23 lies at x 84, z 28.
        // Changing the spacing means changing tileSize too.
        const std::string x = std::to_string((tile % 20) * 28);
        const std::string z = std::to_string((tile / 20) * 28);
        xml += "<tile id='tile." + std::to_string(tile) + "'><spatial><translation x='" + x + "' y='0' z='" + z +
               "'/></spatial><projection id='1' projMatrix='0.125,0,0,0,0,0,0.125,0,0,1,0,0,0,0,0,1'>floor.png"
               "</projection><members>";
        ++written;
        // The limit is tested here as well, so the last tile may hold fewer than nine members, or
        // none.
        for (int i = 0; i < 9 && written < elements; ++i, ++written) {
            // The running count never repeats, which keeps member ids unique across tiles; tile 1
            // starts at 11 because the tile itself took a number.
            const std::string id = std::to_string(written);
            switch (i % 3) {
            case 0:
                // The rotation is a quaternion, a quarter turn about y, unlike the matrix form in
                // TILES.
                xml += "<model id='model." + id + "' goId='model.rock'><spatial><translation x='" + x +
                       "' y='0' z='" + z + "'/><rotation x='0' y='0.7071' z='0' w='0.7071'/></spatial></model>";
                break;
            case 1:
                xml += "<prop id='prop." + id + "'><script goId='prop.coin'/><spatial><translation x='" + x +
                       "' y='1' z='" + z + "'/></spatial><indices><mesh name='m' start='0' end='6'/></indices></prop>";
                break;
            default:
                xml += "<model id='nav." + id + "'><renderType>crate</renderType><texture>crate</texture>"
                       "<fx><staticFx id='fx." + id + "'><fxConfig>\"fx.glow\"</fxConfig>"
                       "<attachPoint type='Node' name=''/></staticFx></fx></model>";
                break;
            }
        }
        xml += "</members></tile>";
    }
    return xml + "</level>";
}

} // namespace levelfixture

#endif
