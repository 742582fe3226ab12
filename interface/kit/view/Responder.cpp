#include "interface/kit/view/Responder.h"

namespace Vyx::Kit
{

void Responder::touchesBegan(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches);
}

} // namespace Vyx::Kit
