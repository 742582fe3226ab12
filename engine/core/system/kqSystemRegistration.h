#pragma once
// Registration helpers of the Core's platform classes. Their platform state lives in the
// engine class (so that objects can be embedded by value) but is described by the
// platform class: these lines register a member declared in a base as a field of Self.
#include <type_traits>

#include "engine/core/object/kqFieldRegistrar.h"

#define KQ_HELD_MEMBER(Holder, member)                                                                       \
    static_cast<std::remove_cv_t<decltype(std::declval<Holder&>().member)> Self::*>(&Holder::member)
// A field of the kind that follows from the member's type.
#define KQ_HELD_FIELD(Holder, member) r.field(#member, KQ_HELD_MEMBER(Holder, member))
// A field of an explicit kind.
#define KQ_HELD_FIELD_AS(Holder, member, Kind)                                                               \
    r.template fieldAs<Kind>(#member, KQ_HELD_MEMBER(Holder, member))
