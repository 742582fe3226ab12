#pragma once
// The sound device's own chatter: the ALSA library prints its errors straight to stderr when
// there is no device (SDL's audio start-up then fails and the game plays on the null sink).

namespace Vyx::App {

// ALSA's errors go nowhere; the game's own line (if any) says what became of the sound.
void quietSoundDevice();

} // namespace Vyx::App
