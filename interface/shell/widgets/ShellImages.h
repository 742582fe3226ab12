#pragma once
// Pictures of the main bundle by file name ("Songlist_Header.png"), read once and shared by
// every screen that draws them; a missing or unreadable one is logged once and comes back
// null (the view then draws nothing there). Main thread.
#include <memory>
#include <string>

namespace Vyx::Kit {
class KitImage;
}

namespace Vyx::Shell {

std::shared_ptr<const Kit::KitImage> imageNamed(const std::string& fileName);
// As imageNamed, but a name with no picture (the end of a numbered run of frames) is no error.
std::shared_ptr<const Kit::KitImage> imageNamedIfPresent(const std::string& fileName);
// Forgets the pictures read (a new main bundle, tests).
void forgetNamedImages();
// Puts a picture made in code under a name (tests, pictures drawn at run time).
void setNamedImage(const std::string& fileName, std::shared_ptr<const Kit::KitImage> image);

} // namespace Vyx::Shell
