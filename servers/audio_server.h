#ifndef ZARVO_AUDIO_SERVER_H
#define ZARVO_AUDIO_SERVER_H

#include <atomic>
#include <vector>

#include "core/array.h"
#include "core/error_list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/mutex.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_frame.h"
#include "servers/audio/audio_shared.h"

class AudioDriver;
class AudioBusLayout;

// The process-wide mixer: an ordered list of buses (bus 0 is "Master"), each with one
// buffer per stereo channel pair, an effect chain, volume, solo, mute, bypass and the
// name of the bus it feeds. Players register mix callbacks that add their frames into
// bus buffers once per mix step; the driver's thread runs the step and takes the master
// bus's output. The server lock is the driver's recursive mutex; what each thread may
// touch is set out in servers/audio/audio_shared.h.
class AudioServer : public Object {
	ZARVO_CLASS(AudioServer, Object);

public:
	enum SpeakerMode : int {
		SPEAKER_MODE_STEREO,
		SPEAKER_SURROUND_31,
		SPEAKER_SURROUND_51,
		SPEAKER_SURROUND_71,
	};

	typedef void (*AudioCallback)(void *p_userdata);

	// Bus count limits: 1 to 255.
	static const int MAX_BUSES = 255;

	static int get_channel_count_for(SpeakerMode p_mode);

private:
	static AudioServer *singleton;

	struct CallbackItem {
		AudioCallback callback = nullptr;
		void *userdata = nullptr;
		bool operator==(const CallbackItem &p_other) const {
			return callback == p_other.callback && userdata == p_other.userdata;
		}
		// By the function's address, then by the user data's, as unsigned numbers.
		bool operator<(const CallbackItem &p_other) const {
			const uintptr_t a = uintptr_t(callback);
			const uintptr_t b = uintptr_t(p_other.callback);
			if (a != b) {
				return a < b;
			}
			return uintptr_t(userdata) < uintptr_t(p_other.userdata);
		}
	};

	struct BusEffect {
		Ref<AudioEffect> effect;
		AudioShared<bool> enabled = true;
	};

	struct BusChannel {
		bool used = false;
		bool active = false;
		AudioShared<float> peak_l = -200.0f;
		AudioShared<float> peak_r = -200.0f;
		std::vector<AudioFrame> buffer;
		Vector<Ref<AudioEffectInstance>> effect_instances;
		uint64_t last_audible_frame = 0;
	};

	struct Bus {
		StringName name;
		AudioShared<bool> solo = false;
		AudioShared<bool> mute = false;
		AudioShared<bool> bypass = false;
		bool in_solo_chain = false;
		std::vector<BusChannel> channels;
		Vector<BusEffect> effects;
		AudioShared<float> volume_db = 0.0f;
		StringName send;
		AudioShared<int> cached_index = 0;
	};

	uint32_t mix_buffer_size = 0;
	uint64_t mixed_frames = 0;
	float channel_disable_threshold_db = 0.0f;
	uint32_t channel_disable_frames = 0;
	int channel_count = 0;
	int pending_frames = 0;
	// The driver buffer that the last call filled with silence only, whole, and its shape:
	// while the driver leaves it untouched, more silence need not be written into it.
	const int32_t *silent_output = nullptr;
	int silent_output_frames = 0;
	int silent_output_channels = 0;
	AudioShared<float> global_rate_scale = 1.0f;
	std::vector<std::vector<AudioFrame>> effect_scratch;
	Vector<Bus *> buses;
	Map<StringName, Bus *> bus_by_name;
	// Held for the server's life: applying a layout destroys every bus before it makes the
	// new ones, and the master bus's name must not be let go and interned anew each time.
	const StringName master_name = StringName("Master");
	Map<void *, uint32_t> audio_data_blocks;
	Mutex audio_data_mutex;
	Set<CallbackItem> mix_callbacks;
	// The lock used while no driver is installed: the server's records still need one.
	Mutex fallback_lock;

	// Run on the main thread each frame, in the order they were added; a pair added
	// twice runs twice.
	List<CallbackItem> update_callbacks;
	// While the callbacks run, removed ones are only emptied (callback null) and taken
	// out afterwards: a callback may remove any callback, also the one that runs next.
	int update_depth = 0;
	bool initialized = false;

