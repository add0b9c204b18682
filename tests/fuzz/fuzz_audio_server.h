#ifndef ZARVO_FUZZ_AUDIO_SERVER_H
#define ZARVO_FUZZ_AUDIO_SERVER_H

// The audio server of the stream fuzz targets: a driver that never mixes by itself, the
// core's tables, the stream base classes, and their release at exit. The data blocks of
// the streams come from this server's allocator.

#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio_server.h"

class FuzzAudioDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Fuzz"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
};

inline FuzzAudioDriver *&fuzz_audio_driver() {
	static FuzzAudioDriver *driver = nullptr;
	return driver;
}

inline AudioServer *&fuzz_audio_server() {
	static AudioServer *server = nullptr;
	return server;
}

inline void fuzz_audio_release() {
	fuzz_audio_server()->finish();
	free_object(fuzz_audio_server());
	fuzz_audio_server() = nullptr;
	delete fuzz_audio_driver();
	fuzz_audio_driver() = nullptr;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

// The core and a started server; p_register registers the target's own classes.
inline void fuzz_audio_setup(void (*p_register)()) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(fuzz_audio_release);
	ClassDB::register_class<Resource>();
	ClassDB::register_custom_instance_class<AudioServer>();
	ClassDB::register_virtual_class<AudioStream>();
	ClassDB::register_virtual_class<AudioStreamPlayback>();
	ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
	p_register();
	fuzz_audio_driver() = new FuzzAudioDriver;
	fuzz_audio_driver()->set_singleton();
	fuzz_audio_server() = new_object<AudioServer>();
	fuzz_audio_server()->init();
}

#endif // ZARVO_FUZZ_AUDIO_SERVER_H
