/*
 * Finds a mail picture's size by walking a small constant table and comparing the leaf name
 * exactly, case and extension included.
 */
#include "tools/content/OnlineImagesMail.h"

namespace Vyx::Game::Content
{

namespace
{

struct MailShape
{
    const char* name;
    uint32_t width, height;
};

// The sizes the mail screens draw these at.
const MailShape kMailShapes[] = {
    {"NavBar_DeleteMessage.png", 44, 44},
    {"NavBar_DeleteMessage_ON.png", 44, 44},
    {"Mail_Unread.png", 16, 16},
    {"Mail_Read.png", 16, 16},
    {"Mail_LinkBtn.png", 200, 44},
    {"Mail_LinkBtn_ON.png", 200, 44},
    {"Mail_Send_Btn.png", 100, 44},
    {"Mail_Send_Btn_ON.png", 100, 44},
    {"Mail_AvatarDefault.png", 64, 64},
};

} // namespace

bool mailImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const MailShape& s : kMailShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    // Nothing has been written to width and height at this point, so a default the caller put
    // there survives.
    return false;
}

} // namespace Vyx::Game::Content
