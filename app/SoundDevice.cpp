#include "app/SoundDevice.h"

#include <alsa/asoundlib.h>

namespace Vyx::App {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void quietSoundDevice()
{
    // SDL opens the same libasound.so.2 this program links, so the handler is the one it uses.
    snd_lib_error_set_handler(&ignoreAlsaError);
}

} // namespace Vyx::App
