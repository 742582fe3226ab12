// The animation-system tests' skeletons and animations, for the actor tests too.
#include "engine/anim/system/tests/support_anim_scenes.cpp"
