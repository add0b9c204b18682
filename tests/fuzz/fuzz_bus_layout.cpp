// Turns bytes into bus layout keys and values, applies the layout to a server and mixes
// with it. Lines read "key=value"; a value is a number, "t" or "f", "@" for an effect,
// "#" for a value that is no effect, or else text. Any input must leave a server within
// its limits (at most 255 buses, each with at most 256 effects) that mixes without a
// crash, and must give back every engine block once the server is reset.

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/pool_vector.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/audio_server.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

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
	void run(int p_frames, int32_t *p_out) {
		lock();
		process_output(p_frames, p_out);
		unlock();
	}
};

class FuzzEffectInstance : public AudioEffectInstance {
	ZARVO_CLASS(FuzzEffectInstance, AudioEffectInstance);

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override {
		for (int i = 0; i < p_frame_count; i++) {
			p_dst[i] = p_src[i] * 0.5f + AudioFrame(0.01f, 0.01f);
		}
	}
	bool process_silence() const override { return true; }
};

class FuzzEffect : public AudioEffect {
	ZARVO_CLASS(FuzzEffect, AudioEffect);

public:
	Ref<AudioEffectInstance> instance() override {
		Ref<FuzzEffectInstance> ins;
		ins.create_new();
		return ins;
	}
};

FuzzAudioDriver *driver = nullptr;
AudioServer *server = nullptr;
std::vector<int32_t> output(2048);

void feed_master(void *) {
	AudioFrame *buf = server->thread_get_channel_mix_buffer(0, 0);
	if (buf) {
		buf[0] = AudioFrame(0.5f, -0.5f);
	}
}

void reset_server() {
	Ref<AudioBusLayout> fresh;
	fresh.create_new();
	server->set_bus_layout(fresh);
}

// What the setup made goes before the process ends, so that the leak check at exit sees
// only what an input left behind.
void release() {
	server->finish();
	free_object(server);
	server = nullptr;
	delete driver;
	driver = nullptr;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	// After the name tables' own exit steps are set, so that it runs before them.
	atexit(release);
	ClassDB::register_class<Resource>();
	ClassDB::register_custom_instance_class<AudioServer>();
	ClassDB::register_class<AudioBusLayout>();
	ClassDB::register_class<FuzzEffect>();
	ClassDB::register_virtual_class<FuzzEffectInstance>();
	driver = new FuzzAudioDriver;
	driver->set_singleton();
	server = new_object<AudioServer>();
	server->init();
	server->add_mix_callback(&feed_master, nullptr);
	// Whatever the first use of each path makes once is made here.
	Ref<AudioBusLayout> warm = server->generate_bus_layout();
	warm->set("bus/1/effect/0/effect", Ref<FuzzEffect>(new_object<FuzzEffect>()));
	server->set_bus_layout(warm);
	driver->run(1024, output.data());
	reset_server();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		String text;
		text.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		Ref<AudioBusLayout> layout;
		layout.create_new();
		const Vector<String> lines = text.split("\n");
		for (int i = 0; i < lines.size(); i++) {
			const int eq = lines[i].find("=");
			if (eq < 0) {
				continue;
			}
			const String key = lines[i].substr(0, eq);
			const String raw = lines[i].substr(eq + 1, lines[i].length() - eq - 1);
			Variant value;
			if (raw == "t" || raw == "f") {
				value = raw == "t";
			} else if (raw == "@") {
				Ref<FuzzEffect> fx;
				fx.create_new();
				value = fx;
			} else if (raw == "#") {
				value = 7;
			} else if (!raw.empty() && (raw[0] == '-' || raw[0] == '.' || (raw[0] >= '0' && raw[0] <= '9'))) {
				value = raw.to_double();
			} else {
				value = raw;
			}
			layout->set(key, value);
			FUZZ_CHECK(layout->get_bus_count() <= AudioServer::MAX_BUSES);
		}
		List<PropertyInfo> keys;
		layout->get_property_list(&keys);
		server->set_bus_layout(layout);
		FUZZ_CHECK(server->get_bus_count() >= 1 && server->get_bus_count() <= AudioServer::MAX_BUSES);
		FUZZ_CHECK(server->get_bus_name(0) == "Master");
		for (int b = 0; b < server->get_bus_count(); b++) {
			FUZZ_CHECK(server->get_bus_effect_count(b) <= AudioBusLayout::MAX_EFFECTS);
			// Names stay unique.
			FUZZ_CHECK(server->get_bus_index(server->get_bus_name(b)) == b);
		}
		driver->run(1024, output.data());
		driver->run(700, output.data());
		Ref<AudioBusLayout> back = server->generate_bus_layout();
		FUZZ_CHECK(back->get_bus_count() == server->get_bus_count());
		reset_server();
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
