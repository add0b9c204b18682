#ifndef ZARVO_AUDIO_SCENE_TEST_SUPPORT_H
#define ZARVO_AUDIO_SCENE_TEST_SUPPORT_H

// What the tests of the sample and the players share: the classes they need, registered
// once; an effect that records every frame its bus hands it; small samples; and the
// fixture that holds a started server on a manual driver and a running scene tree.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/audio_stream_player_2d.h"
#include "scene/3d/area.h"
#include "scene/3d/audio_stream_player_3d.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/audio_stream_sample.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "servers/audio_server.h"
#include "tests/servers/audio/audio_test_support.h"

// Records the frames its bus hands it, one entry a frame, for every step.
class AudioRecordingProbe : public AudioEffect {
	ZARVO_CLASS(AudioRecordingProbe, AudioEffect);

public:
	std::vector<AudioFrame> frames;
	Ref<AudioEffectInstance> instance() override;
};

class AudioRecordingProbeInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioRecordingProbeInstance, AudioEffectInstance);

public:
	AudioRecordingProbe *base = nullptr;
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override {
		for (int i = 0; i < p_frame_count; i++) {
			base->frames.push_back(p_src[i]);
			p_dst[i] = p_src[i];
		}
	}
	bool process_silence() const override { return true; }
};

inline Ref<AudioEffectInstance> AudioRecordingProbe::instance() {
	Ref<AudioRecordingProbeInstance> ins;
	ins.create_new();
	ins->base = this;
	return ins;
}

// Counts "finished" and the frame it came in.
class AudioFinishedCounter : public Object {
	ZARVO_CLASS(AudioFinishedCounter, Object);

public:
	int count = 0;
	void note() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("note", &AudioFinishedCounter::note); }
};

class AudioSceneClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_custom_instance_class<AudioServer>();
		ClassDB::register_class<AudioBusLayout>();
		ClassDB::register_virtual_class<AudioEffect>();
		ClassDB::register_virtual_class<AudioEffectInstance>();
		ClassDB::register_class<AudioRecordingProbe>();
		ClassDB::register_virtual_class<AudioRecordingProbeInstance>();
		ClassDB::register_class<AudioFinishedCounter>();
		ClassDB::register_class<AudioSignalCounter>();
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_class<AudioStreamSample>();
		ClassDB::register_virtual_class<AudioStreamPlaybackSample>();
		ClassDB::register_class<AudioStreamPlayer>();
		ClassDB::register_class<World>();
		ClassDB::register_class<World2D>();
		ClassDB::register_virtual_class<CanvasItem>();
		ClassDB::register_class<Node2D>();
		ClassDB::register_class<Area2D>();
		ClassDB::register_class<AudioStreamPlayer2D>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<SpatialVelocityTracker>();
		ClassDB::register_class<Camera>();
		ClassDB::register_class<Listener>();
		ClassDB::register_class<Area>();
		ClassDB::register_class<AudioStreamPlayer3D>();
		Node::init_node_hrcr();
		// A first tree registers its own classes and interns its names, once for the run.
		SceneTree *warm_up = new_object<SceneTree>();
		warm_up->post_initialize();
		warm_up->init();
		warm_up->iteration(0.0f);
		warm_up->idle(0.0f);
		warm_up->finish();
		free_object(warm_up);
	}
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// A sample of 16-bit mono values.
inline Ref<AudioStreamSample> audio_sample_16(const std::vector<int16_t> &p_values, int p_rate = 44100, bool p_stereo = false) {
	Ref<AudioStreamSample> s;
	s.create_new();
	s->set_format(AudioStreamSample::FORMAT_16_BITS);
	s->set_mix_rate(p_rate);
	s->set_stereo(p_stereo);
	PoolByteArray bytes;
	bytes.resize(int(p_values.size() * 2));
	{
		PoolByteArray::Write w = bytes.write();
		for (size_t i = 0; i < p_values.size(); i++) {
			w.ptr()[i * 2] = uint8_t(uint16_t(p_values[i]) & 0xFF);
			w.ptr()[i * 2 + 1] = uint8_t(uint16_t(p_values[i]) >> 8);
		}
	}
	s->set_data(bytes);
	return s;
}

inline Ref<AudioStreamSample> audio_sample_bytes(AudioStreamSample::Format p_format, const std::vector<uint8_t> &p_bytes,
		int p_rate = 44100, bool p_stereo = false) {
	Ref<AudioStreamSample> s;
	s.create_new();
	s->set_format(p_format);
	s->set_mix_rate(p_rate);
	s->set_stereo(p_stereo);
	PoolByteArray bytes;
	bytes.resize(int(p_bytes.size()));
	if (!p_bytes.empty()) {
		PoolByteArray::Write w = bytes.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	s->set_data(bytes);
	return s;
}

// A constant 16-bit mono sample of p_frames frames.
inline Ref<AudioStreamSample> audio_sample_constant(int16_t p_value, int p_frames, int p_rate = 44100) {
	return audio_sample_16(std::vector<int16_t>(size_t(p_frames), p_value), p_rate);
}

// A started server on a manual driver, a running tree whose root has a 3D world, and a
// probe on the master bus.
class AudioSceneFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	ManualAudioDriver driver;
	AudioServer *server = nullptr;
	SceneTree *tree = nullptr;
	Ref<AudioRecordingProbe> probe;
	Ref<World> world;
	// Set by a fixture's constructor to mix for more speakers.
	AudioServer::SpeakerMode initial_speaker_mode = AudioServer::SPEAKER_MODE_STEREO;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		driver.speaker_mode = initial_speaker_mode;
		driver.set_singleton();
		server = new_object<AudioServer>();
		server->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		world.create_new();
		tree->get_root()->set_world(world);
		tree->get_root()->set_size(Size2(1000, 500));
		probe.create_new();
		server->add_bus_effect(0, probe);
	}

	void TearDown() override {
		tree->finish();
		free_object(tree);
		world.unref();
		server->finish();
		free_object(server);
		probe.unref();
		free_object(settings);
		ClassDB::cleanup_defaults();
	}

	// One mix step; the frames the master bus got in it.
	std::vector<AudioFrame> step() {
		probe->frames.clear();
		driver.run(1024);
		return probe->frames;
	}
	// A physics frame, then an idle frame.
	void frame(float p_delta = 1.0f / 60.0f) {
		tree->iteration(p_delta);
		tree->idle(p_delta);
	}
	void physics() { tree->iteration(1.0f / 60.0f); }
	void idle() { tree->idle(1.0f / 60.0f); }
};

#endif // ZARVO_AUDIO_SCENE_TEST_SUPPORT_H
