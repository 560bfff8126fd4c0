// Interface sounds: the short sounds the toolkit plays for the user's own actions (a button
// click). A sound is named by the url of a package's sound item ("ui://package/item") or,
// failing that, as a built-in audio resource ("click" for resources/click.wav).
//
// They play only while both switches are on: the toolkit's own (UIConfig::
// interface_sound_enabled, the scripts' switch) and the mixer's (AudioMixer::
// InterfaceSoundEnabled, which the audio service sets after the user's sound switch). They
// play as one-shots on a source of their own, on the scene object "UISound" that the toolkit
// keeps across scene changes, so that no music or effect player of the game is touched.
// A sound is decoded when it is first played and kept; one that cannot be decoded is logged
// once with its name and then stays silent. Main thread.
#pragma once

#include <memory>
#include <string>

namespace engine {
class AudioClip;
}

namespace ui {

// Both interface-sound switches are on.
bool InterfaceSoundsOn();
// Plays the sound once when both switches are on; true when it was started.
bool PlayInterfaceSound(const std::string& name, float volume_scale = 1);
// The decoded sound of that name, or null (logged once).
std::shared_ptr<engine::AudioClip> InterfaceSoundClip(const std::string& name);

}  // namespace ui
