/*
 * Builds an off-screen render target: a framebuffer with a colour texture and, on request, a depth
 * texture, all called through gl(). The constructor only zeroes the fields, so width and height
 * must be set before create() sizes the textures from them. The destructor releases the GL objects
 * only once create() has run to its end, so it then needs a working GL API.
 */
#include <eng/FBO>

#include <eng/GL>
#include <eng/Logger>
#include <eng/RenderContext>

static eng::Logger fboLogger("com.corvane.eng.FBO", __FILE__);

namespace eng {

FBO::FBO() : width(0), height(0), framebuffer(0), colorTexture(0), depthTexture(0), created(false) {}

FBO::~FBO() {
    if (!created) return;
    GLApi& g = gl();
    g.deleteFramebuffersEXT(1, &framebuffer);
    g.deleteTextures(1, &colorTexture);
    // Zero marks a target made without depth, which owns no such texture.
    if (depthTexture != 0) g.deleteTextures(1, &depthTexture);
    created = false;
}

void FBO::create(bool withDepth, int internalFormat) {
    GLApi& g = gl();
    g.genFramebuffersEXT(1, &framebuffer);
    g.genTextures(1, &colorTexture);
    g.bindTexture(GL_TEXTURE_2D, colorTexture);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete.
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.texImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.bindTexture(GL_TEXTURE_2D, 0);

    g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    g.framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colorTexture, 0);

    if (withDepth) {
        g.genTextures(1, &depthTexture);
        g.bindTexture(GL_TEXTURE_2D, depthTexture);
        g.texImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // With comparison off, sampling returns the stored depth itself, and luminance mode
        // repeats it in red, green and blue.
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        g.texParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        g.framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
    } else {
        depthTexture = 0;
    }

    // The check needs the framebuffer still bound and its attachments in place. A failure is only
    // logged: created still becomes true, so the destructor frees the names.
    const GLenum status = g.checkFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        ENG_LOG_ERROR(fboLogger, "failed to create framebuffer object %u", static_cast<unsigned>(status));
    }
    g.bindTexture(GL_TEXTURE_2D, 0);
    g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The active unit now has no texture; the context's record must say so,
    // or a later bind of the texture it remembers there would be skipped.
    if (const Handle<RenderContext>& context = RenderContext::current()) {
        const int unit = context->activeTextureUnit;
        if (unit >= 0 && unit < 3) context->boundTextures[unit] = 0;
    }
    created = true;
}

} // namespace eng
