/*
 * Decodes model and animation assets and builds the rendering type that fits the request's
 * location. load reads the bytes, makes an AnimatedRenderingType under the Animation location and
 * a plain RenderingType under others, and adds the type to the bucket's initializers. A read or
 * decode failure is logged and answered with the default resource. Exceptions of other kinds leave
 * load and are dealt with by ResourceCache::loadAndAdd.
 */
#include "resource/RenderingTypeCache.h"

#include "resource/AnimatedRenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"

#include <eng/AnimationState>
#include <eng/Exception>
#include <eng/IO>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/Logger>
#include <eng/Skeleton>

#include <Ice/Exception.h>

static eng::Logger renderingTypeCacheLogger("com.corvane.client.resource.RenderingTypeCache", __FILE__);

namespace GameClient {

namespace {

// Files in the resource folders hold asset containers; the asset cache's sources hand out the
// payload already inflated. The container's magic tells them apart: a payload starts with its
// encapsulation size, which never comes near the magic's value.
eng::Handle<EngObject> readModelAsset(const eng::Handle<eng::ResourceSource>& source) {
    eng::Handle<eng::Buffer<unsigned char> > bytes = source->readAll(false);
    const unsigned char* b = bytes->data();
    // The size test comes first, so a buffer of fewer than 4 bytes is not indexed. The value is
    // put together low byte first, whatever the host's byte order: bytes 01 02 03 04 give
    // 0x04030201.
    if (bytes->size() >= 4 &&
        (static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24) == eng::ASSET_MAGIC)
        bytes = eng::decompressAsset(bytes->data(), bytes->size());
    return eng::readAsset(bytes);
}

// The engine builds a state from its asset only over a clip; a numbered state without one is
// still handed to the type, which warns about it and leaves it out.
eng::Handle<eng::AnimationState> stateOf(const eng::IO::AnimationStatePtr& asset) {
    // An empty entry stays an empty handle, so load still adds one state per entry and the
    // positions match those in the asset.
    if (!asset) return eng::Handle<eng::AnimationState>();
    if (asset->clip) return eng::createAnimationState(asset);
    eng::Handle<eng::AnimationState> state(new eng::AnimationState(asset->name, static_cast<int32_t>(asset->wrapMode), nullptr));
    state->weight = asset->weight;
    state->layer = asset->layer;
    state->blendMode = static_cast<int32_t>(asset->blendMode);
    state->jointWeights = asset->jointWeights;
    for (const eng::IO::Keyframe& keyframe : asset->keyframes) state->addEvent(keyframe.time, keyframe.name);
    return state;
}

} // namespace

RenderingTypeCache::RenderingTypeCache() {}

RenderingTypeCache::~RenderingTypeCache() {}

ResourceRequest RenderingTypeCache::makeRequest() {
    const ResourceLocation& location = ResourceLocation::Model;
    return ResourceRequest{this, &location, "error.afe", location.stripExtension("error.afe"), 1};
}

// Takes the lock because getDefault may write defaultResource on another thread while a load is
// failing here.
ResourceCache::Resource RenderingTypeCache::currentDefault() {
    Lock lock(*this);
    return defaultResource;
}

ResourceCache::Resource RenderingTypeCache::load(const ResourceRequest& request, const Source& source,
                                                 ResourceLoaderBucket* bucket) {
    eng::Handle<RenderingType> type;
    try {
        eng::Handle<EngObject> asset = readModelAsset(source);
        if (request.location == &ResourceLocation::Animation) {
            // A failed cast yields an empty handle, so an asset that is no wrapper, and a wrapper
            // around some other object, both end in the single check of `animation` below.
            eng::Handle<eng::IOWrapper> wrapper = eng::dynamicHandleCast<eng::IOWrapper>(asset);
            GameContract::IO::AnimationPtr animation =
                GameContract::IO::AnimationPtr::dynamicCast(wrapper ? wrapper->object() : Ice::ObjectPtr());
            if (!animation) {
                ENG_LOG_ERROR(renderingTypeCacheLogger, "error while importing `%s'", source);
                return currentDefault();
            }
            AnimatedRenderingTypeArgs args;
            args.name = request.baseName;
            args.model = eng::dynamicHandleCast<eng::Node>(eng::buildFromIO(animation->model));
            args.location = &ResourceLocation::Animation;
            args.assetValue = animation->trailingValue;
            if (animation->skeleton) args.skeleton = new eng::Skeleton(animation->skeleton);
            for (const eng::IO::AnimationStatePtr& state : animation->states) args.animationStates.push_back(stateOf(state));
            for (const GameContract::IO::NamedJoint& joint : animation->namedJoints)
                args.attachmentPoints.push_back(AttachmentPoint(joint.name, joint.jointIndex));
            type = new AnimatedRenderingType(args);
        } else {
            RenderingTypeArgs args;
            args.name = request.baseName;
            // An asset that is not a node gives a null model here, which makes the RenderingType
            // constructor throw.
            args.model = eng::dynamicHandleCast<eng::Node>(asset);
            args.location = request.location;
            type = new RenderingType(args);
        }
        // Reached only when the type was built, so a failed asset leaves no initializer behind.
        // Without a bucket no initialization is queued, and that is left to the caller.
        if (bucket) bucket->addRenderingTypeInitializer(type);
    } catch (const eng::IOException& e) {
        ENG_LOG_ERROR(renderingTypeCacheLogger, "error while importing `%s': %s", source, e.what());
        // loadAndAdd stores a non-empty default under the failed request, so later lookups get it
        // without another import. An empty default is not stored, and the next getOrLoad tries the
        // asset again.
        return currentDefault();
    } catch (const Ice::Exception& e) {
        // Bytes that inflate but do not decode are as unreadable as a broken container.
        ENG_LOG_ERROR(renderingTypeCacheLogger, "error while importing `%s': %s", source, e.what());
        return currentDefault();
    }
    return type;
}

} // namespace GameClient
