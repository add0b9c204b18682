#ifndef ZARVO_AUDIO_SERVER_H
#define ZARVO_AUDIO_SERVER_H

#include "core/error_list.h"
#include "core/object.h"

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
	// Seconds between mixing a frame and hearing it.
	virtual float get_latency() { return 0.0f; }

	AudioDriver() {}
	virtual ~AudioDriver();
	AudioDriver(const AudioDriver &) = delete;
	AudioDriver &operator=(const AudioDriver &) = delete;
};

// The audio server: buses, effects and streams mixed into the driver. Buses and mixing
// come with the audio subsystem; what exists now is the life cycle the engine drives
// (init at setup, update once a frame, finish before deletion) and the update callbacks
// that run on the main thread each frame.
class AudioServer : public Object {
	ZARVO_CLASS(AudioServer, Object);

public:
	typedef void (*AudioCallback)(void *p_userdata);

private:
	static AudioServer *singleton;

	struct CallbackItem {
		AudioCallback callback = nullptr;
		void *userdata = nullptr;
		bool operator==(const CallbackItem &p_other) const {
			return callback == p_other.callback && userdata == p_other.userdata;
		}
	};
	List<CallbackItem> update_callbacks;
	// While the callbacks run, removed ones are only emptied (callback null) and taken
	// out afterwards: a callback may remove any callback, also the one that runs next.
	int update_depth = 0;
	bool initialized = false;

	void erase_emptied_callbacks();

public:
	static AudioServer *get_singleton() { return singleton; }

	void init();
	// Calls every update callback with its user data, in the order they were added.
	void update();
	void load_default_bus_layout();
	void finish();

	// Seconds; 0 when no driver runs.
	double get_output_latency() const;
	bool is_initialized() const { return initialized; }

	// A pair added twice runs twice; removal takes out one copy.
	void add_update_callback(AudioCallback p_callback, void *p_userdata);
	void remove_update_callback(AudioCallback p_callback, void *p_userdata);

	AudioServer();
	~AudioServer() override;
};

#endif // ZARVO_AUDIO_SERVER_H
