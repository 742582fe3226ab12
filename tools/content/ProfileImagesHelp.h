#pragma once
// The sizes of the credits' and tutorials' pictures: the paragraph row's background, the page
// indicator's ends and middle, and the tutorials' page pictures (full pages); drawn as the
// interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// A tutorial page picture: a data folder name under "Tutorials/".
bool isTutorialPage(const std::string& name);
// False for a picture (data folder name) that is not one of them.
bool profileHelpImageSize(const std::string& name, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
