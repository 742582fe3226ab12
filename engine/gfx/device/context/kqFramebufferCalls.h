#pragma once
// The framebuffer and renderbuffer entry points of the context current on this thread: the
// core ones on ES 2 and later, the OES extension's on ES 1.1, both from eglGetProcAddress.
#include <GLES2/gl2.h>

namespace Vyx::Gfx
{

struct kqFramebufferCalls
{
    void (*genFramebuffers)(GLsizei, GLuint*);
    void (*deleteFramebuffers)(GLsizei, const GLuint*);
    void (*bindFramebuffer)(GLenum, GLuint);
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
    GLenum (*checkFramebufferStatus)(GLenum);
    void (*genRenderbuffers)(GLsizei, GLuint*);
    void (*deleteRenderbuffers)(GLsizei, const GLuint*);
    void (*bindRenderbuffer)(GLenum, GLuint);
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
    bool complete; // every entry point was found
};

// The table of the calling thread's current context (the ES 2 one when none is current).
const kqFramebufferCalls& kqFbo();

} // namespace Vyx::Gfx
