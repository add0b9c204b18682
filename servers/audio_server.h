#ifndef ZARVO_AUDIO_SERVER_H
#define ZARVO_AUDIO_SERVER_H

#include "core/error_list.h"

// An audio output driver. The one that initialised successfully becomes the singleton
// that the audio server mixes into. So far only what the platform's start-up needs exists.
class AudioDriver {
	static AudioDriver *singleton;

public:
	static AudioDriver *get_singleton() { return singleton; }
	void set_singleton() { singleton = this; }

	virtual const char *get_name() const = 0;
	virtual Error init() = 0;
	virtual void finish() = 0;

	AudioDriver() {}
	virtual ~AudioDriver();
	AudioDriver(const AudioDriver &) = delete;
	AudioDriver &operator=(const AudioDriver &) = delete;
};

#endif // ZARVO_AUDIO_SERVER_H
