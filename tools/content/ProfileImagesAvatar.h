#pragma once
// The avatar editor's pictures: their sizes (drawn as the interface's labelled shapes) and the
// few drawn as shapes of their own: the swatch mask (a grey disc), its reflection, the check
// mark and the selected holder's ring, which the swatch buttons lay over a colour.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool avatarEditorImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);
bool isAvatarEditorShape(const std::string& leaf);
bool writeAvatarEditorShape(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
