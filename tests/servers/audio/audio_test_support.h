#ifndef ZARVO_AUDIO_TEST_SUPPORT_H
#define ZARVO_AUDIO_TEST_SUPPORT_H

// What the audio tests share: a driver without a thread, so a test runs the driver's
// callbacks itself; effects whose instances count and record what they see; a counter
// of signals; a mix callback that feeds a bus a constant; the fixture that holds a
// started server.

#include <gtest/gtest.h>

#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/audio_server.h"

// Mixes only when the test asks; its mutex is the server lock, as a real driver's is.
class ManualAudioDriver : public AudioDriver {
	Mutex mutex;

public:
	int mix_rate = 44100;
	AudioServer::SpeakerMode speaker_mode = AudioServer::SPEAKER_MODE_STEREO;
	bool started = false;
	bool finished = false;
	bool capture_ok = false;
	std::vector<int32_t> output;

	const char *get_name() const override { return "Manual"; }
	Error init() override { return OK; }
	void start() override { started = true; }
	int get_mix_rate() const override { return mix_rate; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return speaker_mode; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override { finished = true; }
	Error capture_start() override { return capture_ok ? OK : FAILED; }
	Error capture_stop() override { return capture_ok ? OK : FAILED; }

	// One driver callback of p_frames frames, as the driver's thread makes it.
	const std::vector<int32_t> &run(int p_frames) {
		output.assign(size_t(p_frames) * 2 * size_t(AudioServer::get_channel_count_for(speaker_mode)), 12345);
		lock();
		process_output(p_frames, output.data());
		unlock();
		return output;
	}
	// A callback into the buffer of the last one, which the driver says it left as the
	// server wrote it.
	const std::vector<int32_t> &run_again(int p_frames) {
		lock();
		process_output(p_frames, output.data(), true);
		unlock();
		return output;
	}
	// Whole mix steps: two 512-frame callbacks each.
	void run_steps(int p_steps) {
		for (int i = 0; i < p_steps; i++) {
			run(1024);
		}
	}
	void set_capture(const std::vector<int32_t> &p_values, unsigned int p_count) {
		capture_buffer.resize(int(p_values.size()));
		for (size_t i = 0; i < p_values.size(); i++) {
			capture_buffer.write_access[int(i)] = p_values[i];
		}
		capture_size = p_count;
	}
};

// Multiplies by its gain and adds its offset; records what each instance sees.
class TestAudioEffect : public AudioEffect {
	ZARVO_CLASS(TestAudioEffect, AudioEffect);

public:
	float gain = 1.0f;
	float offset = 0.0f;
	bool silence = false;
	// Gives an empty instance, as an effect that cannot make one does.
	bool no_instance = false;
	int made = 0;

	Ref<AudioEffectInstance> instance() override;
};

class TestAudioEffectInstance : public AudioEffectInstance {
	ZARVO_CLASS(TestAudioEffectInstance, AudioEffectInstance);

public:
	Ref<TestAudioEffect> base;
	int processed = 0;
	mutable int asked = 0;
	AudioFrame first_in;

	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override {
		processed++;
		first_in = p_src[0];
		for (int i = 0; i < p_frame_count; i++) {
			p_dst[i] = AudioFrame(p_src[i].l * base->gain + base->offset, p_src[i].r * base->gain + base->offset);
		}
	}
	bool process_silence() const override {
		asked++;
		return base->silence;
	}
};

inline Ref<AudioEffectInstance> TestAudioEffect::instance() {
	made++;
	if (no_instance) {
		return Ref<AudioEffectInstance>();
	}
	Ref<TestAudioEffectInstance> ins;
	ins.create_new();
	ins->base = Ref<TestAudioEffect>(this);
	return ins;
}

// Counts the signals it is connected to.
class AudioSignalCounter : public Object {
	ZARVO_CLASS(AudioSignalCounter, Object);

public:
	int count = 0;
	void note() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("note", &AudioSignalCounter::note); }
};

// A mix callback's user data: adds a constant to channel pair 0 of the bus it names.
struct AudioFeeder {
	AudioServer *server = nullptr;
	StringName bus;
	float value = 0.0f;
	int calls = 0;

	static void mix(void *p_userdata) {
		AudioFeeder *self = static_cast<AudioFeeder *>(p_userdata);
		self->calls++;
		AudioFrame *buf = self->server->thread_get_channel_mix_buffer(self->server->find_bus_index(self->bus), 0);
		for (uint32_t i = 0; i < self->server->get_mix_buffer_size(); i++) {
			buf[i] += AudioFrame(self->value, self->value);
		}
	}
};

class AudioTestClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_custom_instance_class<AudioServer>();
		ClassDB::register_class<AudioBusLayout>();
		ClassDB::register_class<AudioSignalCounter>();
		ClassDB::register_class<TestAudioEffect>();
		ClassDB::register_virtual_class<TestAudioEffectInstance>();
		ClassDB::register_virtual_class<AudioEffect>();
		ClassDB::register_virtual_class<AudioEffectInstance>();
	}
};

// A started server on a manual driver, with the project settings it reads.
class AudioServerFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	ManualAudioDriver driver;
	AudioServer *server = nullptr;
	AudioSignalCounter *signals = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		driver.set_singleton();
		signals = new_object<AudioSignalCounter>();
		server = new_object<AudioServer>();
		server->connect("bus_layout_changed", signals, "note");
		server->init();
	}

	void TearDown() override {
		server->finish();
		free_object(server);
		free_object(signals);
		free_object(settings);
		ClassDB::cleanup_defaults();
	}

	// Bus names in order, joined with commas.
	std::string bus_names() const {
		std::string out;
		for (int i = 0; i < server->get_bus_count(); i++) {
			out += (i ? "," : "") + std::string(server->get_bus_name(i).utf8().get_data());
		}
		return out;
	}

	// A new effect with its own handle.
	static Ref<TestAudioEffect> new_effect(float p_gain = 1.0f) {
		Ref<TestAudioEffect> fx;
		fx.create_new();
		fx->gain = p_gain;
		return fx;
	}

	TestAudioEffectInstance *instance_of(int p_bus, int p_effect, int p_channel = 0) {
		Ref<AudioEffectInstance> ins = server->get_bus_effect_instance(p_bus, p_effect, p_channel);
		return static_cast<TestAudioEffectInstance *>(ins.ptr());
	}
};

#endif // ZARVO_AUDIO_TEST_SUPPORT_H
