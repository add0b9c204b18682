#ifndef ZARVO_AUDIO_STREAM_PLAYER_2D_H
#define ZARVO_AUDIO_STREAM_PLAYER_2D_H

// A stream played at a point of the 2D world: every viewport of the world that listens
// hears it attenuated by distance and panned by where it shows on that viewport's
// screen, on a bus an overlapping area may replace. The physics step computes one output
// per listener; the mixing thread ramps each listener's gains from what it heard in the
// step before.

#include <atomic>

#include "scene/2d/node_2d.h"
#include "scene/audio/audio_positional_playback.h"

class Viewport;

class AudioStreamPlayer2D : public Node2D {
	ZARVO_CLASS(AudioStreamPlayer2D, Node2D);

public:
	enum {
		MAX_OUTPUTS = 8,
		MAX_INTERSECT_AREAS = 32,
	};

	struct ListenerOutput {
		AudioFrame gain;
		int target_bus = 0;
		// Only compared between steps, never followed from the mixing thread.
		const Viewport *listener = nullptr;
	};

private:
	ListenerOutput listener_outputs[MAX_OUTPUTS];
	int listener_output_count = 0;
	std::atomic<bool> outputs_fresh{ false };
	ListenerOutput last_outputs[MAX_OUTPUTS];
	int last_output_count = 0;

	AudioPositionalPlayback state;
	float volume_db = 0.0f;
	bool autoplay = false;
	uint32_t area_mask = 1;
	float max_distance = 2000.0f;
	float attenuation = 1.0f;

	static void _mix_audios(void *p_self);
	void mix_callback();
	// False, after the report, when the node has no 2D world.
	bool compute_listener_outputs();

	void _set_playing(bool p_enable);
	bool _is_active() const;
	void _bus_layout_changed() {}

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_stream(Ref<AudioStream> p_stream);
	Ref<AudioStream> get_stream() const;
	void set_volume_db(float p_volume);
	float get_volume_db() const;
	void set_pitch_scale(float p_pitch_scale);
	float get_pitch_scale() const;

	void play(float p_from_pos = 0.0f);
	void seek(float p_seconds);
	void stop();
	bool is_playing() const;
	float get_playback_position();

	void set_bus(const StringName &p_bus);
	StringName get_bus() const;
	void set_autoplay(bool p_enable);
	bool is_autoplay_enabled();
	void set_max_distance(float p_pixels);
	float get_max_distance() const;
	void set_attenuation(float p_curve);
	float get_attenuation() const;
	void set_area_mask(uint32_t p_mask);
	uint32_t get_area_mask() const;
	void set_stream_paused(bool p_pause);
	bool get_stream_paused() const;
	Ref<AudioStreamPlayback> get_stream_playback();

	// What the last physics step published, for inspection.
	int get_listener_output_count() const { return listener_output_count; }
	ListenerOutput get_listener_output(int p_index) const { return listener_outputs[p_index]; }

	AudioStreamPlayer2D();
	~AudioStreamPlayer2D() override;
};

#endif // ZARVO_AUDIO_STREAM_PLAYER_2D_H
