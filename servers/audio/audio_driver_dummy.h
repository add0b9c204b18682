#ifndef ZARVO_AUDIO_DRIVER_DUMMY_H
#define ZARVO_AUDIO_DRIVER_DUMMY_H

#include "servers/audio_server.h"

// The headless runtime's audio driver: it mixes the buses on a thread of its own and
// sends the result nowhere. Mixing needs the audio server, which does not exist yet, so
// until then it refuses to start rather than pretend to run.
class AudioDriverDummy : public AudioDriver {
public:
	// The process-wide instance, built before main.
	static AudioDriverDummy *get_instance();

	virtual const char *get_name() const override { return "Dummy"; }
	virtual Error init() override;
	virtual void finish() override;
};

#endif // ZARVO_AUDIO_DRIVER_DUMMY_H