	void erase_emptied_callbacks();
	void rebuild_channels();
	void mix_step();
	Bus *new_bus(const StringName &p_name, int p_index) const;
	void delete_bus(Bus *p_bus);
	String unique_bus_name(const String &p_name, int p_compare_count) const;
	void update_bus_effect_instances(int p_bus);
	void resize_bus_channels(Bus *p_bus) const;
	AudioDriver *driver() const;

protected:
	static void register_methods();

public:
	static AudioServer *get_singleton() { return singleton; }

	virtual void init();
	virtual void finish();
	// Calls every update callback with its user data, in the order they were added.
	virtual void update();
	virtual void load_default_bus_layout();
	virtual void lock();
	virtual void unlock();
	virtual SpeakerMode get_speaker_mode() const;
	virtual float get_mix_rate() const;
	virtual float get_output_peak_db() const { return 0.0f; }
	virtual double get_output_latency() const;
	virtual double get_time_to_next_mix() const;
	virtual double get_time_since_last_mix() const;

	bool is_initialized() const { return initialized; }

	// Fills p_buffer with p_frames interleaved 32-bit frames of the master bus; the
	// driver's thread calls it with the server lock held. p_untouched as for
	// AudioDriver::process_output.
	void _driver_process(int p_frames, int32_t *p_buffer, bool p_untouched = false);

	// Buses. Every call, getters too, holds the server lock: game threads may change the
	// buses while others read them.
	void set_bus_count(int p_count);
	int get_bus_count() const;
	void remove_bus(int p_index);
	void add_bus(int p_at_pos = -1);
	void move_bus(int p_bus, int p_to_pos);
	void set_bus_name(int p_bus, const String &p_name);
	String get_bus_name(int p_bus) const;
	int get_bus_index(const StringName &p_bus_name) const;
	int get_bus_channels(int p_bus) const;
	void set_bus_volume_db(int p_bus, float p_volume_db);
	float get_bus_volume_db(int p_bus) const;
	void set_bus_send(int p_bus, const StringName &p_send);
	StringName get_bus_send(int p_bus) const;
	void set_bus_solo(int p_bus, bool p_enable);
	bool is_bus_solo(int p_bus) const;
	void set_bus_mute(int p_bus, bool p_enable);
	bool is_bus_mute(int p_bus) const;
	void set_bus_bypass_effects(int p_bus, bool p_enable);
	bool is_bus_bypassing_effects(int p_bus) const;

	void add_bus_effect(int p_bus, const Ref<AudioEffect> &p_effect, int p_at_pos = -1);
	void remove_bus_effect(int p_bus, int p_effect);
	int get_bus_effect_count(int p_bus);
	Ref<AudioEffect> get_bus_effect(int p_bus, int p_effect);
	Ref<AudioEffectInstance> get_bus_effect_instance(int p_bus, int p_effect, int p_channel = 0);
	void swap_bus_effects(int p_bus, int p_effect, int p_by_effect);
	void set_bus_effect_enabled(int p_bus, int p_effect, bool p_enabled);
	bool is_bus_effect_enabled(int p_bus, int p_effect) const;
	float get_bus_peak_volume_left_db(int p_bus, int p_channel) const;
	float get_bus_peak_volume_right_db(int p_bus, int p_channel) const;

	void set_bus_layout(const Ref<AudioBusLayout> &p_bus_layout);
	Ref<AudioBusLayout> generate_bus_layout() const;

	// The index of a bus by name, for the mixing thread and the players: 0 (the master
	// bus) for a name no bus has.
	int find_bus_index(const StringName &p_name) const;
	// The buffer of channel pair p_buffer of bus p_bus, cleared on its first fetch in a
	// step. Mixing thread only.
	AudioFrame *thread_get_channel_mix_buffer(int p_bus, int p_buffer);

	uint32_t get_mix_buffer_size() const { return mix_buffer_size; }
	uint64_t get_mixed_frames() const { return mixed_frames; }
	int get_channel_count() const;
	uint32_t get_channel_disable_frames() const { return channel_disable_frames; }

	void set_global_rate_scale(float p_scale);
	float get_global_rate_scale() const { return global_rate_scale; }

