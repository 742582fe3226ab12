// The two tables of framebuffer entry points, each loaded once.
#include "engine/gfx/device/context/kqFramebufferCalls.h"

#include "platform/gfx/vxg.h"

namespace Vyx::Gfx
{

namespace
{

// A missing entry point leaves its slot null and clears the flag, but loading goes on with the
// remaining names.
template <class F> void load(F& slot, const char* name, bool oes, bool& complete)
{
    // The copy stops at 56 characters, so the suffix and the terminating zero, at most 60 bytes,
    // fit in the 64. With oes set, "glBindFramebuffer" becomes "glBindFramebufferOES".
    char full[64] = {};
    int n = 0;
    for (const char* p = name; *p && n < 56; ++p)
        full[n++] = *p;
    if (oes)
        full[n++] = 'O', full[n++] = 'E', full[n++] = 'S';
    slot = reinterpret_cast<F>(vxg::getProcAddress(full));
    complete = complete && slot != nullptr;
}

kqFramebufferCalls make(bool oes)
{
    kqFramebufferCalls t{};
    // The flag has to start true, because load can only turn it off.
    t.complete = true;
    load(t.genFramebuffers, "glGenFramebuffers", oes, t.complete);
    load(t.deleteFramebuffers, "glDeleteFramebuffers", oes, t.complete);
    load(t.bindFramebuffer, "glBindFramebuffer", oes, t.complete);
    load(t.framebufferTexture2D, "glFramebufferTexture2D", oes, t.complete);
    load(t.framebufferRenderbuffer, "glFramebufferRenderbuffer", oes, t.complete);
    load(t.checkFramebufferStatus, "glCheckFramebufferStatus", oes, t.complete);
    load(t.genRenderbuffers, "glGenRenderbuffers", oes, t.complete);
    load(t.deleteRenderbuffers, "glDeleteRenderbuffers", oes, t.complete);
    load(t.bindRenderbuffer, "glBindRenderbuffer", oes, t.complete);
    load(t.renderbufferStorage, "glRenderbufferStorage", oes, t.complete);
    return t;
}

} // namespace

const kqFramebufferCalls& kqFbo()
{
    // Both tables are built on the first call, whichever context is current then; the choice
    // between them is made again on every call, as each thread may have a different context.
    static const kqFramebufferCalls core = make(false);
    static const kqFramebufferCalls oes = make(true);
    return vxg::contextIsES1(vxg::currentContext()) ? oes : core;
}

} // namespace Vyx::Gfx
