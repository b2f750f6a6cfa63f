// JSON descriptions of asset objects. Every object names its class with "type" (which may be left
// out where only one class fits, as in a mesh's "vertices"); JSON null is a null reference.
#include <assetc/AssetWriter.h>

#include <eng/Buffer>
#include <eng/Exception>
#include <eng/Format>
#include <eng/IOModel.h>

#include <json/json.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

namespace assetc {

namespace {

using eng::Handle;
namespace IO = eng::IO;
namespace GIO = GameContract::IO;

// An empty path, as at the root of a description, leaves out the "where: " prefix. Being noreturn
// lets callers such as number() and makeObject() end on a call to it without a return statement.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw eng::IllegalArgumentException(__FILE__, __LINE__, where.empty() ? what : where + ": " + what);
}

// Extends the path used in error messages: "children[1]" and "vertices" give
// "children[1].vertices", and an empty path gives just the key, so that no message starts with a
// dot.
std::string member(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

// The index is the zero-based one of the JSON list: element("children", 1) gives "children[1]",
// the second child.
std::string element(const std::string& where, Json::ArrayIndex i) {
    return eng::formatString("%s[%u]", where, i);
}

// Refuses keys that the class does not have, so that a misspelt member is not silently dropped.
void checkKeys(const Json::Value& object, const std::string& where, std::initializer_list<const char*> keys) {
    // The value has to be a JSON object already, since its member names are read here; callers
    // test isObject() first. "type" is let through for every object, even for plain structs such
    // as transforms and joints, where nothing reads it.
    std::set<std::string> allowed(keys.begin(), keys.end());
    allowed.insert("type");
    for (const std::string& key : object.getMemberNames()) {
        if (!allowed.count(key)) fail(member(where, key), "unknown member");
    }
}

// Numbers, or "NaN", "Infinity" and "-Infinity"; JSON null stands for NaN in float lists.
double number(const Json::Value& value, const std::string& where, bool nullIsNaN) {
    // The three strings exist because JSON has no literals for these values. They are matched
    // exactly, so "nan" or "inf" ends in the failure below, as does a number in quotes such as
    // "1.5".
    if (value.isNumeric()) return value.asDouble();
    if (value.isNull() && nullIsNaN) return std::numeric_limits<double>::quiet_NaN();
    if (value.isString()) {
        const std::string text = value.asString();
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    fail(where, "expected a number");
}

// Only a missing key takes the fallback. A key that is there with the value null is refused,
// because null counts as NaN in lists but not in single members.
float floatValue(const Json::Value& object, const char* key, const std::string& where, float fallback) {
    if (!object.isMember(key)) return fallback;
    return static_cast<float>(number(object[key], member(where, key), false));
}

// Reads a whole number and checks it against low and high, both of which are allowed values. The
// bounds are what make the narrowing casts in the callers lossless, so they should follow the
// target type.
long long integer(const Json::Value& value, const std::string& where, long long low, long long high) {
    // A number written with a fraction part passes if that part is zero: 3.0 is read as 3, while
    // 3.5 and the string "3" are refused.
    if (!value.isIntegral() && !(value.isDouble() && std::floor(value.asDouble()) == value.asDouble())) {
        fail(where, "expected an integer");
    }
    const long long n = value.isUInt64() ? static_cast<long long>(value.asUInt64()) : value.asInt64();
    if (n < low || n > high) fail(where, eng::formatString("%d is outside %d to %d", n, low, high));
    return n;
}

// The fallback stands in for a missing key only; null is refused as not being an integer. The cast
// loses nothing because integer() has been given the limits of int.
int intValue(const Json::Value& object, const char* key, const std::string& where, int fallback) {
    if (!object.isMember(key)) return fallback;
    return static_cast<int>(
        integer(object[key], member(where, key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A missing key means false. The numbers 0 and 1 are not taken for booleans.
bool boolValue(const Json::Value& object, const char* key, const std::string& where) {
    if (!object.isMember(key)) return false;
    if (!object[key].isBool()) fail(member(where, key), "expected true or false");
    return object[key].asBool();
}

// A missing key and an empty string give the same result, so callers cannot tell them apart.
std::string stringValue(const Json::Value& object, const char* key, const std::string& where) {
    if (!object.isMember(key)) return std::string();
    if (!object[key].isString()) fail(member(where, key), "expected a string");
    return object[key].asString();
}

// Hands back the same reference after the check, so the result lives only as long as the argument
// does. A null is refused here: a list is left empty by writing [] or, where the caller allows it,
// by leaving out the key.
const Json::Value& arrayValue(const Json::Value& value, const std::string& where) {
    if (!value.isArray()) fail(where, "expected a list");
    return value;
}

// Null entries become NaN, so [1, null, 2] keeps its three places and the later values do not
// shift.
std::vector<float> floats(const Json::Value& value, const std::string& where) {
    const Json::Value& list = arrayValue(value, where);
    std::vector<float> out;
    out.reserve(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        out.push_back(static_cast<float>(number(list[i], element(where, i), true)));
    }
    return out;
}

// Unlike floats(), this has no reading for null: an entry that is not a whole number within int
// fails, with its index in the message.
std::vector<int> ints(const Json::Value& value, const std::string& where) {
    const Json::Value& list = arrayValue(value, where);
    std::vector<int> out;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        out.push_back(static_cast<int>(integer(list[i], element(where, i), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max())));
    }
    return out;
}

// Makes a buffer with exactly one element for each list entry. The caller picks the accepted range
// apart from T, and a range wider than T wraps in the cast; the skinned meshes rely on that for
// their joint indices.
template <class T>
Handle<eng::Buffer<T> > buffer(const Json::Value& value, const std::string& where, long long low, long long high) {
    const Json::Value& list = arrayValue(value, where);
    Handle<eng::Buffer<T> > out(new eng::Buffer<T>(list.size()));
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        (*out)[i] = static_cast<T>(integer(list[i], element(where, i), low, high));
    }
    return out;
}

// Goes through floats(), so null, "NaN" and the infinities are allowed as entries. An empty list
// gives a buffer of length zero, not a null handle.
Handle<eng::Buffer<float> > floatBuffer(const Json::Value& value, const std::string& where) {
    const std::vector<float> values = floats(value, where);
    return Handle<eng::Buffer<float> >(new eng::Buffer<float>(values.data(), values.data() + values.size()));
}

// Rotation (x, y, z, w), translation and scale; absent parts are the identity's.
IO::Transform transform(const Json::Value& value, const std::string& where) {
    // Each part starts as the identity's and is replaced as a whole list, so a scale has to be
    // written as [2, 2, 2] and not as 2. The sizes are checked before the elements are read, as
    // r[3] on a shorter list would run past its end. The rotation is stored as given, without
    // being normalised.
    if (!value.isObject()) fail(where, "expected an object");
    checkKeys(value, where, {"rotation", "translation", "scale"});
    std::vector<float> r{0, 0, 0, 1}, t{0, 0, 0}, s{1, 1, 1};
    if (value.isMember("rotation")) r = floats(value["rotation"], member(where, "rotation"));
    if (value.isMember("translation")) t = floats(value["translation"], member(where, "translation"));
    if (value.isMember("scale")) s = floats(value["scale"], member(where, "scale"));
    if (r.size() != 4) fail(member(where, "rotation"), "expected 4 numbers");
    if (t.size() != 3) fail(member(where, "translation"), "expected 3 numbers");
    if (s.size() != 3) fail(member(where, "scale"), "expected 3 numbers");
    IO::Transform out;
    out.rotationX = r[0];
    out.rotationY = r[1];
    out.rotationZ = r[2];
    out.rotationW = r[3];
    out.translationX = t[0];
    out.translationY = t[1];
    out.translationZ = t[2];
    out.scaleX = s[0];
    out.scaleY = s[1];
    out.scaleZ = s[2];
    return out;
}

// An enumerator by name, or any integer (out-of-range numbers are left to the encoder to refuse).
int enumerator(const Json::Value& value, const std::string& where, std::initializer_list<const char*> names) {
    // The result is the position of the name in the list, so each caller's list has to keep the
    // order of the enum's values. In meshMembers(), "Triangles" gives 0 and "LineStrip" gives 4; a
    // name inserted in the middle would shift those after it. Upper and lower case matter.
    if (value.isString()) {
        int i = 0;
        for (const char* name : names) {
            if (value.asString() == name) return i;
            ++i;
        }
        fail(where, eng::formatString("unknown enumerator %s", value.asString()));
    }
    return static_cast<int>(
        integer(value, where, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Declared ahead because the reading is recursive: object() calls makeObject(), which calls
// reference() for its members, which calls object() again for the nested value.
Ice::ObjectPtr object(const Json::Value& value, const std::string& where, const char* defaultType);

// A reference of class C: null, or an object of C or a subclass.
template <class C>
IceInternal::Handle<C> reference(const Json::Value& value, const std::string& where, const char* defaultType) {
    // The nested object is built in full before its class is checked, so a fault inside it is
    // reported ahead of a wrong class. The default type is used only where "type" is missing; an
    // explicit "type" wins and then has to pass the cast.
    Ice::ObjectPtr made = object(value, where, defaultType);
    IceInternal::Handle<C> typed = IceInternal::Handle<C>::dynamicCast(made);
    // A null handle also comes out of the cast as null, so the test on made keeps a JSON null from
    // being reported as a wrong class.
    if (made && !typed) fail(where, eng::formatString("expected a %s, not a %s", C::ice_staticId(), made->ice_id()));
    return typed;
}

// Keeps the order of the list, and keeps null entries as null handles, so positions in the result
// match those in the JSON.
template <class C>
std::vector<IceInternal::Handle<C> > references(const Json::Value& value, const std::string& where,
                                                 const char* defaultType) {
    const Json::Value& list = arrayValue(value, where);
    std::vector<IceInternal::Handle<C> > out;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) out.push_back(reference<C>(list[i], element(where, i), defaultType));
    return out;
}

// Does not check the keys itself: the caller's checkKeys() list has to contain "name" and
// "transform". Without a transform the member keeps what the Spatial constructor gave it.
void spatialMembers(const Json::Value& value, const std::string& where, IO::Spatial& spatial) {
    spatial.name = stringValue(value, "name", where);
    if (value.isMember("transform")) spatial.transform = transform(value["transform"], member(where, "transform"));
}

// Fills the part that all mesh classes share; the matching key list is MESH_KEYS, and a member
// added here has to be added there too or checkKeys() will refuse it. A missing key leaves the
// member as constructed, while null sets a null reference.
void meshMembers(const Json::Value& value, const std::string& where, IO::Mesh& mesh) {
    spatialMembers(value, where, mesh);
    if (value.isMember("vertices"))
        mesh.vertices = reference<IO::FloatBufferData>(value["vertices"], member(where, "vertices"), "FloatBufferData");
    if (value.isMember("normals"))
        mesh.normals = reference<IO::FloatBufferData>(value["normals"], member(where, "normals"), "FloatBufferData");
    if (value.isMember("colors"))
        mesh.colors = reference<IO::FloatBufferData>(value["colors"], member(where, "colors"), "FloatBufferData");
    if (value.isMember("textureCoords")) {
        mesh.textureCoords =
            references<IO::FloatBufferData>(value["textureCoords"], member(where, "textureCoords"), "FloatBufferData");
    }
    // No default type here, because several index buffer classes fit: the object has to name one,
    // such as "ShortIndexBufferData".
    if (value.isMember("indices"))
        mesh.indices = reference<IO::IndexBufferData>(value["indices"], member(where, "indices"), nullptr);
    if (value.isMember("indexMode")) {
        mesh.indexMode = static_cast<IO::IndexMode>(enumerator(
            value["indexMode"], member(where, "indexMode"),
            {"Triangles", "TriangleStrip", "TriangleFan", "Lines", "LineStrip", "LineLoop", "Points"}));
    }
}

// A macro and not a constant, since it is pasted into a braced list and the skinned meshes append
// keys of their own after it.
#define MESH_KEYS "name", "transform", "vertices", "normals", "colors", "textureCoords", "indices", "indexMode"

// Joints are plain structs held by value, so they do not pass through object() and a null entry is
// refused.
IO::Joint joint(const Json::Value& value, const std::string& where) {
    if (!value.isObject()) fail(where, "expected an object");
    checkKeys(value, where, {"name", "index", "parentIndex", "inverseBindPose"});
    IO::Joint out;
    out.name = stringValue(value, "name", where);
    // The index is not taken from the place in the joints list: every joint that leaves it out
    // gets 0. A missing parentIndex becomes -32768, so it cannot be mistaken for a reference to
    // joint 0.
    out.index = intValue(value, "index", where, 0);
    out.parentIndex = intValue(value, "parentIndex", where, -32768);
    // A missing pose is read as an empty object, which transform() turns into the identity, so the
    // member is set in either case.
    out.inverseBindPose = transform(value.isMember("inverseBindPose") ? value["inverseBindPose"] : Json::Value(Json::objectValue),
                                    member(where, "inverseBindPose"));
    return out;
}

// Picks the class by its exact name. Each branch checks the keys before it builds anything, so a
// misspelt key is reported ahead of faults in the values. A new class needs a branch here with a
// key list that covers every member it reads, including those read by helpers such as
// spatialMembers().
Ice::ObjectPtr makeObject(const std::string& type, const Json::Value& v, const std::string& w) {
    if (type == "Node") {
        checkKeys(v, w, {"name", "transform", "children"});
        IO::NodePtr node = new IO::Node;
        spatialMembers(v, w, *node);
        // Children can be of different classes, so each one has to name its "type" or be null.
        // Other classes derived from Spatial, such as Mesh, pass the check in reference().
        if (v.isMember("children")) node->children = references<IO::Spatial>(v["children"], member(w, "children"), nullptr);
        return node;
    }
    if (type == "Spatial") {
        checkKeys(v, w, {"name", "transform"});
        IO::SpatialPtr spatial = new IO::Spatial;
        spatialMembers(v, w, *spatial);
        return spatial;
    }
    if (type == "Mesh") {
        checkKeys(v, w, {MESH_KEYS});
        IO::MeshPtr mesh = new IO::Mesh;
        meshMembers(v, w, *mesh);
        return mesh;
    }
    // The two classes differ here only in the "skeleton" member, which is refused as unknown on a
    // SkinnedMesh. The joint indices and weights are read once for both, before the shared mesh
    // members, so their faults are reported first.
    if (type == "SkinnedMesh" || type == "OldSkinnedMesh") {
        const bool old = type == "OldSkinnedMesh";
        if (old) checkKeys(v, w, {MESH_KEYS, "weightsPerVertex", "jointIndices", "weights", "skeleton"});
        else checkKeys(v, w, {MESH_KEYS, "weightsPerVertex", "jointIndices", "weights"});
        const int weightsPerVertex = intValue(v, "weightsPerVertex", w, 1);
        // Accepts 16-bit indices in signed or unsigned notation: -1 is stored as 65535 and -32768
        // as 32768, as the cast to unsigned short wraps. Left out, the list gives an empty buffer
        // and not a null one.
        Handle<eng::Buffer<unsigned short> > jointIndices =
            buffer<unsigned short>(v.isMember("jointIndices") ? v["jointIndices"] : Json::Value(Json::arrayValue),
                                   member(w, "jointIndices"), -32768, 65535);
        Handle<eng::Buffer<float> > weights =
            floatBuffer(v.isMember("weights") ? v["weights"] : Json::Value(Json::arrayValue), member(w, "weights"));
        if (old) {
            IO::OldSkinnedMeshPtr mesh = new IO::OldSkinnedMesh;
            meshMembers(v, w, *mesh);
            mesh->weightsPerVertex = weightsPerVertex;
            mesh->jointIndices = jointIndices;
            mesh->weights = weights;
            if (v.isMember("skeleton")) mesh->skeleton = reference<IO::Skeleton>(v["skeleton"], member(w, "skeleton"), "Skeleton");
            return mesh;
        }
        IO::SkinnedMeshPtr mesh = new IO::SkinnedMesh;
        meshMembers(v, w, *mesh);
        mesh->weightsPerVertex = weightsPerVertex;
        mesh->jointIndices = jointIndices;
        mesh->weights = weights;
        return mesh;
    }
    if (type == "FloatBufferData") {
        checkKeys(v, w, {"valuesPerTuple", "values"});
        // A missing "valuesPerTuple" means 3, so data with two values per tuple, for instance, has
        // to say so. Missing values give an empty buffer.
        return new IO::FloatBufferData(intValue(v, "valuesPerTuple", w, 3),
                                       floatBuffer(v.isMember("values") ? v["values"] : Json::Value(Json::arrayValue),
                                                   member(w, "values")));
    }
    if (type == "IndexBufferData") {
        // The empty list still lets "type" through, and a mesh's "indices" needs it to select this
        // class.
        checkKeys(v, w, {});
        return new IO::IndexBufferData;
    }
    // The class fixes the element width and with it the range: 256 is refused for bytes and 65536
    // for shorts, instead of being cut down. The width is not chosen from the values, so the
    // description has to name one that is large enough.
    if (type == "ByteIndexBufferData" || type == "ShortIndexBufferData" || type == "IntIndexBufferData") {
        checkKeys(v, w, {"indices"});
        const Json::Value list = v.isMember("indices") ? v["indices"] : Json::Value(Json::arrayValue);
        const std::string at = member(w, "indices");
        if (type == "ByteIndexBufferData") return new IO::ByteIndexBufferData(buffer<unsigned char>(list, at, 0, 255));
        if (type == "ShortIndexBufferData") return new IO::ShortIndexBufferData(buffer<unsigned short>(list, at, 0, 65535));
        // The upper bound is the largest 32-bit unsigned value; it does not fit in an int, which
        // is why integer() works with long long.
        return new IO::IntIndexBufferData(buffer<unsigned int>(list, at, 0, 4294967295LL));
    }
    if (type == "Skeleton") {
        checkKeys(v, w, {"name", "joints"});
        IO::SkeletonPtr skeleton = new IO::Skeleton;
        skeleton->name = stringValue(v, "name", w);
        if (v.isMember("joints")) {
            const Json::Value& list = arrayValue(v["joints"], member(w, "joints"));
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                skeleton->joints.push_back(joint(list[i], element(member(w, "joints"), i)));
            }
        }
        return skeleton;
    }
    if (type == "AnimationChannel") {
        checkKeys(v, w, {"name", "times", "translations", "rotations", "scales"});
        IO::AnimationChannelPtr channel = new IO::AnimationChannel;
        channel->name = stringValue(v, "name", w);
        if (v.isMember("times")) channel->times = floats(v["times"], member(w, "times"));
        // Named so that both arms of the conditionals below are const values of the same type,
        // which lets them bind to the list in place without copying it.
        const Json::Value empty(Json::arrayValue);
        channel->translations =
            floatBuffer(v.isMember("translations") ? v["translations"] : empty, member(w, "translations"));
        channel->rotations = floatBuffer(v.isMember("rotations") ? v["rotations"] : empty, member(w, "rotations"));
        // Scales differ from the other two tracks: left out, the member stays as constructed,
        // whereas translations and rotations are then set to empty buffers. An empty "scales" list
        // is therefore not the same as none.
        if (v.isMember("scales")) channel->scales = floatBuffer(v["scales"], member(w, "scales"));
        return channel;
    }
    if (type == "AnimationClip") {
        checkKeys(v, w, {"name", "channels"});
        IO::AnimationClipPtr clip = new IO::AnimationClip;
        clip->name = stringValue(v, "name", w);
        if (v.isMember("channels"))
            clip->channels = references<IO::AnimationChannel>(v["channels"], member(w, "channels"), "AnimationChannel");
        return clip;
    }
    if (type == "AnimationState") {
        checkKeys(v, w, {"name", "weight", "layer", "clip", "wrapMode", "blendMode", "keyframes", "jointWeights"});
        IO::AnimationStatePtr state = new IO::AnimationState;
        state->name = stringValue(v, "name", w);
        state->weight = floatValue(v, "weight", w, 1.0f);
        state->layer = intValue(v, "layer", w, 0);
        if (v.isMember("clip")) state->clip = reference<IO::AnimationClip>(v["clip"], member(w, "clip"), "AnimationClip");
        // Both modes get a definite value first, so a state that leaves them out does not depend
        // on the constructor. The name lists follow the same rule as the other enumerators: "Loop"
        // gives 1 and "Additive" gives 1.
        state->wrapMode = IO::Once;
        if (v.isMember("wrapMode"))
            state->wrapMode = static_cast<IO::AnimationWrapMode>(
                enumerator(v["wrapMode"], member(w, "wrapMode"), {"Once", "Loop", "Clamp"}));
        state->blendMode = IO::Normal;
        if (v.isMember("blendMode"))
            state->blendMode = static_cast<IO::AnimationBlendMode>(
                enumerator(v["blendMode"], member(w, "blendMode"), {"Normal", "Additive"}));
        if (v.isMember("keyframes")) {
            const std::string at = member(w, "keyframes");
            const Json::Value& list = arrayValue(v["keyframes"], at);
            // Keyframes are structs held by value, with their own key check for each entry. They
            // stay in the order of the list; nothing sorts them by time.
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                const std::string here = element(at, i);
                if (!list[i].isObject()) fail(here, "expected an object");
                checkKeys(list[i], here, {"time", "name"});
                IO::Keyframe keyframe;
                keyframe.time = floatValue(list[i], "time", here, 0.0f);
                keyframe.name = stringValue(list[i], "name", here);
                state->keyframes.push_back(keyframe);
            }
        }
        if (v.isMember("jointWeights")) state->jointWeights = floats(v["jointWeights"], member(w, "jointWeights"));
        return state;
    }
    if (type == "FontInfo") {
        checkKeys(v, w, {"face", "size", "bold", "italic", "charset", "unicode", "stretchH", "smooth", "aa", "padding",
                         "spacing", "outline"});
        IO::FontInfoPtr info = new IO::FontInfo;
        info->face = stringValue(v, "face", w);
        info->size = intValue(v, "size", w, 0);
        info->bold = boolValue(v, "bold", w);
        info->italic = boolValue(v, "italic", w);
        info->charset = stringValue(v, "charset", w);
        info->unicode = boolValue(v, "unicode", w);
        // The one number here whose default is not zero: a missing "stretchH" gives 100.
        info->stretchH = intValue(v, "stretchH", w, 100);
        info->smooth = boolValue(v, "smooth", w);
        info->aa = boolValue(v, "aa", w);
        if (v.isMember("padding")) info->padding = ints(v["padding"], member(w, "padding"));
        if (v.isMember("spacing")) info->spacing = ints(v["spacing"], member(w, "spacing"));
        info->outline = intValue(v, "outline", w, 0);
        return info;
    }
    if (type == "FontCommon") {
        checkKeys(v, w, {"lineHeight", "base", "scaleW", "scaleH", "pages", "packed", "alphaChnl", "redChnl",
                         "greenChnl", "blueChnl"});
        // The values are passed by position, so their order has to match the constructor's; most
        // are ints, and two swapped ones would still compile. C++ does not fix the order in which
        // arguments are evaluated, so with two bad members either may be the one reported.
        return new IO::FontCommon(intValue(v, "lineHeight", w, 0), intValue(v, "base", w, 0),
                                  intValue(v, "scaleW", w, 0), intValue(v, "scaleH", w, 0), intValue(v, "pages", w, 0),
                                  boolValue(v, "packed", w), intValue(v, "alphaChnl", w, 0),
                                  intValue(v, "redChnl", w, 0), intValue(v, "greenChnl", w, 0),
                                  intValue(v, "blueChnl", w, 0));
    }
    if (type == "FontPage") {
        checkKeys(v, w, {"id", "file"});
        return new IO::FontPage(intValue(v, "id", w, 0), stringValue(v, "file", w));
    }
    if (type == "FontChar") {
        checkKeys(v, w, {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page", "chnl"});
        // Passed by position as for FontCommon. All members default to 0 except "chnl", which
        // defaults to 15.
        return new IO::FontChar(intValue(v, "id", w, 0), intValue(v, "x", w, 0), intValue(v, "y", w, 0),
                                intValue(v, "width", w, 0), intValue(v, "height", w, 0), intValue(v, "xoffset", w, 0),
                                intValue(v, "yoffset", w, 0), intValue(v, "xadvance", w, 0), intValue(v, "page", w, 0),
                                intValue(v, "chnl", w, 15));
    }
    if (type == "FontKerning") {
        checkKeys(v, w, {"first", "second", "amount"});
        return new IO::FontKerning(intValue(v, "first", w, 0), intValue(v, "second", w, 0), intValue(v, "amount", w, 0));
    }
    if (type == "Font") {
        checkKeys(v, w, {"flag", "name", "data", "info", "common", "pages", "kernings", "chars"});
        IO::FontPtr font = new IO::Font;
        font->flag = boolValue(v, "flag", w);
        font->name = stringValue(v, "name", w);
        if (v.isMember("data")) {
            // The bytes are written as a list of numbers from 0 to 255, not as a string. They are
            // read into a temporary buffer for the range check and then copied into the font's own
            // sequence.
            Handle<eng::Buffer<unsigned char> > data = buffer<unsigned char>(v["data"], member(w, "data"), 0, 255);
            font->data.assign(data->begin(), data->end());
        }
        if (v.isMember("info")) font->info = reference<IO::FontInfo>(v["info"], member(w, "info"), "FontInfo");
        if (v.isMember("common")) font->common = reference<IO::FontCommon>(v["common"], member(w, "common"), "FontCommon");
        if (v.isMember("pages")) font->pages = references<IO::FontPage>(v["pages"], member(w, "pages"), "FontPage");
        if (v.isMember("kernings"))
            font->kernings = references<IO::FontKerning>(v["kernings"], member(w, "kernings"), "FontKerning");
        if (v.isMember("chars")) font->chars = references<IO::FontChar>(v["chars"], member(w, "chars"), "FontChar");
        return font;
    }
    if (type == "ElevationData") {
        checkKeys(v, w, {"heights", "originX", "maxZ"});
        // An entry of null in "heights" becomes NaN and keeps its place, so the entries after it
        // do not move.
        return new GIO::ElevationData(
            floatBuffer(v.isMember("heights") ? v["heights"] : Json::Value(Json::arrayValue), member(w, "heights")),
            floatValue(v, "originX", w, 0.0f), floatValue(v, "maxZ", w, 0.0f));
    }
    if (type == "Animation") {
        checkKeys(v, w, {"leadingValue", "model", "skeleton", "states", "namedJoints", "trailingValue"});
        GIO::AnimationPtr animation = new GIO::Animation;
        animation->leadingValue = intValue(v, "leadingValue", w, 0);
        // Any class derived from Spatial may be the model, so it has to name its "type"; the
        // skeleton and the states below can leave theirs out.
        if (v.isMember("model")) animation->model = reference<IO::Spatial>(v["model"], member(w, "model"), nullptr);
        if (v.isMember("skeleton"))
            animation->skeleton = reference<IO::Skeleton>(v["skeleton"], member(w, "skeleton"), "Skeleton");
        if (v.isMember("states"))
            animation->states = references<IO::AnimationState>(v["states"], member(w, "states"), "AnimationState");
        if (v.isMember("namedJoints")) {
            const std::string at = member(w, "namedJoints");
            const Json::Value& list = arrayValue(v["namedJoints"], at);
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                const std::string here = element(at, i);
                if (!list[i].isObject()) fail(here, "expected an object");
                checkKeys(list[i], here, {"name", "jointIndex"});
                GIO::NamedJoint named;
                named.name = stringValue(list[i], "name", here);
                // The index is stored as given and is not looked up in the skeleton; a missing one
                // is 0.
                named.jointIndex = intValue(list[i], "jointIndex", here, 0);
                animation->namedJoints.push_back(named);
            }
        }
        animation->trailingValue = intValue(v, "trailingValue", w, 0);
        return animation;
    }
    // Reached when no branch above matched. The path points at the "type" member, for instance
    // "children[0].type".
    fail(member(w, "type"), eng::formatString("unknown asset class %s", type));
}

Ice::ObjectPtr object(const Json::Value& value, const std::string& where, const char* defaultType) {
    // Null is settled before the type is looked at, so a null reference needs no "type" even where
    // no default exists.
    if (value.isNull()) return 0;
    if (!value.isObject()) fail(where, "expected an object or null");
    std::string type;
    // A "type" that is present has to be a string; null does not fall back to the default type.
    if (value.isMember("type")) {
        if (!value["type"].isString()) fail(member(where, "type"), "expected a string");
        type = value["type"].asString();
    } else if (defaultType) {
        type = defaultType;
    } else {
        fail(where, "missing \"type\"");
    }
    return makeObject(type, value, where);
}

} // namespace

// The root has an empty path and no default type, so it has to name its class. A description that
// is just null gives a null handle, which callers have to expect.
Ice::ObjectPtr assetFromJson(const Json::Value& description) { return object(description, std::string(), nullptr); }

// Syntax faults are reported with the parser's own message, which comes without a member path;
// faults in the content come from assetFromJson() with one. Comments are accepted in the text, so
// descriptions can carry notes.
Ice::ObjectPtr assetFromJsonText(const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "malformed JSON: " + errors);
    }
    return assetFromJson(root);
}

} // namespace assetc