	Array get_device_list();
	String get_device();
	void set_device(const String &p_device);
	Array capture_get_device_list();
	String capture_get_device();
	void capture_set_device(const String &p_name);

	void *audio_data_alloc(uint32_t p_data_len, const uint8_t *p_from_data = nullptr);
	void audio_data_free(void *p_data);

	// Mix callbacks run once per mix step on the driver's thread, ordered by function
	// and then user-data address; a pair is registered once.
	void add_mix_callback(AudioCallback p_callback, void *p_userdata);
	void remove_mix_callback(AudioCallback p_callback, void *p_userdata);

	// A pair added twice runs twice; removal takes out one copy.
	void add_update_callback(AudioCallback p_callback, void *p_userdata);
	void remove_update_callback(AudioCallback p_callback, void *p_userdata);

	// How the registry makes a server by class name (a script's AudioServer.new()): such
	// a server is the caller's own and never stands in for the process's.
	static Object *(*create_hook)();
	struct MadeByName {};

	AudioServer();
	explicit AudioServer(MadeByName);
	~AudioServer() override;
};

// An audio output driver. The one installed is the singleton that the server mixes into
// and whose mutex is the server lock.
class AudioDriver {
	static AudioDriver *singleton;

protected:
	// Microphone input of drivers that capture: 32-bit samples holding interleaved left
	// and right values in their upper 16 bits, used as a ring.
	Vector<int32_t> capture_buffer;
	unsigned int capture_position = 0;
	unsigned int capture_size = 0;

	// Records when and how much the driver mixed, then has the server fill p_buffer.
	// p_untouched: p_buffer is the one of the last call, and nothing has written it since
	// the server did (a driver that only reads its buffer, or throws it away, says so).
	void process_output(int p_frames, int32_t *p_buffer, bool p_untouched = false);

public:
	// Written by the driver's thread inside the lock, read by the timing queries inside it.
	uint64_t last_mix_ticks = 0;
	uint64_t last_mix_frames = 0;

	static AudioDriver *get_singleton() { return singleton; }
	void set_singleton() { singleton = this; }

	virtual const char *get_name() const = 0;
	virtual Error init() = 0;
	virtual void start() = 0;
	virtual int get_mix_rate() const = 0;
	virtual AudioServer::SpeakerMode get_speaker_mode() const = 0;
	virtual Array get_device_list();
	virtual String get_device();
	virtual void set_device(const String &p_device) { (void)p_device; }
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual void finish() = 0;
	virtual Error capture_start() { return FAILED; }
	virtual Error capture_stop() { return FAILED; }
	virtual void capture_set_device(const String &p_name) { (void)p_name; }
	virtual String capture_get_device() { return "Default"; }
	virtual Array capture_get_device_list();
	// Seconds between mixing a frame and hearing it.
	virtual float get_latency() { return 0.0f; }

	const Vector<int32_t> &get_capture_buffer() const { return capture_buffer; }
	unsigned int get_capture_position() const { return capture_position; }
	unsigned int get_capture_size() const { return capture_size; }

	AudioDriver() {}
	virtual ~AudioDriver();
	AudioDriver(const AudioDriver &) = delete;
	AudioDriver &operator=(const AudioDriver &) = delete;
};

// A complete bus setup held as a resource, stored through the keys "bus/<i>/<field>" and
// "bus/<i>/effect/<j>/<field>". It answers no registered properties of its own.
class AudioBusLayout : public Resource {
	ZARVO_CLASS(AudioBusLayout, Resource);

	friend class AudioServer;

public:
	struct LayoutBusEffect {
		Ref<AudioEffect> effect;
		// Entries made by growing the list start enabled, as a newly added effect does.
		bool enabled = true;
	};

	struct LayoutBus {
		StringName name;
		bool solo = false;
		bool mute = false;
		bool bypass = false;
		Vector<LayoutBusEffect> effects;
		float volume_db = 0.0f;
		StringName send;
	};

	// Stored indices stay within what a server can hold: a key naming a bus past 254 or
	// an effect past 255 grows nothing, so outside data cannot make a layout huge.
	static const int MAX_EFFECTS = 256;

private:
	Vector<LayoutBus> buses;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	int get_bus_count() const { return buses.size(); }

	AudioBusLayout();
};

#endif // ZARVO_AUDIO_SERVER_H
