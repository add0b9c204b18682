#include "servers/audio/audio_driver_dummy.h"

#include "core/static_init.h"

static AudioDriverDummy dummy_driver ZARVO_STATIC_INIT(STATIC_INIT_DUMMY_AUDIO_DRIVER);

AudioDriverDummy *AudioDriverDummy::get_instance() {
	return &dummy_driver;
}

Error AudioDriverDummy::init() {
	return ERR_UNAVAILABLE;
}

void AudioDriverDummy::finish() {
}
