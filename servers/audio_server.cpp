#include "servers/audio_server.h"

AudioDriver *AudioDriver::singleton = nullptr;

AudioDriver::~AudioDriver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
