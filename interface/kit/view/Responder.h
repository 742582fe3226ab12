#pragma once
// The responder chain: what a responder does not handle of a touch it passes to the next one
// (a view's controller when it is a controller's root view, else its superview).
#include "interface/kit/view/Touch.h"

namespace Vyx::Kit
{

class Responder
{
public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }
    virtual void touchesBegan(const TouchList& touches);
    virtual void touchesMoved(const TouchList& touches);
    virtual void touchesEnded(const TouchList& touches);
    virtual void touchesCancelled(const TouchList& touches);
};

} // namespace Vyx::Kit
